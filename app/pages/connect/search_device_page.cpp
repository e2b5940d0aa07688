/*
 * Builds the Connect page over SearchDeviceVm, which holds the settings and the connection
 * procedure. The page has a protocol choice, one link section per protocol made on its first
 * choice, the connect and disconnect buttons, and a status line. The view model's changed signal
 * drives refresh, which builds and shows the chosen section and copies settings and state into the
 * controls; edits go back through the view model's setters. The nested Ui class gives the
 * procedure its dialogs. applyWidth moves the buttons between a side column and a footer as the
 * window width changes.
 */
#include "pages/connect/search_device_page.h"

#include "shared/texts.h"

#include "pages/connect/search_device_vm.h"
#include "pages/connect/serial_ports.h"
#include "pages/ble_scan/ble_scan_view.h"
#include "pages/ethernet_search/ethernet_search_view.h"

#include "models/set/settings_model.h"
#include "service/bluetooth_auth/bluetooth_auth_callbacks.h"
#include "shared/app_scope.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "qr_widgets/helpers/window_watch.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/connection_status_icon.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The order of the radio buttons and of their labels. refresh maps a protocol to its button
// through indexOf on this list.
const QList<InterfaceProtoEnum> protocols{InterfaceProtoEnum::sim, InterfaceProtoEnum::modbusTcp,
                                          InterfaceProtoEnum::modbusRtu, InterfaceProtoEnum::bluetooth};

DropDownItems itemsOf(const QList<SerialChoice> &choices)
{
    DropDownItems items;
    for (const SerialChoice &choice : choices)
        items.append(DropDownItem{choice.label, choice.value});
    return items;
}

std::optional<DropDownItem> itemLabelled(const DropDownItems &items, const QString &label)
{
    for (const DropDownItem &item : items) {
        if (item.label == label)
            return item;
    }
    return std::nullopt;
}

// A control's label, which is also its accessible name and that of the editor, box or
// button inside it that takes the keyboard.
template <typename Control>
void labelControl(Control *control, const QString &text)
{
    control->setLabel(text);
    control->setAccessibleName(text);
    // Chosen at compile time: a control with lineEdit() names that editor, else one with box()
    // names its box, else its button() is named.
    if constexpr (requires { control->lineEdit(); })
        control->lineEdit()->setAccessibleName(text);
    else if constexpr (requires { control->box(); })
        control->box()->setAccessibleName(text);
    else
        control->button()->setAccessibleName(text);
}

// Puts each widget after the one before it in the keyboard's order.
void chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    // Traced: {a, b, c} sets a before b and b before c; a single widget sets nothing.
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace

// The busy dialog and the information dialog over the page's window. The page is
// "shown" for the procedure as long as it exists: the main window keeps it alive
// while other pages are shown.
class SearchDevicePage::Ui final : public ConnectUi {
public:
    explicit Ui(SearchDevicePage *page) : m_page(page) {}
    // Shown means only that the page object still exists. Once it is gone, the busy dialog is not
    // opened and alerts return at once.
    bool isShown() const override { return !m_page.isNull(); }
    void showLoading(const QString &text) override
    {
        if (m_page)
            LoadingDialog::show(m_page, text);
    }
    // Hides the busy dialog even when the page is gone, so one that opened earlier still closes.
    void hideLoading() override { LoadingDialog::hide(); }
    QCoro::Task<> showAlert(QString title, QString text) override
    {
        if (m_page)
            co_await AlertInfo::show(m_page, text, title);
    }

private:
    QPointer<SearchDevicePage> m_page;
};

// Uses the libserialport enumerator; the other constructor takes any SerialPortEnumerator.
SearchDevicePage::SearchDevicePage(AppScope &scope, QWidget *parent)
    : SearchDevicePage(scope, std::make_unique<LibSerialPortEnumerator>(), parent)
{
}

// m_ui is created in the initialiser list, before the view model that takes *m_ui by reference.
SearchDevicePage::SearchDevicePage(AppScope &scope, std::unique_ptr<SerialPortEnumerator> ports, QWidget *parent)
    : PageBase(parent), m_scope(scope), m_ui(std::make_unique<Ui>(this))
{
    setObjectName(QStringLiteral("searchDevicePage"));
    // The view model is a child of the page. It gets every shared service from the scope.
    m_vm = new SearchDeviceVm(scope.settingsModel(), scope.communicationService(), scope.qrSensor(), *m_ui,
                              scope.configManager(), scope.comServiceManager(), std::move(ports), this);
    setViewModel(m_vm);
    connect(m_vm, &SearchDeviceVm::sensorConnected, this, &SearchDevicePage::sensorConnected);
    // The gateway's password and user-PIN questions open over this page.
    m_vm->procedure().setBluetoothCallbacksInstaller([this](CommunicationService &service) {
        BluetoothAuthCallbacks::install(service, this, m_scope.settingsModel());
    });
    // Built before changed is connected and before start, so refresh never meets widgets that do
    // not exist yet.
    build();
    connect(m_vm, &SearchDeviceVm::changed, this, &SearchDevicePage::refresh);
    // The status and a vanished port's label are texts of the UI language. The status icon
    // renames itself after its state on a language change; on this page it keeps its name.
    onLanguageChanged(this, [this] {
        m_statusIcon->setAccessibleName(QStringLiteral("Connection status"));
        refresh();
    });
    // The Connect page lives with the window and polls the ports from the start.
    m_vm->start();
    // Shows the initial state without waiting for the first changed signal.
    refresh();
}

SearchDevicePage::~SearchDevicePage()
{
    // Before the page's own members (the view model's ConnectUi) go.
    m_vm->dispose();
}

QCoro::Task<ConnectOutcome> SearchDevicePage::connectAction()
{
    // Hands back the view model's run so the caller can await the same outcome a click would give.
    return m_vm->runConnect();
}

void SearchDevicePage::build()
{
    SearchDeviceVm *vm = m_vm;
    SettingsModel &settings = m_vm->settings();

    // --- buttons and status ------------------------------------------------------------------------
    m_connect = new ButtonFilledCommon(QString(), this);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setLeadingIcon(CommonIcon::Link);
    m_disconnect = new ButtonFilledCommon(QString(), this);
    m_disconnect->setObjectName(QStringLiteral("disconnectButton"));
    m_disconnect->setLeadingIcon(CommonIcon::LinkOff);
    // Both buttons take keyboard focus; applyWidth later changes their width and font by the
    // window width.
    for (ButtonFilledCommon *button : {m_connect, m_disconnect}) {
        button->setMinimumWidth(180);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    // A click goes through the confirmation coroutine, which is started detached and not awaited.
    connect(m_connect, &QPushButton::clicked, this, [this] { runDetached(connectClicked()); });
    // Disconnect goes straight to the view model; refresh enables the button only while connected
    // and not busy.
    connect(m_disconnect, &QPushButton::clicked, vm, &SearchDeviceVm::disconnectSensor);

    // Starts as a disconnected Modbus icon; refresh sets its connected state.
    m_statusIcon = new ConnectionStatusIcon(false, ConnProtocolType::Modbus, this);
    m_statusIcon->setObjectName(QStringLiteral("connectionStatus"));
    // A status picture here, not a button.
    m_statusIcon->setFocusPolicy(Qt::NoFocus);
    m_statusIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_statusText = new TextCommon(QString(), this);
    m_statusText->setObjectName(QStringLiteral("connectionStatusText"));
    auto *status = new QWidget(this);
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(m_statusIcon);
    statusLayout->addWidget(m_statusText, 1);

    m_buttons = new QWidget(this);
    // Its direction is set again by applyWidth: top to bottom in the side column, left to right in
    // the footer.
    m_buttonsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_buttons);
    m_buttonsLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonsLayout->setSpacing(20);
    m_buttonsLayout->addWidget(m_connect);
    m_buttonsLayout->addWidget(m_disconnect);

    // --- protocol choice ---------------------------------------------------------------------------
    m_protocols = RadioGroup<InterfaceProtoEnum>::create(
        protocols, settings.protocol(), [](const InterfaceProtoEnum &p) { return interfaceProtoLabel(p); },
        [vm](const InterfaceProtoEnum &p) { vm->setProtocol(p); }, this);
    m_protocols->setObjectName(QStringLiteral("protocolChoice"));
    m_protocolBox = new GroupBoxCommon(QString(), m_protocols, this);

    // searchGateways emits this signal after letting go of a connected sensor; the scan opens
    // here.
    connect(this, &SearchDevicePage::gatewaySearchRequested, this, &SearchDevicePage::openGatewayScan);

    // --- page ---------------------------------------------------------------------------------------
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    bodyLayout->setSpacing(16);
    auto *top = new QHBoxLayout;
    top->setSpacing(24);
    m_sideButtons = new QWidget(body);
    m_sideLayout = new QVBoxLayout(m_sideButtons);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideLayout->setSpacing(20);
    m_sideLayout->addWidget(status);
    top->addWidget(m_sideButtons, 0, Qt::AlignTop);
    top->addWidget(m_protocolBox, 1);
    bodyLayout->addLayout(top);
    // The link's section goes into its place when its protocol is first chosen.
    for (QBoxLayout **slot : {&m_tcpSlot, &m_rtuSlot, &m_bleSlot}) {
        *slot = new QVBoxLayout;
        (*slot)->setContentsMargins(0, 0, 0, 0);
        bodyLayout->addLayout(*slot);
    }
    // A fixed 50 px space under the sections, shown only in the wide layout.
    m_endSpace = new QWidget(body);
    m_endSpace->setFixedHeight(50);
    bodyLayout->addWidget(m_endSpace);
    bodyLayout->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("connectScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("connectFooter"));
    m_footerLayout = new QHBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(16, 8, 16, 16);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_footer);

    // The Connect page reads the same in both languages: its texts are the English ones,
    // so none is looked up in the tables.
    QStringList labels;
    // The radio labels come from interfaceProtoLabel in the order of protocols, so button i gets
    // labels[i] below.
    for (InterfaceProtoEnum protocol : protocols)
        labels << interfaceProtoLabel(protocol);
    m_protocols->setLabels(labels);
    m_protocols->setAccessibleName(QStringLiteral("Connection type"));
    m_protocolBox->setTitle(QStringLiteral("Connection type"));
    m_connect->setText(QStringLiteral("Connect"));
    m_disconnect->setText(QStringLiteral("Disconnect"));

    // Accessible names: the visible label of each control.
    m_connect->setAccessibleName(QStringLiteral("Connect"));
    m_disconnect->setAccessibleName(QStringLiteral("Disconnect"));
    m_statusIcon->setAccessibleName(QStringLiteral("Connection status"));
    for (int i = 0; i < protocols.size(); ++i)
        m_protocols->button(i)->setAccessibleName(labels[i]);

    // Applied once now, then again each time the window width changes.
    applyWidth();
    followWindowWidth(this, [this] { applyWidth(); });
}

// A link's section is made when its protocol is first chosen: the start shows only
// the chosen one.
void SearchDevicePage::buildSectionOf(InterfaceProtoEnum protocol)
{
    // Builds only a section that does not exist yet. Sim and sections already built return at
    // once; a new section then gets the current width's layout.
    if (protocol == InterfaceProtoEnum::modbusTcp && !m_tcpBox) {
        buildTcp();
    } else if (protocol == InterfaceProtoEnum::modbusRtu && !m_rtuBox) {
        buildRtu();
    } else if (protocol == InterfaceProtoEnum::bluetooth && !m_bleBox) {
        buildBle();
    } else {
        return;
    }
    applyWidth();
}

void SearchDevicePage::buildTcp()
{
    SearchDeviceVm *vm = m_vm;
    SettingsModel &settings = m_vm->settings();

    // The Modbus TCP address and port, and the search for devices on the network.
    auto *tcp = new QWidget(this);
    m_tcpLayout = new QBoxLayout(QBoxLayout::LeftToRight, tcp);
    m_tcpLayout->setContentsMargins(0, 0, 0, 0);
    m_tcpLayout->setSpacing(16);
    m_ip = new TextFieldCommon(QString(), settings.ipAddress(), tcp);
    m_ip->setObjectName(QStringLiteral("ipAddressField"));
    // Only digits and dots can be typed, and empty is allowed. Whether the text is an address is
    // checked only at connect, in buildParams.
    m_ip->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_ip->lineEdit()));
    m_port = new TextFieldCommon(QString(), settings.port(), tcp);
    m_port->setObjectName(QStringLiteral("portField"));
    // Digits only; the range 1 to 65535 is checked at connect.
    m_port->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port->lineEdit()));
    m_tcpSearch = new ButtonFilledCommon(QString(), tcp);
    m_tcpSearch->setObjectName(QStringLiteral("ethernetSearchButton"));
    m_tcpLayout->addWidget(m_ip, 3);
    m_tcpLayout->addWidget(m_port, 1);
    m_tcpLayout->addWidget(m_tcpSearch, 1, Qt::AlignVCenter);
    m_tcpBox = new GroupBoxCommon(QString(), tcp, this);
    // Every keystroke goes to the view model; refresh writes the settings back into the fields.
    connect(m_ip, &TextFieldCommon::textChanged, vm, &SearchDeviceVm::setIpAddress);
    connect(m_port, &TextFieldCommon::textChanged, vm, &SearchDeviceVm::setPort);
    connect(m_tcpSearch, &QPushButton::clicked, this, &SearchDevicePage::openEthernetSearch);
    m_tcpSlot->addWidget(m_tcpBox);
    // Keyboard order: protocol, fields of the section, then the buttons.
    chainTabOrder({m_protocols, m_ip, m_port, m_tcpSearch});
    m_tcpBox->setTitle(QStringLiteral("Modbus Connection"));
    labelControl(m_ip, QStringLiteral("IP Address"));
    labelControl(m_port, QStringLiteral("Port"));
    m_tcpSearch->setText(QStringLiteral("Search"));
    m_tcpSearch->setAccessibleName(QStringLiteral("Search devices"));
}

void SearchDevicePage::buildRtu()
{
    SearchDeviceVm *vm = m_vm;
    SettingsModel &settings = m_vm->settings();

    // The serial line: the port and its settings, or the service adapter.
    auto *rtu = new QWidget(this);
    auto *rtuLayout = new QVBoxLayout(rtu);
    rtuLayout->setContentsMargins(0, 0, 0, 0);
    rtuLayout->setSpacing(12);
    // The adapter check starts from the view model. The without-validation check starts off, and
    // refresh then sets it from the view model.
    m_serviceAdapter = new CheckboxCommon(QString(), vm->useServiceAdapter(), rtu);
    m_serviceAdapter->setObjectName(QStringLiteral("serviceAdapterCheck"));
    m_rtuWithoutValidation = new CheckboxCommon(QString(), false, rtu);
    m_rtuWithoutValidation->setObjectName(QStringLiteral("rtuWithoutValidationCheck"));
    // "Use Service Adapter" first, "Connection Without Validation" below it.
    auto *checks = new QVBoxLayout;
    checks->setSpacing(8);
    checks->addWidget(m_serviceAdapter, 0, Qt::AlignLeft);
    checks->addWidget(m_rtuWithoutValidation, 0, Qt::AlignLeft);
    rtuLayout->addLayout(checks);

    m_rtuColumns = new QWidget(rtu);
    auto *columns = new QHBoxLayout(m_rtuColumns);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);
    auto *left = new QWidget(m_rtuColumns);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(12);
    m_rtuRight = new QWidget(m_rtuColumns);
    auto *rightLayout = new QVBoxLayout(m_rtuRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(12);
    // Empty here; refreshRtu fills it from the view model's port list.
    m_comPort = new DropDownMenuCommon(QString(), left);
    m_comPort->setObjectName(QStringLiteral("comPortChoice"));
    m_unitId = new TextFieldCommon(QString(), settings.unitId(), left);
    m_unitId->setObjectName(QStringLiteral("unitIdField"));
    m_baudRate = new DropDownMenuCommon(QString(), left);
    m_baudRate->setObjectName(QStringLiteral("baudRateChoice"));
    // The line-setting lists are fixed, so they are filled once here; refreshRtu only picks the
    // current item.
    m_baudRate->setItems(itemsOf(SearchDeviceVm::baudRateChoices()));
    m_stopBits = new DropDownMenuCommon(QString(), m_rtuRight);
    m_stopBits->setObjectName(QStringLiteral("stopBitsChoice"));
    m_stopBits->setItems(itemsOf(SearchDeviceVm::stopBitsChoices()));
    m_parity = new DropDownMenuCommon(QString(), m_rtuRight);
    m_parity->setObjectName(QStringLiteral("parityChoice"));
    m_parity->setItems(itemsOf(SearchDeviceVm::parityChoices()));
    m_dataBits = new DropDownMenuCommon(QString(), m_rtuRight);
    m_dataBits->setObjectName(QStringLiteral("dataBitsChoice"));
    m_dataBits->setItems(itemsOf(SearchDeviceVm::dataBitsChoices()));
    leftLayout->addWidget(m_comPort);
    leftLayout->addWidget(m_unitId);
    leftLayout->addWidget(m_baudRate);
    leftLayout->addStretch(1);
    rightLayout->addWidget(m_stopBits);
    rightLayout->addWidget(m_parity);
    rightLayout->addWidget(m_dataBits);
    rightLayout->addStretch(1);
    columns->addWidget(left, 1);
    columns->addWidget(m_rtuRight, 1);
    rtuLayout->addWidget(m_rtuColumns);

    // Bold red text shown in place of the columns when no COM port is found.
    m_noPorts = new QLabel(rtu);
    m_noPorts->setObjectName(QStringLiteral("noComPortText"));
    m_noPorts->setAlignment(Qt::AlignCenter);
    m_noPorts->setWordWrap(true);
    QFont bold = m_noPorts->font();
    bold.setBold(true);
    m_noPorts->setFont(bold);
    QPalette red = m_noPorts->palette();
    red.setColor(QPalette::WindowText, QColor(0xd3, 0x2f, 0x2f));
    m_noPorts->setPalette(red);
    rtuLayout->addWidget(m_noPorts);
    m_rtuBox = new GroupBoxCommon(QString(), rtu, this);

    connect(m_serviceAdapter, &CheckboxCommon::changed, vm, &SearchDeviceVm::setUseServiceAdapter);
    connect(m_rtuWithoutValidation, &CheckboxCommon::changed, vm, &SearchDeviceVm::setWithoutValidation);
    connect(m_unitId, &TextFieldCommon::textChanged, vm, &SearchDeviceVm::setUnitId);
    // The item value is an index into portItems() as it stands when the change arrives; an index
    // outside that list is ignored.
    connect(m_comPort, &DropDownMenuCommon::changed, vm, [vm](const DropDownItem &item) {
        const QList<SearchDeviceVm::PortItem> ports = vm->portItems();
        if (item.value >= 0 && item.value < ports.size())
            vm->chooseComPort(ports[int(item.value)].name);
    });
    // The baud rate is chosen by its label, the number as text. The other three use the int value
    // from the choice lists.
    connect(m_baudRate, &DropDownMenuCommon::changed, vm,
            [vm](const DropDownItem &item) { vm->chooseBaudRate(item.label); });
    connect(m_stopBits, &DropDownMenuCommon::changed, vm,
            [vm](const DropDownItem &item) { vm->chooseStopBits(int(item.value)); });
    connect(m_parity, &DropDownMenuCommon::changed, vm,
            [vm](const DropDownItem &item) { vm->chooseParity(int(item.value)); });
    connect(m_dataBits, &DropDownMenuCommon::changed, vm,
            [vm](const DropDownItem &item) { vm->chooseDataBits(int(item.value)); });
    m_rtuSlot->addWidget(m_rtuBox);
    // Keyboard order: protocol, fields of the section, then the buttons.
    chainTabOrder({m_protocols, m_serviceAdapter, m_rtuWithoutValidation, m_comPort, m_unitId, m_baudRate, m_stopBits, m_parity, m_dataBits});
    m_rtuBox->setTitle(QStringLiteral("Modbus Connection"));
    labelControl(m_serviceAdapter, QStringLiteral("Use Service Adapter"));
    labelControl(m_rtuWithoutValidation, QStringLiteral("Connection Without Validation"));
    labelControl(m_comPort, QStringLiteral("Com Port"));
    labelControl(m_unitId, QStringLiteral("Unit ID"));
    labelControl(m_baudRate, QStringLiteral("Baud Rate"));
    labelControl(m_stopBits, QStringLiteral("Stop Bits"));
    labelControl(m_parity, QStringLiteral("Parity"));
    labelControl(m_dataBits, QStringLiteral("Data Bits"));
    m_noPorts->setText(QStringLiteral("Modbus RTU-Connection is not possible. No COM-Port detected!"));
}

void SearchDevicePage::buildBle()
{
    SearchDeviceVm *vm = m_vm;
    SettingsModel &settings = m_vm->settings();

    // The Bluetooth gateway: its address and location, and the search for gateways.
    auto *ble = new QWidget(this);
    auto *bleOuter = new QVBoxLayout(ble);
    bleOuter->setContentsMargins(0, 0, 0, 0);
    bleOuter->setSpacing(12);
    m_bleWithoutValidation = new CheckboxCommon(QString(), false, ble);
    m_bleWithoutValidation->setObjectName(QStringLiteral("bleWithoutValidationCheck"));
    bleOuter->addWidget(m_bleWithoutValidation, 0, Qt::AlignLeft);
    m_bleLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    m_bleLayout->setSpacing(16);
    auto *bleFields = new QVBoxLayout;
    bleFields->setSpacing(12);
    m_mac = new TextFieldCommon(QString(), settings.macAddress(), ble);
    m_mac->setObjectName(QStringLiteral("macAddressField"));
    // Read-only: the address and location change only through a gateway picked in the scan.
    m_mac->lineEdit()->setReadOnly(true);
    m_location = new TextFieldCommon(QString(), settings.bluetoothLocation(), ble);
    m_location->setObjectName(QStringLiteral("locationField"));
    m_location->lineEdit()->setReadOnly(true);
    bleFields->addWidget(m_mac);
    bleFields->addWidget(m_location);
    m_bleSearch = new ButtonFilledCommon(QString(), ble);
    m_bleSearch->setObjectName(QStringLiteral("gatewaySearchButton"));
    m_bleLayout->addLayout(bleFields, 3);
    m_bleLayout->addWidget(m_bleSearch, 1, Qt::AlignVCenter);
    bleOuter->addLayout(m_bleLayout);
    m_bleBox = new GroupBoxCommon(QString(), ble, this);
    connect(m_bleWithoutValidation, &CheckboxCommon::changed, vm, &SearchDeviceVm::setWithoutValidation);
    connect(m_bleSearch, &QPushButton::clicked, this, &SearchDevicePage::searchGateways);
    m_bleSlot->addWidget(m_bleBox);
    // Keyboard order: protocol, fields of the section, then the buttons.
    chainTabOrder({m_protocols, m_bleWithoutValidation, m_mac, m_location, m_bleSearch});
    m_bleBox->setTitle(QStringLiteral("Bluetooth Connection"));
    labelControl(m_bleWithoutValidation, QStringLiteral("Connection Without Validation"));
    labelControl(m_mac, QStringLiteral("Mac-Address"));
    m_mac->setHint(QStringLiteral("AA:BB:CC:DD:EE:FF"));
    labelControl(m_location, QStringLiteral("Location"));
    m_bleSearch->setText(QStringLiteral("Search"));
    m_bleSearch->setAccessibleName(QStringLiteral("Search gateways"));
}

void SearchDevicePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The page's own size changes also redo the layout, besides the window-width watch.
    applyWidth();
}

void SearchDevicePage::applyWidth()
{
    // Wide and narrow follow the window, as the drawer docked beside the page takes its room.
    const int windowWidth = appWindowWidth(this);
    const bool wide = isWideWidth(windowWidth);
    // Wide: the buttons one above the other left of the protocol choice; otherwise
    // side by side, centred in the footer.
    QWidget *host = wide ? m_sideButtons : m_footer;
    // Moved only when the host changes. setParent hides a widget, hence the show() afterwards.
    if (m_buttons->parentWidget() != host) {
        m_buttons->setParent(host);
        if (wide) {
            m_buttonsLayout->setDirection(QBoxLayout::TopToBottom);
            // Put at the top of the side column, above the status line.
            m_sideLayout->insertWidget(0, m_buttons);
        } else {
            m_buttonsLayout->setDirection(QBoxLayout::LeftToRight);
            // Clears the footer's items, its old stretches included, and centres the buttons
            // between two new stretches. Deleting layout items leaves their widgets alone.
            while (m_footerLayout->count())
                delete m_footerLayout->takeAt(0);
            m_footerLayout->addStretch(1);
            m_footerLayout->addWidget(m_buttons);
            m_footerLayout->addStretch(1);
        }
        m_buttons->show();
    }
    m_footer->setVisible(!wide);
    // The side column is as wide as its buttons, so the protocol frame never covers them.
    m_sideButtons->setFixedWidth(wide ? 180 : QWIDGETSIZE_MAX);
    m_sideButtons->setMinimumWidth(wide ? 180 : 0);
    m_sideButtons->updateGeometry();
    // 140 px on narrow windows, 180 otherwise; in the wide layout 180 always.
    const int buttonWidth = isNarrowWidth(windowWidth) ? 140 : 180;
    for (ButtonFilledCommon *button : {m_connect, m_disconnect}) {
        button->setMinimumWidth(wide ? 180 : buttonWidth);
        // Beside the protocol choice the two buttons carry the page's large text.
        QFont large;
        large.setPixelSize(20);
        // A default QFont gives the buttons the application's normal font again.
        button->setFont(wide ? large : QFont());
    }
    if (m_tcpBox) {
        m_tcpLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_tcpLayout->setAlignment(m_tcpSearch, wide ? Qt::AlignVCenter : Qt::AlignLeft);
    }
    if (m_bleBox) {
        m_bleLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_bleLayout->setAlignment(m_bleSearch, wide ? Qt::AlignVCenter : Qt::AlignLeft);
    }
    // The serial columns stay compact (at most 220 px each, 180 on narrow windows);
    // Linux port names such as /dev/ttyUSB0 need more room than COM3.
    if (m_rtuBox)
        m_rtuColumns->setMaximumWidth(isNarrowWidth(windowWidth) ? 2 * 180 + 16 : 2 * 220 + 16);
    m_endSpace->setVisible(wide);
}

void SearchDevicePage::refresh()
{
    SearchDeviceVm &vm = *m_vm;
    SettingsModel &settings = vm.settings();
    const InterfaceProtoEnum protocol = vm.protocol();
    // The chosen section is built first, so the visibility checks below already see it.
    buildSectionOf(protocol);
    if (m_tcpBox)
        m_tcpBox->setVisible(protocol == InterfaceProtoEnum::modbusTcp);
    if (m_rtuBox)
        m_rtuBox->setVisible(protocol == InterfaceProtoEnum::modbusRtu);
    if (m_bleBox)
        m_bleBox->setVisible(protocol == InterfaceProtoEnum::bluetooth);
    // Moves the radio choice only when it differs from the view model's protocol.
    if (m_protocols->currentIndex() != protocols.indexOf(protocol))
        m_protocols->choose(int(protocols.indexOf(protocol)));

    // While the procedure runs the state is neither: no green mark beside the spinner.
    const bool connected = vm.isConnected() && !vm.isBusy();
    m_connect->setEnabled(vm.canConnect());
    m_disconnect->setEnabled(connected);
    m_statusIcon->setConnected(connected);
    // While busy the text reads "Connecting..."; otherwise "Connected" or "Disconnected", both
    // looked up through L().
    m_statusText->setText(vm.isBusy() ? QStringLiteral("Connecting...") : connected ? L("Connected") : L("Disconnected"));

    if (m_tcpBox) {
        m_ip->setValueText(settings.ipAddress());
        m_port->setValueText(settings.port());
    }
    if (m_rtuBox)
        refreshRtu();
    if (m_bleBox) {
        m_bleWithoutValidation->setValue(vm.withoutValidation());
        m_mac->setValueText(settings.macAddress());
        m_location->setValueText(settings.bluetoothLocation());
    }
}

// The serial section: the ports listed, the chosen one and the line settings.
void SearchDevicePage::refreshRtu()
{
    SearchDeviceVm &vm = *m_vm;
    SettingsModel &settings = vm.settings();
    // With the adapter, unit id, baud rate and the right column are hidden; the adapter branch of
    // buildParams uses fixed line settings.
    m_serviceAdapter->setValue(vm.useServiceAdapter());
    m_rtuWithoutValidation->setValue(vm.withoutValidation());
    const bool ports = vm.comPortsAvailable();
    m_rtuColumns->setVisible(ports);
    m_noPorts->setVisible(!ports);
    m_unitId->setVisible(!vm.useServiceAdapter());
    m_baudRate->setVisible(!vm.useServiceAdapter());
    m_rtuRight->setVisible(!vm.useServiceAdapter());

    DropDownItems portItems;
    std::optional<DropDownItem> chosenPort;
    const QList<SearchDeviceVm::PortItem> items = vm.portItems();
    for (int i = 0; i < items.size(); ++i) {
        // A port the view model marks missing keeps its name with "(missing)" added; the item
        // value is its index in the list.
        const QString label = items[i].missing ? L("%1 (missing)").arg(items[i].name) : items[i].name;
        portItems.append(DropDownItem{label, i});
        if (items[i].name == settings.comPortName())
            chosenPort = portItems.last();
    }
    QStringList labels;
    for (const DropDownItem &item : portItems)
        labels << item.label;
    // The items are replaced only when the list of labels changes.
    if (labels != m_portLabels) {
        m_portLabels = labels;
        m_comPort->setItems(portItems);
    }
    // No initial item when the stored port name is not in the list.
    m_comPort->setInitialItem(chosenPort);
    // Marked dirty while the view model reports a missing port.
    m_comPort->setDirty(!vm.missingPort().isEmpty());
    m_unitId->setValueText(settings.unitId());
    // The stored baud rate is matched by its number as text, such as "19200".
    m_baudRate->setInitialItem(itemLabelled(*m_baudRate->items(), QString::number(int(settings.baudRate()))));
    m_stopBits->setInitialItem(itemLabelled(*m_stopBits->items(), serial_choices::stopBitsLabel(settings.stopBits())));
    m_parity->setInitialItem(itemLabelled(*m_parity->items(), serial_choices::parityLabel(settings.parity())));
    m_dataBits->setInitialItem(itemLabelled(*m_dataBits->items(), serial_choices::dataBitsLabel(settings.dataBits())));

}

void SearchDevicePage::openEthernetSearch()
{
    // Held through a QPointer, so a device picked after the view model is gone does nothing.
    QPointer<SearchDeviceVm> vm(m_vm);
    auto *view = new EthernetSearchView([vm](const Device &device) {
        if (vm)
            vm->selectEthernetDevice(device.addressText());
    });
    // The frame is open when open() first waits; the first search starts then.
    runDetached(SubPage::open(this, view, L("Search Devices")));
    view->start();
}

namespace {

// The gateway scan's pick goes through the connection procedure.
QCoro::Task<> selectScannedGateway(QPointer<SearchDeviceVm> vm, GateWay gateway)
{
    // Passes the gateway's address, location and name with the count of its advertised values;
    // nothing is done once the view model is gone.
    if (vm)
        co_await vm->selectGateway(gateway.macAddress, gateway.location, gateway.gatewayname,
                                   int(gateway.advValues.size()));
}

} // namespace

void SearchDevicePage::openGatewayScan()
{
    auto *view = new BleScanView(m_scope);
    QPointer<SearchDeviceVm> vm(m_vm);
    // The callback returns the coroutine, so the scan view can await the view model's handling of
    // the pick.
    view->setOnSelected([vm](GateWay gateway) { return selectScannedGateway(vm, std::move(gateway)); });
    // The view scans from its first showing; closing the frame stops and disposes it.
    runDetached(SubPage::open(this, view, L("Search Devices")));
}

QCoro::Task<> SearchDevicePage::connectClicked()
{
    // A working connection is closed by a new one: the user says so first.
    QPointer<SearchDevicePage> self(this);
    if (m_vm->isConnected()) {
        // Held through a QPointer because the dialog is a child of the page and can be deleted
        // while the coroutine waits.
        QPointer<AlertConfirmDialog> question = new AlertConfirmDialog(
            QString(), QStringLiteral("A sensor is connected. Connecting closes its connection first."),
            QStringLiteral("Connect"), QStringLiteral("Cancel"), this);
        question->setObjectName(QStringLiteral("reconnectQuestion"));
        question->open();
        const std::optional<int> answer = co_await DialogFinished(question);
        if (question)
            question->deleteLater();
        // Cancel, a closed dialog or a destroyed page ends the click without connecting.
        if (!self || answer != AlertConfirmDialog::Confirmed)
            co_return;
    }
    // Reached with no sensor connected, or after the user confirmed.
    m_vm->connectSensor();
}

void SearchDevicePage::searchGateways()
{
    // A connected sensor is let go first: the scan needs the gateway link.
    runDetached([](QPointer<SearchDevicePage> page) -> QCoro::Task<> {
        if (!page)
            co_return;
        CommunicationService &service = page->m_scope.communicationService();
        // After the isConnected await, the page is checked again before its view model is used.
        if (co_await service.isConnected() && page)
            page->m_vm->disconnectSensor();
        // The scan is requested even when no sensor was connected.
        if (page)
            emit page->gatewaySearchRequested();
    }(this));
}
