/*
 * Walks the parsed JSON level by level, checking presence and kind before each index, so any
 * missing or mistyped level raises Exception instead of reading a null value.
 */
#include "pages/about/version_info.h"

#include "qr_utils/errors.h"
#include "qr_utils/json_depth.h"

#include <nlohmann/json.hpp>

QString parseOfferedVersion(const QByteArray &json)
{
    const nlohmann::json document = parseJsonBoundedOrDiscarded<nlohmann::json>(json.constBegin(), json.constEnd());
    if (document.is_discarded())
        throw Exception(QStringLiteral("version information is no valid JSON"));
    const auto fail = [](const char *what) { throw Exception(QString::fromLatin1(what)); };
    if (!document.is_object() || !document.contains("packages") || !document["packages"].is_array()
        || document["packages"].empty())
        fail("version information has no packages");
    // Only first entries count: for {"packages":[{"versions":[{"version":"2"}]}]} the result is
    // "2", whatever entries follow.
    const nlohmann::json &package = document["packages"][0];
    if (!package.is_object() || !package.contains("versions") || !package["versions"].is_array()
        || package["versions"].empty())
        fail("version information has no versions");
    const nlohmann::json &version = package["versions"][0];
    if (!version.is_object() || !version.contains("version") || !version["version"].is_string())
        fail("version information has no version text");
    return QString::fromStdString(version["version"].get<std::string>());
}
