// register_tool_screens [--dark] [--lang de] [--width <px>] [--height <px>]
//                       [--show list|empty|editor|picker|delete|warning] [--screenshot <file.png>]
//
// Shows the register tool's form over an in-memory list with sample definitions, values and
// status texts, or one of its dialogs over it.

#include "pages/register_tool/modbus_register_tool_view.h"

#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"

#include "../screen_options.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// A service without a sensor: the list and the templates in memory, reads answer samples.
class SampleService : public ModbusRegisterToolService001 {
public:
    // Holds the entries that loadRegisterConfigurations hands out and saveRegisterConfigurations
    // replaces. main fills it before the view is created.
    StoredRegisterEntries stored;
    // A copy: GCC 12 moves a member named in co_return.
    QCoro::Task<StoredRegisterEntries> loadRegisterConfigurations() override { co_return StoredRegisterEntries(stored); }
    QCoro::Task<> saveRegisterConfigurations(QList<nlohmann::ordered_json> entries) override
    {
        // A save replaces the whole list; it does not merge with what was there.
        stored.entries = entries;
        co_return;
    }
    QCoro::Task<QList<ModbusRegisterTemplate001>> loadRegisterTemplates() override
    {
        using A = ModbusRegisterAccess001;
        using F = ModbusRegisterValueFormat001;
        // Four templates, each given as identifier, label, address, data type, register count,
        // access and value format.
        co_return QList<ModbusRegisterTemplate001>{
            {QStringLiteral("IdAvTime"), QStringLiteral("Averaging time"), 1004, ModbusDataType::uint16, 1, A::readWrite, F::standard},
            {QStringLiteral("IdCaldate"), QStringLiteral("Calibration date"), 1200, ModbusDataType::uint32, 2, A::read, F::dateUInt32},
            {QStringLiteral("IdSwVersion"), QStringLiteral("Firmware version"), 1020, ModbusDataType::uint32, 2, A::read, F::versionUInt32},
            {QStringLiteral("IdSerialNr"), QStringLiteral("Serial number"), 1, ModbusDataType::string, 8, A::read, F::standard},
        };
    }
    QCoro::Task<> setFactoryMode(bool) override { co_return; }
    QCoro::Task<> setGatewayMode(int) override { co_return; }
    QCoro::Task<std::optional<ParaValue>> readRegister(int address, ModbusDataType, int) override
    {
        // Every read succeeds and never returns an empty optional. Address 1020 answers one fixed
        // value, and every other address answers a second fixed value.
        co_return ParaValue(qint64(address == 1020 ? 0x00020005 : 1765432100));
    }
    QCoro::Task<> writeRegister(int address, ParaValue, ModbusDataType, int, bool) override
    {
        // Only writes to address 2000 throw. Every other write succeeds silently.
        if (address == 2000)
            throw Exception(QStringLiteral("writeBytes(modbusRegisterTool) failed: Illegal data address"));
        co_return;
    }
};

// Sets only name, address, type, access and format. The factory and secure flags are left for main
// to set per entry.
ModbusRegisterDefinition001 sample(const char *name, qint64 address, ModbusDataType type, ModbusRegisterAccess001 access,
                                   ModbusRegisterValueFormat001 format = ModbusRegisterValueFormat001::standard)
{
    ModbusRegisterDefinition001 d;
    d.name = QString::fromUtf8(name);
    d.address = address;
    d.dataType = type;
    d.access = access;
    d.valueFormat = format;
    return d;
}

// init loads the stored list, and "empty" stops there. With the sample list from main, rows 0 to 3
// are addresses 1020, 1200, 2000 and 300. Rows 0 and 1 are read, and row 2 gets 1500 and is
// written to address 2000, where the service throws. Row 3 gets text but is never written.
QCoro::Task<> fill(ModbusRegisterToolView001 *view, QString show)
{
    ModbusRegisterToolVm001 *vm = view->viewModel();
    co_await vm->init();
    if (show == QLatin1String("empty"))
        co_return;
    co_await vm->readRegister(0);
    co_await vm->readRegister(1);
    vm->setRegisterValue(2, qint64(1500));
    co_await vm->writeRegister(2);
    vm->setRegisterValue(3, QStringLiteral("Compressor 7"));
    if (show == QLatin1String("editor"))
        co_await view->showRegisterEditor(1);
    else if (show == QLatin1String("picker")) {
        // The editor for a new register is not awaited, so fill can finish while the editor stays
        // open. The timers in main then act on it.
        runDetached(view->showRegisterEditor(std::nullopt));
    } else if (show == QLatin1String("delete"))
        co_await view->deleteRegister(2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    ScreenOptions screen(760);
    screen.addTo(parser);
    const QCommandLineOption show(QStringLiteral("show"), QStringLiteral("What to show."), QStringLiteral("what"),
                                  QStringLiteral("list"));
    const QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Grab to this file and quit."),
                                  QStringLiteral("file"));
    parser.addOptions({show, shot});
    parser.addHelpOption();
    parser.process(app);
    ThemeNotifier theme;
    screen.applyLook(parser, theme);

    auto service = std::make_shared<SampleService>();
    const QString what = parser.value(show);
    if (what != QLatin1String("empty")) {
        using A = ModbusRegisterAccess001;
        const QList<ModbusRegisterDefinition001> list = {
            sample("IdSwVersion", 1020, ModbusDataType::uint32, A::read, ModbusRegisterValueFormat001::versionUInt32),
            sample("Calibration date", 1200, ModbusDataType::uint32, A::readWrite, ModbusRegisterValueFormat001::dateUInt32),
            sample("", 2000, ModbusDataType::uint16, A::write),
            sample("Location text", 300, ModbusDataType::string, A::readWrite),
        };
        // d is a copy, so the flags can be set per entry. factoryMode is set only on address 2000
        // and writeSecureRegister only on address 1200.
        for (ModbusRegisterDefinition001 d : list) {
            d.factoryMode = d.address == 2000;
            d.writeSecureRegister = d.address == 1200;
            service->stored.entries.append(d.toConfigurationJson());
        }
        if (what == QLatin1String("warning"))
            service->stored.entries.append(nlohmann::ordered_json::parse(R"({"name":"old","dataType":"int64"})"));
    }

    // The view shares ownership of the service through the shared pointer.
    ModbusRegisterToolView001 view(service);
    view.setWindowTitle(QStringLiteral("Modbus Register Tool"));
    view.resize(screen.size(parser));
    view.show();
    runDetached(fill(&view, what));
    // For "picker", the editor opened by fill is switched to parameter-ID mode at 300 ms and its
    // picker is opened. At 500 ms the text "id" is typed into that picker's search, so the picker
    // must exist by then.
    if (what == QLatin1String("picker")) {
        QTimer::singleShot(300, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *editor = qobject_cast<RegisterEditorDialog *>(w)) {
                    editor->state().setUseParameterId(true);
                    runDetached(editor->pickParameterId());
                }
        });
        QTimer::singleShot(500, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *picker = qobject_cast<RegisterTemplatePicker *>(w))
                    picker->search(QStringLiteral("id"));
        });
    }
    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        // The grab rectangle is the view's frame joined with the frame of every other visible
        // top-level window. This puts dialogs beside or over the view in the screenshot.
        QTimer::singleShot(900, [&view, file] {
            QRect area = view.frameGeometry();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != &view)
                    area = area.united(w->frameGeometry());
            const QPixmap pixmap = view.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const bool ok = pixmap.save(file);
            std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
