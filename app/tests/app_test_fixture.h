#pragma once

#include "models/chart/chart_model.h"
#include "models/set/settings_model.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "constants/constants.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"
#include "test_support/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Saves a picture of the widget to $KELVIO_SCREENSHOT_DIR/<name>.png when that is set
// (for looking at states a start of the program cannot reach, such as an offered update).
inline void saveScreenshotIfAsked(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("KELVIO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The download server of the update check: Python's http.server on 127.0.0.1,
// started for one test and always killed.
class VersionInfoServer {
public:
    // `mode` and `argument` as version_info_server.py takes them.
    VersionInfoServer(const QString &mode, const QString &argument = {})
    {
        const QString python = qEnvironmentVariable("KELVIO_PEER_PYTHON", QStringLiteral("/usr/bin/python3"));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(python, {sourceDir() + QStringLiteral("/app/tests/version_info_server.py"), mode, argument});
        if (!m_process.waitForStarted(10000) || !waitUntil([this] {
                m_process.waitForReadyRead(50);
                m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                return m_output.contains(QLatin1Char('\n'));
            }))
            return;
        m_port = m_output.section(QLatin1Char(' '), 1, 1).trimmed().toInt();
    }
    ~VersionInfoServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The request paths the server has seen.
    QStringList requests()
    {
        m_requests += QString::fromUtf8(m_process.readAllStandardError());
        QStringList paths;
        for (const QString &line : m_requests.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("GET ")))
                paths << line.mid(4);
        }
        return paths;
    }

private:
    QProcess m_process;
    QString m_output;
    QString m_requests;
    int m_port = 0;
};

// The application-wide objects of a running program, with preferences and the
// installation's settings in temporary folders, the update check pointed at a closed
// local port and a recording wake lock.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("user")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("user")));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.filePath(QStringLiteral("system")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_dir.filePath(QStringLiteral("system")));
        // Port 9 (discard) is closed on the loopback: the start-up check fails at once.
        constants::setDownloadServerForTests(QStringLiteral("http://127.0.0.1:9"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
        auto lock = std::make_unique<FakeScreenWakeLock>();
        wakeLock = lock.get();
        ScreenWakeLock::setInstance(std::move(lock));
        makeScope(Edition::internal);
    }
    void TearDown() override
    {
        scope.reset();
        constants::setDownloadServerForTests(QString());
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    }
    void makeScope(Edition edition)
    {
        scope.reset();
        AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.2"), edition);
        scope = std::make_unique<AppScope>(LogTarget{});
        scope->setSettingsModel(new SettingsModel);
        scope->setCommunicationService(std::make_unique<CommunicationService>());
        scope->setQrSensor(new QrSensor);
        scope->setThemeNotifier(new ThemeNotifier);
        scope->themeNotifier().setDarkMode(Branding::qr);
        scope->setChartModel(new ChartModel);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    std::unique_ptr<AppScope> scope;
    FakeScreenWakeLock *wakeLock = nullptr;

private:
    QTemporaryDir m_dir;
};
