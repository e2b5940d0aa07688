#include "pages/about/update_service.h"

#include "constants/constants.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

QString UpdateService::offeredVersion(const QByteArray &json)
{
    const nlohmann::json document = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (document.is_discarded())
        throw Exception(QStringLiteral("version information is no valid JSON"));
    const auto fail = [](const char *what) { throw Exception(QString::fromLatin1(what)); };
    if (!document.is_object() || !document.contains("packages") || !document["packages"].is_array()
        || document["packages"].empty())
        fail("version information has no packages");
    const nlohmann::json &package = document["packages"][0];
    if (!package.is_object() || !package.contains("versions") || !package["versions"].is_array()
        || package["versions"].empty())
        fail("version information has no versions");
    const nlohmann::json &version = package["versions"][0];
    if (!version.is_object() || !version.contains("version") || !version["version"].is_string())
        fail("version information has no version text");
    return QString::fromStdString(version["version"].get<std::string>());
}

QCoro::Task<std::optional<bool>> UpdateService::isSoftwareUpdateAvailable()
{
    try {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(constants::sSoftwareUpdateURI())};
        // The time-out follows the time base of the fixed waits (shortened in tests).
        request.setTransferTimeout(std::max(1, int(std::lround(requestTimeoutMs * delayScale()))));
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        co_await reply.get();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError && status == 0)
            throw Exception(reply->errorString());
        if (status != 200) {
            GlobalLogger::info(QStringLiteral("Online software update check failed: %1").arg(status));
            co_return std::nullopt;
        }
        const QString offered = offeredVersion(reply->readAll());
        co_return offered != QCoreApplication::applicationVersion();
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Online software update error: "), errorText(e));
    }
    co_return std::nullopt;
}
