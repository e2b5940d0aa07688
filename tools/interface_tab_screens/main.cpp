// interface_tab_screens [--dark] [--lang de] [--width <px>] [--height <px>]
//                       [--sensor 11111114|33333334|33333333|1900552533] [--screenshot <file.png>]
//
// Loads the shipped definitions of the sensor type, connects the simulator and shows the
// Interface tab with every section open.

#include "models/configuration/config_navigation_state.h"
#include "connection/connection_params.h"
#include "pages/config_interface/config_interface_page.h"
#include "shared/make_scope.h"

#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "sensor_config/config_manager.h"

#include "../screen_options.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<> open(AppScope *scope, QString signature, QScrollArea *area, ObservableBool *pageFlag,
                   ConfigNavigationState *navigation)
{
    ConfigManager &catalogue = ConfigManager::instance();
    // The definition file name is the signature plus "_en.json", so the default 11111114 loads
    // 11111114_en.json whatever --lang says.
    co_await catalogue.loadConfig(std::nullopt, signature + QStringLiteral("_en.json"));
    co_await catalogue.loadParadef(std::nullopt);
    co_await catalogue.loadUnitdef(std::nullopt);
    // config() is dereferenced here, so this step needs the loadConfig above to have produced a
    // configuration.
    scope->qrSensor().setConfiguration(*catalogue.config());
    CommunicationService &comserv = scope->communicationService();
    // Picks the simulator protocol with default simulator parameters and an empty address string,
    // before init and connect run on it.
    comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    co_await comserv.init();
    co_await comserv.connect(false);
    // The page is built only after the configuration is set and the simulator is connected.
    // setWidget hands ownership of the page to the scroll area, and the empty lambda is passed as
    // a callback that does nothing.
    area->setWidget(new ConfigInterfacePage(*scope, pageFlag, *navigation, [] {}));
    co_await delay(std::chrono::milliseconds(300));
    // The page flag goes true 300 ms after the page is mounted.
    pageFlag->setValue(true);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    // 900 is the default window height. Width keeps the shared default of 1000.
    ScreenOptions screen(900);
    screen.addTo(parser);
    const QCommandLineOption sensor(QStringLiteral("sensor"), QStringLiteral("Sensor type signature."),
                                    QStringLiteral("signature"), QStringLiteral("11111114"));
    const QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Grab to this file and quit."),
                                  QStringLiteral("file"));
    parser.addOptions({sensor, shot});
    parser.addHelpOption();
    parser.process(app);
    ScopeOptions options;
    options.dark = parser.isSet(screen.dark);
    options.language = parser.value(screen.lang);
    // The scope is made with the chosen theme and language, and the next line applies the look
    // through that scope's theme notifier.
    auto scope = makeScope(options);
    screen.applyLook(parser, scope->themeNotifier());

    // pageFlag, navigation and area are passed by pointer into the detached coroutine. They live
    // on main's stack until exec returns, so they outlast the coroutine's run.
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setWindowTitle(QStringLiteral("Interface"));
    area.resize(screen.size(parser));
    area.show();
    // runDetached starts the coroutine without waiting for it. Its awaits are driven by the event
    // loop that exec starts below.
    runDetached(open(scope.get(), parser.value(sensor), &area, &pageFlag, &navigation));
    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        // The grab happens 2500 ms after start, whatever the coroutine has reached by then. The
        // exit code is 0 when the file was saved and 1 otherwise.
        QTimer::singleShot(2500, [&area, file] {
            const bool ok = area.grab().save(file);
            std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
