#include "app_menu/page_states.h"

#include "pages/actuals/actuals_page.h"
#include "pages/actuals/value_tab_page.h"
#include "pages/configuration/configuration_page.h"
#include "pages/advanced_service/advanced_service_view.h"
#include "pages/change_password/change_password_001.h"
#include "pages/config_expert/config_expert_page.h"
#include "pages/config_params/config_groups_view.h"
#include "pages/config_params/param_tiles.h"
#include "pages/settings_features/avg_values_set_view.h"
#include "models/configuration/config_navigation_state.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"
#include "pages/analysis/analysis_page.h"
#include "pages/chart_settings/chart_settings_page.h"
#include "pages/connect/search_device_page.h"
#include "pages/connect/search_device_vm.h"
#include "pages/history/history_dialogs.h"
#include "pages/history/history_page.h"
#include "pages/history/history_sample.h"
#include "pages/factory/fac_normcurve_writer_view001.h"
#include "pages/factory/normcurve_writer_page.h"
#include "pages/factory_forms/factory_forms_page.h"
#include "pages/factory_forms/form_kit.h"
#include "pages/factory_page/dynamic_factory_section_page.h"
#include "pages/factory_page/factory_page.h"
#include "pages/log_viewer/log_file_viewer.h"
#include "pages/register_tool/modbus_register_tool_view.h"
#include "pages/register_tool/register_tool_page.h"
#include "pages/sensor_update/sensor_update_view.h"
#include "pages/sensor_update/sensor_update_vm.h"
#include "pages/support/support_page.h"
#include "pages/support/support_page_vm.h"
#include "shared/page_base.h"

#include "qr_platform/desktop_opener.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>

#include <chrono>

namespace {

// Chooses a tab of the Actuals page by its identity.
QCoro::Task<> actualsTab(QWidget *page, ActualsTab tab)
{
    QPointer<ActualsPage> actuals = qobject_cast<ActualsPage *>(page);
    if (!actuals)
        co_return;
    const int position = int(actuals->visibleTabs().indexOf(tab));
    if (position >= 0)
        co_await actuals->chooseTab(position);
}

// Runs the shown page's app-bar action with that object name.
void triggerAction(QWidget *page, const QString &objectName)
{
    auto *base = qobject_cast<PageBase *>(page);
    if (!base)
        return;
    for (const AppBarAction &action : base->appBarActions()) {
        if (action.objectName == objectName && action.trigger)
            action.trigger();
    }
}

QCoro::Task<> settle()
{
    co_await delay(std::chrono::milliseconds(200));
}

// The history page with its sample log shown, in the view given (0 Logger, 1 Chart).
HistoryPage *historySample(QWidget *page, int view)
{
    auto *history = qobject_cast<HistoryPage *>(page);
    if (history) {
        showHistorySample(history);
        history->viewModel()->onViewIndexChanged(view);
    }
    return history;
}

// Shows a tab of the configuration page (Interface, Output), with every section open when asked.
QCoro::Task<> configTab(QWidget *page, ConfigPageEnum tab, bool expanded)
{
    QPointer<ConfigurationPage> config = qobject_cast<ConfigurationPage *>(page);
    if (!config)
        co_return;
    const int position = int(config->tabs().indexOf(tab));
    if (position < 0)
        co_return;
    config->showTab(position);
    co_await settle();
    if (expanded && config)
        config->pageFlag(tab)->setValue(true);
    co_await delay(std::chrono::milliseconds(600));
}

// Shows the configuration page's Expert tab with the named sections open (none: all but
// the advanced service menu's), and for `menu` the service menu's own sections.
QCoro::Task<> expertTab(QWidget *page, QStringList sections, bool menu)
{
    QPointer<ConfigurationPage> config = qobject_cast<ConfigurationPage *>(page);
    if (!config)
        co_return;
    const int position = int(config->tabs().indexOf(ConfigPageEnum::expert));
    if (position < 0)
        co_return;
    config->showTab(position);
    co_await settle();
    if (!config)
        co_return;
    ConfigNavigationState *navigation = config->navigation(ConfigPageEnum::expert);
    if (sections.isEmpty()) {
        if (auto *expert = config->tabPage()->findChild<ConfigExpertPage *>(); expert && expert->groups()) {
            for (ValueListenExpandSection *section : expert->groups()->sections())
                if (section->title() != QLatin1String("Optional"))
                    sections << section->title();
        }
    }
    for (const QString &section : sections)
        navigation->expandFlag(section)->setValue(true);
    co_await delay(std::chrono::milliseconds(800));
    if (menu && config) {
        if (auto *service = config->tabPage()->findChild<AdvancedServiceView *>()) {
            for (int i = 0; i < 3; ++i)
                service->sectionFlag(i)->setValue(true);
        }
        co_await settle();
    }
}

// The service menu with the point calibration of its first point open.
QCoro::Task<> pointCalibration(QWidget *page)
{
    QPointer<QWidget> guard(page);
    auto open = expertTab(page, {QStringLiteral("Optional")}, true);
    co_await std::move(open);
    if (!guard)
        co_return;
    if (auto *service = page->findChild<AdvancedServiceView *>(); service && service->viewModel()) {
        auto *dialog = new CalibratePointView(*service->viewModel(), 0, page->window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    }
    co_await settle();
}

// Opens a section of the configuration page's Settings tab and lets its feature read.
QCoro::Task<> settingsSection(QWidget *page, QString group)
{
    if (auto *configuration = qobject_cast<ConfigurationPage *>(page))
        configuration->openSettingsSection(group);
    co_await delay(std::chrono::milliseconds(2500));
}

// Types `text` into the number field as a user does, brings it into view and presses its
// save control: a text the field refuses shows why, and nothing is sent.
void typeAndSave(NumberFieldBase *field, QAbstractButton *save, const QString &text)
{
    if (!field || !save)
        return;
    for (QWidget *w = field->parentWidget(); w; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(field, 40, 160);
            break;
        }
    }
    field->lineEdit()->setFocus();
    field->lineEdit()->selectAll();
    field->lineEdit()->insert(text);
    save->click();
}

// A settings section open and `text` typed into the entry `id`'s tile, then its "✓".
QCoro::Task<> refusedTile(QWidget *page, QString group, QString id, QString text)
{
    QPointer<QWidget> shown(page);
    auto open = settingsSection(page, group);
    co_await std::move(open);
    if (!shown)
        co_return;
    if (auto *tile = shown->findChild<ParamTile *>(id)) {
        if (auto *row = tile->findChild<FieldButtonRow *>())
            typeAndSave(tile->findChild<NumberFieldBase *>(), row->button(), text);
    }
    co_await settle();
}

// The Interface tab with a Modbus ID out of range typed and "Set" pressed.
QCoro::Task<> refusedModbusId(QWidget *page)
{
    QPointer<QWidget> shown(page);
    co_await configTab(page, ConfigPageEnum::interface, true);
    co_await delay(std::chrono::milliseconds(1500));
    if (!shown)
        co_return;
    if (auto *id = shown->findChild<TextFieldNum *>(QStringLiteral("modbusId")))
        typeAndSave(id, id->parentWidget()->findChild<QPushButton *>(QStringLiteral("setButton")), QStringLiteral("300"));
    co_await settle();
}

// The average values with a timespan out of range typed and "Set" pressed.
QCoro::Task<> refusedTimespan(QWidget *page)
{
    QPointer<QWidget> shown(page);
    auto open = settingsSection(page, QStringLiteral("Average Values"));
    co_await std::move(open);
    if (!shown)
        co_return;
    if (auto *view = shown->findChild<AvgValuesSetView *>()) {
        QAbstractButton *set = nullptr;
        for (auto *b : view->findChildren<QAbstractButton *>()) {
            if (b->accessibleName() == QLatin1String("Set Average Timespan"))
                set = b;
        }
        typeAndSave(view->findChild<TextFieldNum *>(), set, QStringLiteral("2000"));
    }
    co_await settle();
}

// The Settings tab's password section with the change's confirmation question open.
QCoro::Task<> passwordQuestion(QWidget *page)
{
    QPointer<QWidget> guard(page);
    auto open = settingsSection(page, QStringLiteral("Password"));
    co_await std::move(open);
    if (!guard)
        co_return;
    if (auto *password = page->findChild<ChangePasswordView001 *>())
        runDetached(password->confirmAndChange());
    co_await settle();
}

// The "Jump To Section" sheet open over a tab of the configuration page, as its app-bar
// button opens it.
QCoro::Task<> sectionSheet(QWidget *page, ConfigPageEnum tab)
{
    QPointer<QWidget> shown(page);
    co_await configTab(page, tab, false);
    if (shown)
        triggerAction(shown, QStringLiteral("jumpToSectionButton"));
    co_await settle();
}

// The Connect page's procedure with its current settings, its outcome dropped.
QCoro::Task<> connectOnce(QPointer<SearchDevicePage> page)
{
    if (page)
        co_await page->connectAction();
}

// The page of that kind open as a sub-page over the window of `page`, if any.
template<typename Page>
Page *openSubPage(QWidget *page)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->parentWidget() && top->parentWidget()->window() == page->window()) {
            if (auto *found = top->findChild<Page *>())
                return found;
        }
    }
    return nullptr;
}

// The chart settings with the left axis' lower limit above its upper one, applied.
QCoro::Task<> invalidChartRange(QWidget *page)
{
    QPointer<QWidget> shown(page);
    co_await actualsTab(page, ActualsTab::chart);
    if (!shown)
        co_return;
    triggerAction(shown, QStringLiteral("chartSettingsButton"));
    co_await settle();
    ChartSettingsPage *settings = shown ? openSubPage<ChartSettingsPage>(shown) : nullptr;
    if (!settings)
        co_return;
    using Axis = ChartSettingsVm::Axis;
    using Limit = ChartSettingsVm::Limit;
    settings->viewModel()->setAutoScale(Axis::left, false);
    settings->viewModel()->setLimitText(Axis::left, Limit::min, QStringLiteral("100"));
    settings->viewModel()->setLimitText(Axis::left, Limit::max, QStringLiteral("10"));
    settings->applyButton()->click();
    co_await settle();
}

// A folder that lives as long as `owner` (the page that shows files from it).
class PageFolder : public QObject {
public:
    explicit PageFolder(QObject *owner) : QObject(owner) {}
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A norm curve of 100 points as CSV text, with the variant and gas comments when `complete`.
QString sampleCurveText(bool complete)
{
    QString text = complete ? QStringLiteral("# variant: DN50\n# gas: Air\n") : QString();
    text += QStringLiteral("# version: 1.0\nvel,pwr\n");
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("%1,%2\n").arg(0.1 + 0.25 * i).arg(3.0 + 1.5 * i + 0.002 * i * i);
    return text;
}

// The sample curve in a CSV file in a folder of the page; its path.
QString sampleCurve(QWidget *page, bool complete)
{
    const QString text = sampleCurveText(complete);
    const QString path = QDir((new PageFolder(page))->path()).filePath(QStringLiteral("normcurve_DN50_air.csv"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

// The writer form of the Normcurve Writer page with a CSV file chosen (and converted).
FacNormcurveWriterView001 *writerWithCurve(QWidget *page, bool complete)
{
    auto *writer = qobject_cast<NormcurveWriterPage *>(page);
    if (!writer)
        return nullptr;
    writer->form()->csvPicker()->acceptFile(sampleCurve(page, complete));
    return writer->form();
}

// The writer form with the sample curve converted and the read-back dialog showing the
// sample's image as a sensor would hold it (the simulator holds no norm curve).
QCoro::Task<> sensorReadDialog(QWidget *page)
{
    QPointer<FacNormcurveWriterView001> form = writerWithCurve(page, true);
    co_await settle();
    if (!form)
        co_return;
    const ParsedNormcurveCsv curve = NormcurveFile::parseCsv(NormcurveFile::splitLines(sampleCurveText(true)));
    form->showSensorReadDialog(
        FacNormcurveWriterService001::sensorReadOf(NormcurveFile::buildNormcurveBinary(curve)));
    co_await settle();
}

// The register tool with a few definitions, each read once from the sensor.
QCoro::Task<> sampleRegisters(QWidget *page)
{
    auto *tool = qobject_cast<RegisterToolPage *>(page);
    if (!tool)
        co_return;
    QPointer<ModbusRegisterToolVm001> vm = tool->form()->viewModel();
    co_await settle();
    const auto definition = [](const char *name, qint64 address, ModbusDataType type, ModbusRegisterAccess001 access) {
        ModbusRegisterDefinition001 d;
        d.name = QString::fromUtf8(name);
        d.address = address;
        d.dataType = type;
        d.access = access;
        return d;
    };
    using A = ModbusRegisterAccess001;
    const QList<ModbusRegisterDefinition001> samples{
        definition("Averaging time", 1004, ModbusDataType::uint16, A::readWrite),
        definition("Serial number", 1, ModbusDataType::uint32, A::read),
        definition("Reference pressure", 1100, ModbusDataType::float_, A::readWrite),
    };
    for (const ModbusRegisterDefinition001 &sample : samples) {
        if (!vm)
            co_return;
        co_await vm->addRegister(sample);
    }
    for (int i = 0; vm && i < vm->registers().size(); ++i)
        co_await vm->readRegister(i);
    co_await settle();
}

// Shows one factory form on the factory-forms page; with `openSections` also opens every
// collapsible section of the form.
QCoro::Task<> factoryForm(QWidget *page, FeatureIdEnum id, bool openSections = false)
{
    QPointer<FactoryFormsPage> forms = qobject_cast<FactoryFormsPage *>(page);
    if (forms)
        forms->showForm(id);
    co_await settle();
    if (forms && openSections && forms->form()) {
        for (auto *section : forms->form()->findChildren<ValueListenExpandSection *>()) {
            if (!section->isExpanded())
                section->toggle();
        }
        co_await settle();
    }
}

// Shows a tab of the factory page with the named sections open ("Modbus Register Tool":
// the register tool's); the parameter groups have a moment to load.
QCoro::Task<> factoryTab(QWidget *page, int tab, QStringList sections)
{
    QPointer<FactoryPage> factory = qobject_cast<FactoryPage *>(page);
    if (!factory)
        co_return;
    factory->showTab(tab);
    DynamicFactorySectionPage *shown = factory->sectionPage();
    for (const QString &name : sections) {
        if (name == QLatin1String("Modbus Register Tool") && shown->registerToolExpanded())
            shown->registerToolExpanded()->setValue(true);
        else
            shown->navigation().expandFlag(name)->setValue(true);
    }
    co_await delay(std::chrono::milliseconds(600));
}

// A status catalogue that cannot be loaded (its asset is missing).
QCoro::Task<std::shared_ptr<const SensorErrorCatalog>> unloadableStatusCatalogue()
{
    throw Exception(QStringLiteral("File from assets cannot be copied! Exception: %1 not found")
                        .arg(SensorErrorCatalog::assetPath));
    co_return std::shared_ptr<const SensorErrorCatalog>();
}

// The update page with no update running: an update a state before left running is
// stopped first (the simulator's updater can stop).
QCoro::Task<QPointer<SensorUpdateView>> idleUpdatePage(QWidget *page)
{
    QPointer<SensorUpdateView> view = qobject_cast<SensorUpdateView *>(page);
    if (view && view->vm().model().isUpdateStarted)
        co_await view->vm().cancelUpdate();
    for (int i = 0; i < 150 && view && view->vm().model().isUpdateStarted; ++i)
        co_await delay(std::chrono::milliseconds(100));
    co_return view;
}

// The update page with a firmware file of `size` bytes chosen from a folder of the page.
QCoro::Task<QPointer<SensorUpdateView>> updateFileChosen(QWidget *page, qint64 size)
{
    const QPointer<SensorUpdateView> view = co_await idleUpdatePage(page);
    if (!view)
        co_return view;
    const QString path = QDir((new PageFolder(view))->path()).filePath(QStringLiteral("RQ3xx_firmware_2.4.upk"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        file.write(bytes);
    }
    file.close();
    view->filePicker()->acceptFile(path);
    co_await settle();
    co_return view;
}

// The update page's question before it is left (the answer is not acted on here).
QCoro::Task<> askToLeave(QPointer<SensorUpdateView> view)
{
    if (view)
        co_await view->confirmLeave();
}

// The update page uploading a large file (about a fifth of it written).
QCoro::Task<QPointer<SensorUpdateView>> updateRunning(QWidget *page)
{
    const QPointer<SensorUpdateView> view = co_await updateFileChosen(page, 96 * 1024);
    if (!view)
        co_return view;
    runDetached(view->vm().startUpdate());
    for (int i = 0; i < 150 && view && view->vm().model().percent < 20; ++i)
        co_await delay(std::chrono::milliseconds(100));
    co_return view;
}

// A desktop without a mail program: folders open, mail links are refused.
class NoMailDesktop : public FakeDesktopOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        return url.scheme() != QLatin1String("mailto") && FakeDesktopOpener::openUrl(url);
    }
};

// "Send Log Files" on the support page, exporting a log folder of the run's own into a
// desktop folder of its own (never the user's), where the target folder is a plain file
// when `blocked`, so it cannot be made. The desktop that would show the folder and take
// the mail link is a stand-in that opens nothing and has no mail program. With
// `acceptReady`, "OK" of the "Log Files Ready" notice is pressed too.
QCoro::Task<> sendLogsToOwnDesktop(QWidget *page, bool blocked, bool acceptReady)
{
    static QTemporaryDir root;
    static NoMailDesktop desktop;
    QPointer<SupportPage> support = qobject_cast<SupportPage *>(page);
    if (!support || !root.isValid())
        co_return;
    const LogExportPaths paths = LogExportPaths::inFolder(root.filePath(blocked ? QStringLiteral("blocked") : QStringLiteral("free")));
    QDir().mkpath(paths.logFolder);
    QDir().mkpath(paths.desktop);
    QFile log(paths.logFolder + QStringLiteral("/kelvio.log"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        log.write("Connected to the simulator\n");
    log.close();
    if (blocked) {
        QDir(paths.desktopFolder()).removeRecursively();
        QFile file(paths.desktopFolder());
        file.open(QIODevice::WriteOnly);
    }
    support->viewModel()->setExportPaths(paths);
    support->viewModel()->setDesktopOpener(desktop);
    runDetached(support->sendLogFiles());
    for (int i = 0; i < 50 && support && support->viewModel()->isExporting(); ++i)
        co_await delay(std::chrono::milliseconds(100));
    co_await settle();
    if (acceptReady) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *ready = qobject_cast<AlertInfoDialog *>(top);
                ready && ready->objectName() == QLatin1String("logFilesReadyDialog") && ready->isVisible())
                ready->okButton()->click();
        }
        co_await settle();
    }
}

} // namespace

// The named states of the pages, one line each: page, name, how to get there. A page
// that offers a dialog, a tab or a failure adds its line here.
const QList<PageState> &pageStates()
{
    using P = MenuPageEnum;
    using F = FeatureIdEnum;
    static const QList<PageState> table{
        {P::connect, "ethernet-search",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *connect = qobject_cast<SearchDevicePage *>(page))
                 connect->openEthernetSearch();
             return settle();
         }},
        {P::connect, "gateway-scan",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *connect = qobject_cast<SearchDevicePage *>(page))
                 connect->openGatewayScan();
             return settle();
         }},
        {P::connect, "connect-failure",
         [](QWidget *page) -> QCoro::Task<> {
             // Modbus TCP to a port of this machine where nothing listens: refused at once.
             QPointer<SearchDevicePage> connect = qobject_cast<SearchDevicePage *>(page);
             if (connect) {
                 connect->viewModel().setProtocol(InterfaceProtoEnum::modbusTcp);
                 connect->viewModel().setIpAddress(QStringLiteral("127.0.0.1"));
                 connect->viewModel().setPort(QStringLiteral("1"));
                 // The failure stays on screen until it is dismissed: not awaited here.
                 runDetached(connectOnce(connect));
             }
             co_await delay(std::chrono::milliseconds(2500));
         }},
        {P::actuals, "values-tab", [](QWidget *page) { return actualsTab(page, ActualsTab::valueTab); }},
        {P::actuals, "chart-tab", [](QWidget *page) { return actualsTab(page, ActualsTab::chart); }},
        {P::actuals, "chart-settings",
         [](QWidget *page) -> QCoro::Task<> {
             QPointer<QWidget> shown(page);
             co_await actualsTab(page, ActualsTab::chart);
             if (shown)
                 triggerAction(shown, QStringLiteral("chartSettingsButton"));
             co_await settle();
         }},
        {P::actuals, "timeout-question",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *actuals = qobject_cast<ActualsPage *>(page); actuals && actuals->valuePage())
                 actuals->valuePage()->vm().onTimeout();
             return settle();
         }},
        {P::history, "logger-entries", [](QWidget *page) { historySample(page, 0); return settle(); }},
        {P::history, "load-failure",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *history = historySample(page, 0))
                 co_await history->viewModel()->loadHistory();
             co_await settle();
         }},
        {P::history, "chart-view", [](QWidget *page) { historySample(page, 1); return settle(); }},
        {P::history, "chart-load-failure",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *history = qobject_cast<HistoryPage *>(page)) {
                 history->viewModel()->showHistoryText(historySampleText());
                 history->viewModel()->onViewIndexChanged(1);
             }
             return settle();
         }},
        {P::history, "chart-settings",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *history = historySample(page, 1))
                 runDetached(history->openChartSettings());
             return settle();
         }},
        {P::history, "decoded-dialog",
         [](QWidget *page) -> QCoro::Task<> {
             if (historySample(page, 0))
                 runDetached(DecodedLogDialog::showAbove(page, historySampleLog()));
             return settle();
         }},
        {P::history, "hex-dump",
         [](QWidget *page) -> QCoro::Task<> {
             if (historySample(page, 0)) {
                 auto *hex = new HexViewDialog(historySampleLog(), page->window());
                 hex->setAttribute(Qt::WA_DeleteOnClose);
                 hex->resize(page->window()->size() - QSize(80, 80));
                 hex->show();
             }
             return settle();
         }},
        {P::history, "err-details",
         [](QWidget *page) -> QCoro::Task<> {
             if (historySample(page, 0))
                 runDetached(ErrDetailsDialog::showAbove(page, 0x0005, 16));
             return settle();
         }},
        {P::history, "err-details-no-catalogue",
         [](QWidget *page) -> QCoro::Task<> {
             if (historySample(page, 0))
                 runDetached(ErrDetailsDialog::showAbove(page, 0x0005, 16, unloadableStatusCatalogue));
             return settle();
         }},
        {P::config, "interface-tab", [](QWidget *page) { return configTab(page, ConfigPageEnum::interface, false); }},
        {P::config, "interface-expanded", [](QWidget *page) { return configTab(page, ConfigPageEnum::interface, true); }},
        {P::config, "expert-tab", [](QWidget *page) { return expertTab(page, {}, false); }},
        {P::config, "service-menu",
         [](QWidget *page) { return expertTab(page, {QStringLiteral("Optional")}, true); }},
        {P::config, "point-calibration", pointCalibration},
        {P::config, "password", [](QWidget *page) { return settingsSection(page, QStringLiteral("Password")); }},
        {P::config, "password-question", passwordQuestion},
        {P::config, "output-tab", [](QWidget *page) { return configTab(page, ConfigPageEnum::output, false); }},
        {P::config, "output-expanded", [](QWidget *page) { return configTab(page, ConfigPageEnum::output, true); }},
        {P::config, "expand-all",
         [](QWidget *page) -> QCoro::Task<> {
             triggerAction(page, QStringLiteral("expandAllButton"));
             co_await delay(std::chrono::milliseconds(1500));
         }},
        {P::config, "gas", [](QWidget *page) { return settingsSection(page, QStringLiteral("Gas")); }},
        {P::config, "jump-to-section", [](QWidget *page) { return sectionSheet(page, ConfigPageEnum::settings); }},
        {P::config, "jump-to-section-expert", [](QWidget *page) { return sectionSheet(page, ConfigPageEnum::expert); }},
        {P::config, "zero-point",
         [](QWidget *page) { return settingsSection(page, QStringLiteral("Zero-Point Adjustment")); }},
        {P::config, "average-values",
         [](QWidget *page) { return settingsSection(page, QStringLiteral("Average Values")); }},
        {P::config, "tile-refused",
         [](QWidget *page) {
             return refusedTile(page, QStringLiteral("General"), QStringLiteral("IdPipeDiameter"), QStringLiteral("3000"));
         }},
        {P::config, "modbus-id-refused", refusedModbusId},
        {P::config, "average-timespan-refused", refusedTimespan},
        {P::support, "log-viewer",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *support = qobject_cast<SupportPage *>(page))
                 support->showLogFiles();
             return settle();
         }},
        {P::actuals, "chart-settings-invalid-range", invalidChartRange},
        {P::support, "export-failed", [](QWidget *page) { return sendLogsToOwnDesktop(page, true, false); }},
        {P::support, "logs-ready", [](QWidget *page) { return sendLogsToOwnDesktop(page, false, false); }},
        {P::support, "mail-failed", [](QWidget *page) { return sendLogsToOwnDesktop(page, false, true); }},
        {P::support, "log-file-unreadable",
         [](QWidget *page) -> QCoro::Task<> {
             QPointer<LogFileViewer> viewer;
             if (auto *support = qobject_cast<SupportPage *>(page))
                 viewer = support->showLogFiles();
             co_await settle();
             if (viewer)
                 co_await viewer->openFile(QDir(QDir::tempPath()).filePath(QStringLiteral("kelvio-no-such-file.log")));
             co_await settle();
         }},
        {P::analysis, "leakage",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *analysis = qobject_cast<AnalysisPage *>(page))
                 analysis->navigationBar()->setCurrentIndex(1);
             return settle();
         }},
        {P::normcurveWriter, "converted",
         [](QWidget *page) -> QCoro::Task<> {
             writerWithCurve(page, true);
             return settle();
         }},
        {P::normcurveWriter, "csv-error",
         [](QWidget *page) -> QCoro::Task<> {
             writerWithCurve(page, false);
             return settle();
         }},
        {P::normcurveWriter, "read-failed",
         [](QWidget *page) -> QCoro::Task<> {
             // Read from the sensor, ended: the simulator holds no norm curve, so the
             // read fails (a sensor with one shows the read-back dialog instead).
             if (auto *writer = qobject_cast<NormcurveWriterPage *>(page))
                 co_await writer->form()->read();
             co_await settle();
         }},
        {P::normcurveWriter, "verify-failed",
         [](QWidget *page) -> QCoro::Task<> {
             // Write + Read + Verify against the simulator, ended.
             if (FacNormcurveWriterView001 *form = writerWithCurve(page, true))
                 co_await form->writeReadVerify();
             co_await settle();
         }},
        {P::normcurveWriter, "sensor-read", sensorReadDialog},
        {P::registerTool, "registers", sampleRegisters},
        {P::registerTool, "editor",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *tool = qobject_cast<RegisterToolPage *>(page))
                 runDetached(tool->form()->showRegisterEditor(std::nullopt));
             return settle();
         }},
        {P::registerTool, "delete-question",
         [](QWidget *page) -> QCoro::Task<> {
             QPointer<QWidget> shown(page);
             co_await sampleRegisters(page);
             if (auto *tool = qobject_cast<RegisterToolPage *>(shown.data()))
                 runDetached(tool->form()->deleteRegister(0));
             co_await settle();
         }},
        {P::factoryForms, "basic-data", [](QWidget *p) { return factoryForm(p, F::featureFacBasicDataView001); }},
        {P::factoryForms, "software-options", [](QWidget *p) { return factoryForm(p, F::featureFacSoftwareOptionsView001); }},
        {P::factoryForms, "lock-states", [](QWidget *p) { return factoryForm(p, F::featureFacLockStateView001); }},
        {P::factoryForms, "pt-r0-selection", [](QWidget *p) { return factoryForm(p, F::featureFacPtr0SelectionView001); }},
        {P::factoryForms, "controller-settings", [](QWidget *p) { return factoryForm(p, F::featureFacControllerSettView001); }},
        {P::factoryForms, "calibration-data", [](QWidget *p) { return factoryForm(p, F::featureFacCalDataView001); }},
        {P::factoryForms, "venturi-data", [](QWidget *p) { return factoryForm(p, F::featureFacVenturiDataView001); }},
        {P::factoryForms, "factory-defaults", [](QWidget *p) { return factoryForm(p, F::featureFacFactoryDefaultsView001); }},
        {P::factoryForms, "zero-point", [](QWidget *p) { return factoryForm(p, F::featureFacZeroPointCalibrView001); }},
        {P::factoryForms, "4-20ma-calibration", [](QWidget *p) { return factoryForm(p, F::featureFac420mACalibrView001); }},
        {P::factoryForms, "pressure-offset", [](QWidget *p) { return factoryForm(p, F::featureFacPressCalibrView001); }},
        {P::factoryForms, "sensor-temperature", [](QWidget *p) { return factoryForm(p, F::featureFacSensTempCalibrView001); }},
        {P::factoryForms, "direction", [](QWidget *p) { return factoryForm(p, F::featureFacDirectionCalibrView001); }},
        {P::factoryForms, "io-link", [](QWidget *p) { return factoryForm(p, F::featureFacIoLinkView001); }},
        {P::factoryForms, "attached-sensor", [](QWidget *p) { return factoryForm(p, F::featureFacThirdPartySensorView001); }},
        {P::factoryForms, "pressure-sensor-data", [](QWidget *p) { return factoryForm(p, F::featureFacSpecificSensorDataView001); }},
        {P::factoryForms, "pressure-sensor-data-open",
         [](QWidget *p) { return factoryForm(p, F::featureFacSpecificSensorDataView001, true); }},
        {P::factoryForms, "lifetime-values", [](QWidget *p) { return factoryForm(p, F::featureFacDeltaPressLifetimeValuesView001); }},
        {P::factoryForms, "lifetime-values-open",
         [](QWidget *p) { return factoryForm(p, F::featureFacDeltaPressLifetimeValuesView001, true); }},
        {P::update, "file-chosen",
         [](QWidget *page) -> QCoro::Task<> { co_await updateFileChosen(page, 4 * 1024); }},
        {P::update, "empty-file", [](QWidget *page) -> QCoro::Task<> { co_await updateFileChosen(page, 0); }},
        {P::update, "updating", [](QWidget *page) -> QCoro::Task<> { co_await updateRunning(page); }},
        {P::update, "leave-question",
         [](QWidget *page) -> QCoro::Task<> {
             const QPointer<SensorUpdateView> view = co_await updateRunning(page);
             if (view)
                 runDetached(askToLeave(view));
             co_await settle();
         }},
        {P::update, "stopped",
         [](QWidget *page) -> QCoro::Task<> {
             const QPointer<SensorUpdateView> view = co_await updateRunning(page);
             if (view)
                 view->stopButton()->click();
             co_await idleUpdatePage(view);
             co_await settle();
         }},
        {P::update, "updated",
         [](QWidget *page) -> QCoro::Task<> {
             // The simulator reports every file as 1,024 bytes long.
             const QPointer<SensorUpdateView> view = co_await updateFileChosen(page, 1024);
             if (view)
                 co_await view->vm().startUpdate();
             co_await settle();
         }},
        // Last: it leaves no update running. The chosen file is gone when Start is pressed.
        {P::update, "file-missing",
         [](QWidget *page) -> QCoro::Task<> {
             const QPointer<SensorUpdateView> view = co_await updateFileChosen(page, 3 * 1024);
             if (view && view->filePicker()->path())
                 QFile::remove(*view->filePicker()->path());
             if (view)
                 co_await view->vm().startUpdate();
             co_await settle();
         }},
        {P::factory, "settings-tab",
         [](QWidget *p) { return factoryTab(p, 0, {QStringLiteral("Basic Data"), QStringLiteral("Identification")}); }},
        {P::factory, "calibration-tab",
         [](QWidget *p) { return factoryTab(p, 1, {QStringLiteral("Calibration Dates"), QStringLiteral("Norm Curve")}); }},
        {P::factory, "interface-tab",
         [](QWidget *p) { return factoryTab(p, 2, {QStringLiteral("RS-485"), QStringLiteral("IO-Link")}); }},
        {P::factory, "special-tab",
         [](QWidget *p) { return factoryTab(p, 3, {QStringLiteral("Output Test"), QStringLiteral("Modbus Register Tool")}); }},
    };
    return table;
}

QList<PageState> pageStatesOf(MenuPageEnum page)
{
    QList<PageState> states;
    for (const PageState &state : pageStates()) {
        if (state.page == page)
            states << state;
    }
    return states;
}

std::optional<PageState> pageState(MenuPageEnum page, const QString &name)
{
    for (const PageState &state : pageStates()) {
        if (state.page == page && QLatin1String(state.name) == name)
            return state;
    }
    return std::nullopt;
}
