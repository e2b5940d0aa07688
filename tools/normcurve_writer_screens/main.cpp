// Shows the norm-curve writer form over sample files in a temporary folder.
//
//   normcurve_writer_screens [--state empty|converted|error|verify-failed|dialog]
//                            [--dark] [--width <px>] [--height <px>] [--lang de]
//                            [--screenshot <file.png>]
//
// "verify-failed" runs Write + Read + Verify against the simulator, whose file reads
// answer zeros; "dialog" opens the sensor-read dialog with a sample image. With
// --screenshot the window (the dialog for "dialog") is grabbed and the program ends.

#include "pages/factory/fac_normcurve_writer_view001.h"
#include "pages/factory/fac_normcurve_writer_vm001.h"
#include "screen_options.h"

#include "normcurve_samples.h"
#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"
#include "rq_sim/rq_sim.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

// Builds the writer view on a simulator-backed communication service and loads a sample CSV that
// fits the chosen state. It then either keeps running or grabs one widget after a settle time and
// quits.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCommandLineParser parser;
    parser.addHelpOption();
    // 760 is the default height here. ScreenOptions supplies --dark, --lang, --width and --height.
    const ScreenOptions screen(760);
    screen.addTo(parser);
    const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("empty, converted, error, verify-failed or dialog"),
                                         QStringLiteral("state"), QStringLiteral("converted"));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("Grab into this file and quit"),
                                        QStringLiteral("file"));
    parser.addOptions({stateOption, shotOption});
    parser.process(app);
    ThemeNotifier theme;
    screen.applyLook(parser, theme);
    // Delays are scaled by 0.01, which keeps the simulated Write + Read + Verify within the 2500
    // ms settle time set below.
    setDelayScale(0.01);
    const QString state = parser.value(stateOption);

    QTemporaryDir dir;
    CommunicationService communication;
    // The creator is registered before selectSensor, so a request for the RqSim interface kind
    // yields a new RqSim.
    CommunicationFactory::setCreator(InterfaceKind::RqSim, [](const InterfaceRequest &) { return std::make_shared<RqSim>(); });
    // Unknown family, simulator protocol, no parameters and an empty address.
    communication.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Sim, nullptr, {}, false);

    QWidget window;
    window.resize(screen.size(parser));
    auto *scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *host = new QWidget;
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    // The view keeps a reference to communication. communication is declared before window, so it
    // is destroyed after the view.
    auto *view = new FacNormcurveWriterView001(communication, host);
    hostLayout->addWidget(view);
    scroll->setWidget(host);
    (new QVBoxLayout(&window))->addWidget(scroll);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.show();

    // The sample has 100 rows. For "error" an empty string replaces "DN50", so the file lacks that
    // value. It is written under curves/ in the temporary folder, which is removed when dir goes
    // out of scope.
    const QString csvPath = normcurve_samples::write(
        dir.path(), QStringLiteral("curves/normcurve_DN50_air.csv"),
        normcurve_samples::csv(100, state == QLatin1String("error") ? QString() : QStringLiteral("DN50"),
                               QStringLiteral("Air"))
            .toUtf8());
    // "empty" leaves the picker without a file. Every other state, "error" included, feeds the CSV
    // to the view.
    if (state != QLatin1String("empty"))
        view->csvPicker()->acceptFile(csvPath);

    QWidget *target = &window;
    // By default the grab waits 500 ms. "verify-failed" clicks Verify after 200 ms and waits 2500
    // ms. "dialog" grabs the dialog returned by showSensorReadDialog.
    int settle = 500;
    if (state == QLatin1String("verify-failed")) {
        QTimer::singleShot(200, view, [view] { view->verifyButton()->click(); });
        settle = 2500;
    } else if (state == QLatin1String("dialog")) {
        target = view->showSensorReadDialog(normcurve_samples::readResult());
    }

    if (parser.isSet(shotOption)) {
        QTimer::singleShot(settle, &app, [&] {
            QWidget *shot = target;
            // The dialog is looked up again at grab time. If the view no longer returns one, the
            // earlier target is kept.
            if (state == QLatin1String("dialog") && view->sensorReadDialog())
                shot = view->sensorReadDialog();
            shot->grab().save(parser.value(shotOption));
            app.quit();
        });
    }
    return app.exec();
}
