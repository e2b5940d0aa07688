// ble_scan_screens [--dark] [--lang de] [--width <px>] [--height <px>]
//                  [--show page|disabled|connect] [--password <text>] [--screenshot <file.png>]
//
// The gateway scan page over the simulated gateway library (PELLIX_SIM_CONFIG, by default
// the sample gateways next to this file) through the real plug-in. "disabled" shows the
// page with the Bluetooth service off; "connect" taps the first gateway, so the password
// prompt opens over the page; with --password the prompt is answered with it (and the
// offer to save it declined), and the outcome is printed. Run under X (Xvfb) for screenshots.

#include "models/set/settings_model.h"
#include "pages/ble_scan/ble_scan_view.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "bluetooth_passwords/memory_secure_storage.h"
#include "lib_pellix/pellix.h"
#include "plugin_host/plugin_host.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_platform/bluetooth_service.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "service/bluetooth_auth/gateway_password_prompt.h"
#include "service/bluetooth_auth/secret_field.h"

#include "../screen_options.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QListView>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("PELLIX_SIM_CONFIG"))
        ::setenv("PELLIX_SIM_CONFIG", BLE_SCAN_SCREENS_GATEWAYS, 1);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const ScreenOptions screen(760);
    screen.addTo(parser);
    QCommandLineOption show(QStringLiteral("show"), QStringLiteral("page, disabled or connect."), QStringLiteral("what"),
                            QStringLiteral("page"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Grab into <file> and quit."),
                                  QStringLiteral("file"));
    QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Answer the password prompt with it."),
                                QStringLiteral("text"));
    parser.addOptions({show, password, screenshot});
    parser.process(app);
    const QString which = parser.value(show);

    QTemporaryDir scratch;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    BluetoothPasswordManager::instance().setStorage(std::make_shared<MemorySecureStorage>());
    if (which == QLatin1String("disabled"))
        BluetoothService::setInstance(std::make_shared<FixedBluetoothService>(BluetoothServiceStatus::disabled));

    PluginHost host;
    host.loadPlugin(QStringLiteral(BLE_SCAN_SCREENS_PLUGIN));
    Pellix::instance().attachMessenger(host.messenger());

    AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.0.0"), Edition::internal);
    AppScope scope(LogTarget{});
    scope.setSettingsModel(new SettingsModel);
    scope.setCommunicationService(std::make_unique<CommunicationService>());
    ThemeNotifier theme;
    screen.applyLook(parser, theme);

    BleScanView page(scope);
    page.resize(screen.size(parser));
    page.move(0, 0);
    page.show();
    QObject::connect(&page, &BleScanView::connected, &app, [&scope] {
        std::printf("connected and authenticated: %s\n", qPrintable(scope.settingsModel().macAddress()));
        std::fflush(stdout);
    });
    if (parser.isSet(password)) {
        // Answers the prompt and declines saving, as a user would.
        auto *answer = new QTimer(&page);
        const QString text = parser.value(password);
        QObject::connect(answer, &QTimer::timeout, &page, [text] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *prompt = qobject_cast<GatewayPasswordDialog *>(w); prompt && prompt->isVisible()) {
                    prompt->field()->setText(text);
                    prompt->connectButton()->click();
                }
                if (auto *save = qobject_cast<AlertConfirmDialog *>(w); save && save->isVisible())
                    save->cancelButton()->click();
            }
        });
        answer->start(200);
    }

    int grabAfter = 6500;
    if (which == QLatin1String("connect")) {
        QTimer::singleShot(6000, &page, [&page] { page.viewModel()->tapRow(0, QStringLiteral("title")); });
        grabAfter = 8000;
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(grabAfter, &page, [&page, file] {
            QScreen *screen = page.screen();
            const QRect area = page.frameGeometry();
            const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const bool saved = shot.save(file);
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
