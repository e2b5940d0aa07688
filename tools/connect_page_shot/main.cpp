// connect_page_shot --protocol sim|tcp|rtu|rtu-adapter|rtu-noports|ble [--width <px>] [--dark]
//                   [--lang de] [--alert] [--ethernet] --screenshot <file.png>
//
// Shows the Connect page with serial ports /dev/ttyS0 and /dev/ttyUSB0 (or none),
// optionally with the failure dialog of a Modbus TCP connect to a closed port
// (--alert), or the Ethernet search page with three devices answering on
// 127.0.0.1 (--ethernet), and grabs it into an image.

#include "models/set/settings_model.h"
#include "device_detection/testing/fake_discovery_device.h"
#include "pages/connect/search_device_page.h"
#include "pages/connect/search_device_vm.h"
#include "pages/connect/serial_ports.h"
#include "pages/ethernet_search/ethernet_search_view.h"
#include "pages/ethernet_search/ethernet_search_vm.h"
#include "shared/app_scope.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "sensor_config/config_manager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPainter>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Fills an application scope with a settings model whose protocol, port name and address follow
// the options, then shows either the Ethernet search view answered by a fake discovery responder
// or the connect page listing a fixed set of serial ports. FixedPorts answers the page's port
// lookup with exactly the list it was built with. For --alert the page connects to a local TCP
// port that was opened and closed again, so the connect fails and its dialog appears. With
// --screenshot a timer grabs the window with every visible dialog drawn over it, saves the image
// and ends the program with 0 or 1.
class FixedPorts : public SerialPortEnumerator {
public:
    explicit FixedPorts(QStringList ports) : m_ports(std::move(ports)) {}
    QStringList listPorts() override { return m_ports; }

private:
    QStringList m_ports;
};

// The window with every dialog above it drawn where it stands.
QPixmap grabWithDialogs(QWidget *window)
{
    // Dialogs are separate top-level windows, so grab() of the main window alone would leave them
    // out; they are painted on by hand below.
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Only visible QDialog windows count; other top-level widgets and the window itself are
        // skipped.
        if (top == window || !top->isVisible() || !qobject_cast<QDialog *>(top))
            continue;
        // A translucent black layer under each dialog dims the page as a modal overlay does; with
        // two dialogs the page is dimmed twice.
        painter.fillRect(shot.rect(), QColor(0, 0, 0, 90));
        // The dialog's screen position is turned into window coordinates so it lands where it
        // stands on screen.
        const QPoint at = window->mapFromGlobal(top->mapToGlobal(QPoint(0, 0)));
        const QPixmap dialog = top->grab();
        // A position left of or beyond the window on an axis is replaced by centring on that axis:
        // window 900 px wide, dialog 400 px wide at x = -50 gives x = (900 - 400) / 2 = 250.
        painter.drawPixmap(at.x() < 0 || at.x() > window->width() ? (window->width() - dialog.width()) / 2 : at.x(),
                           at.y() < 0 || at.y() > window->height() ? (window->height() - dialog.height()) / 2 : at.y(),
                           dialog);
    }
    return shot;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption protocol(QStringLiteral("protocol"), QStringLiteral("sim, tcp, rtu, rtu-adapter, rtu-noports, ble"),
                                QStringLiteral("name"), QStringLiteral("sim"));
    QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
                             QStringLiteral("900"));
    QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("en or de"), QStringLiteral("code"),
                            QStringLiteral("en"));
    QCommandLineOption alert(QStringLiteral("alert"), QStringLiteral("A failed Modbus TCP connect."));
    QCommandLineOption ethernet(QStringLiteral("ethernet"), QStringLiteral("The Ethernet search page."));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Image file."), QStringLiteral("file"));
    parser.addOptions({protocol, width, dark, lang, alert, ethernet, screenshot});
    parser.process(app);

    QApplication::setStyle(QStringLiteral("Fusion"));
    setDelayScale(0.01);
    AppScope scope{LogTarget{}};
    auto *settings = new SettingsModel;
    scope.setSettingsModel(settings);
    scope.setCommunicationService(std::make_unique<CommunicationService>());
    scope.setQrSensor(new QrSensor);
    auto *theme = new ThemeNotifier;
    scope.setThemeNotifier(theme);
    // The theme mode is chosen before applyTheme so the applied look already matches --dark.
    if (parser.isSet(dark))
        theme->setDarkMode(Branding::qr);
    else
        theme->setLightMode(Branding::qr);
    applyTheme(theme->value());
    AppLocalizations::instance().setLanguageCode(parser.value(lang));

    const QString kind = parser.value(protocol);
    // The page is always shown these two ports, except for rtu-noports, where the empty list shows
    // the case with no serial port.
    QStringList ports{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")};
    if (kind == QLatin1String("rtu-noports"))
        ports.clear();
    settings->setComPortName(QStringLiteral("/dev/ttyUSB0"));
    settings->setIpAddress(QStringLiteral("192.168.10.27"));
    // --alert forces Modbus TCP whatever --protocol says; every name starting with rtu selects
    // Modbus RTU; sim and any unknown name leave the model's protocol as this code found it.
    if (kind == QLatin1String("tcp") || parser.isSet(alert))
        settings->setProtocol(InterfaceProtoEnum::modbusTcp);
    else if (kind.startsWith(QLatin1String("rtu")))
        settings->setProtocol(InterfaceProtoEnum::modbusRtu);
    else if (kind == QLatin1String("ble"))
        settings->setProtocol(InterfaceProtoEnum::bluetooth);
    // rtu-adapter is also an rtu name, so it gets Modbus RTU plus the service adapter flag.
    if (kind == QLatin1String("rtu-adapter"))
        settings->setXUseServiceAdapter(true);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kelvio"));
    // The height is fixed at 640 px; a width that is not a number becomes 0 through toInt.
    window.resize(parser.value(width).toInt(), 640);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Three devices on 127.0.0.1 for the Ethernet search.
    FakeDiscoveryDevice responder;
    responder.discoveryReplies = {FakeDiscoveryDevice::reply(202, 1, "00a0c1000117"),
                                  FakeDiscoveryDevice::reply(205, 2, "00a0c1000342"),
                                  FakeDiscoveryDevice::reply(202, 3, "00a0c10008f0")};
    // The size argument keeps the two trailing zero bytes: the 17 visible characters plus 2 zeros
    // give 19 bytes; building from the literal alone would stop at the first zero.
    responder.locationReply = QByteArray("Compressor room 2\0\0", 19);
    // Declared outside the branch only for its port number; it is closed again before the connect
    // starts.
    QTcpServer closed;
    if (parser.isSet(ethernet)) {
        // Choosing a device does nothing here; the view is only shown.
        auto *view = new EthernetSearchView([](const Device &) {}, &window);
        responder.aim(view->viewModel().detection(), 3000);
        layout->addWidget(view);
        window.show();
        view->start();
    } else {
        auto *page = new SearchDevicePage(scope, std::make_unique<FixedPorts>(ports), &window);
        layout->addWidget(page);
        window.show();
        if (parser.isSet(alert)) {
            // Branding is loaded without waiting, then the connect is started at once.
            runDetached(ConfigManager::instance().loadBranding(std::nullopt));
            // Listening on a free local port and closing it again leaves a port number that
            // nothing answers on, so the TCP connect is refused and the failure dialog shows.
            closed.listen(QHostAddress::LocalHost);
            settings->setIpAddress(QStringLiteral("127.0.0.1"));
            settings->setPort(QString::number(closed.serverPort()));
            closed.close();
            page->viewModel().connectSensor();
        }
    }

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // The Ethernet search gets 4500 ms so the replies can arrive and show; the connect page
        // gets 1500 ms. Without --screenshot the window stays until closed.
        QTimer::singleShot(parser.isSet(ethernet) ? 4500 : 1500, &window, [&window, file] {
            const bool saved = grabWithDialogs(&window).save(file);
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
            // The exit code tells the caller whether the file was written.
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
