/*
 * Builds the application-wide objects for a test or tool, in start-up order, on an AppScope. It
 * first records the build configuration, then points every QSettings store at one folder (the one
 * given, or a temporary one owned by the scope), then sets the UI language, and only then creates
 * the settings model, communication service, sensor, theme and chart model. QSettings::setPath
 * only affects QSettings objects made after it, so any store these objects open uses the chosen
 * folder.
 */
#include "shared/make_scope.h"

#include "models/chart/chart_model.h"
#include "models/set/settings_model.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

// The temporary settings folder, deleted with the scope.
class TemporaryFolder : public QObject {
public:
    using QObject::QObject;
    // Parented to the scope, so it is destroyed with it; QTemporaryDir then removes the folder and
    // everything written there.
    QTemporaryDir dir;
};

// Example: folder "/tmp/a" gives "/tmp/a/user" and "/tmp/a/system" for both formats. This includes
// the INI system-scope store that the service password is read from.
void redirectSettings(const QString &folder)
{
    const QString user = folder + QStringLiteral("/user");
    const QString system = folder + QStringLiteral("/system");
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, user);
        QSettings::setPath(format, QSettings::SystemScope, system);
    }
}

} // namespace

std::unique_ptr<AppScope> makeScope(const ScopeOptions &options)
{
    AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.2"), options.edition);
    auto scope = std::make_unique<AppScope>(LogTarget{});
    QString folder = options.settingsFolder;
    if (folder.isEmpty()) {
        auto *temporary = new TemporaryFolder(scope.get());
        folder = temporary->dir.path();
    }
    redirectSettings(folder);
    AppLocalizations::instance().setLanguageCode(options.language);
    scope->setSettingsModel(new SettingsModel);
    scope->setCommunicationService(std::make_unique<CommunicationService>());
    scope->setQrSensor(new QrSensor);
    auto *theme = new ThemeNotifier;
    if (options.dark)
        theme->setDarkMode(Branding::qr);
    else
        theme->setLightMode(Branding::qr);
    scope->setThemeNotifier(theme);
    scope->setChartModel(new ChartModel);
    return scope;
}
