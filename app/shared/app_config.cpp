/*
 * Keeps one process-wide AppConfig record, made by create() and read by shared(), and turns the
 * two enums into their names. The FeaturePolicy checks read the edition from that record, so they
 * throw StateError until start-up has called create().
 */
#include "shared/app_config.h"

#include "qr_utils/errors.h"

namespace {

// A function-local static, so the optional is built at its first use and not while other statics
// are being set up.
std::optional<AppConfig> &sharedRecord()
{
    static std::optional<AppConfig> record;
    return record;
}

} // namespace

QString flavorName(Flavor flavor)
{
    switch (flavor) {
    case Flavor::qr: return QStringLiteral("qr");
    }
    // Reached only by a value outside the enum's listed cases.
    return QStringLiteral("qr");
}

QString editionName(Edition edition)
{
    switch (edition) {
    case Edition::customer: return QStringLiteral("customer");
    case Edition::internal: return QStringLiteral("internal");
    }
    return QStringLiteral("customer");
}

AppConfig::AppConfig(QString appName_, QString version_, Edition edition_)
    : appName(std::move(appName_)), version(std::move(version_)), edition(edition_)
{
}

const AppConfig &AppConfig::create(QString appName, QString version, Edition edition)
{
    // emplace destroys any earlier record before it builds the new one in the same place.
    sharedRecord().emplace(std::move(appName), std::move(version), edition);
    return *sharedRecord();
}

const AppConfig &AppConfig::shared()
{
    if (!sharedRecord())
        throw StateError(QStringLiteral("AppConfig.shared is used before start-up has created it"));
    return *sharedRecord();
}

bool AppConfig::hasShared()
{
    return sharedRecord().has_value();
}

bool FeaturePolicy::isInternalEdition()
{
    return AppConfig::shared().edition == Edition::internal;
}

bool FeaturePolicy::showHistory()
{
    return isInternalEdition();
}

bool FeaturePolicy::isQrFlavor()
{
    // Always true, since Flavor has the single value qr.
    return true;
}

bool FeaturePolicy::showFactory()
{
    // Factory functions show only in the internal edition.
    return isInternalEdition() && isQrFlavor();
}

QString assetResourcePath(const QString &asset)
{
    return QStringLiteral(":/") + asset;
}
