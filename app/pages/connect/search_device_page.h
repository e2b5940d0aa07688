#pragma once

#include "shared/page_base.h"

#include "pages/connect/connect_ui.h"
#include "pages/connect/connection_procedure.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class AppScope;
class ButtonFilledCommon;
class CheckboxCommon;
class ConnectionStatusIcon;
class DropDownMenuCommon;
class GroupBoxCommon;
class QBoxLayout;
class QGridLayout;
class QLabel;
class RadioGroupCommon;
class SearchDeviceVm;
class SerialPortEnumerator;
class TextCommon;
class TextFieldCommon;

// The Connect page: the protocol choice ("Simulation", "Modbus TCP", "Modbus RTU",
// "Bluetooth"), the fields of the chosen link, Connect and Disconnect, and the
// link status. The state lives in SearchDeviceVm; the page binds widgets to it.
// A finished connect is announced with sensorConnected(); the main window moves to
// the Actuals page unless the connection was made without validation.
class SearchDevicePage : public PageBase {
    Q_OBJECT
public:
    SearchDevicePage(AppScope &scope, QWidget *parent = nullptr);
    // For tests and screenshots: another source of serial ports.
    SearchDevicePage(AppScope &scope, std::unique_ptr<SerialPortEnumerator> ports, QWidget *parent = nullptr);
    ~SearchDevicePage() override;

    SearchDeviceVm &viewModel() const { return *m_vm; }

    // The main window's connect action: runs the procedure with the current settings.
    QCoro::Task<ConnectOutcome> connectAction();

    // Wide above 600 px, narrow below 350 px.
    static bool isWideWidth(int width) { return width > 600; }
    static bool isNarrowWidth(int width) { return width < 350; }

    // The sub-pages: the Ethernet search and the gateway scan, each in the sub-page frame.
    void openEthernetSearch();
    void openGatewayScan();

signals:
    void sensorConnected(bool withoutValidation);
    // The Bluetooth "Search": the gateway scan page opens here and hands its pick
    // to SearchDeviceVm::selectGateway.
    void gatewaySearchRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Ui;

    void build();
    void buildSectionOf(InterfaceProtoEnum protocol);
    void buildTcp();
    void buildRtu();
    void buildBle();
    void refresh();
    void refreshRtu();
    void applyWidth();
    void searchGateways();
    // The Connect button: asks first when a sensor is connected, then connects.
    QCoro::Task<> connectClicked();

    AppScope &m_scope;
    std::unique_ptr<ConnectUi> m_ui;
    SearchDeviceVm *m_vm = nullptr;

    RadioGroupCommon *m_protocols = nullptr;
    GroupBoxCommon *m_protocolBox = nullptr;
    ButtonFilledCommon *m_connect = nullptr;
    ButtonFilledCommon *m_disconnect = nullptr;
    ConnectionStatusIcon *m_statusIcon = nullptr;
    TextCommon *m_statusText = nullptr;
    QWidget *m_sideButtons = nullptr;
    QWidget *m_footer = nullptr;
    QBoxLayout *m_sideLayout = nullptr;
    QBoxLayout *m_footerLayout = nullptr;
    QWidget *m_buttons = nullptr;
    QBoxLayout *m_buttonsLayout = nullptr;

    // The links' sections, made on first use (null until then), each in its place.
    QBoxLayout *m_tcpSlot = nullptr;
    QBoxLayout *m_rtuSlot = nullptr;
    QBoxLayout *m_bleSlot = nullptr;
    GroupBoxCommon *m_tcpBox = nullptr;
    QBoxLayout *m_tcpLayout = nullptr;
    TextFieldCommon *m_ip = nullptr;
    TextFieldCommon *m_port = nullptr;
    ButtonFilledCommon *m_tcpSearch = nullptr;

    GroupBoxCommon *m_rtuBox = nullptr;
    CheckboxCommon *m_serviceAdapter = nullptr;
    CheckboxCommon *m_rtuWithoutValidation = nullptr;
    QWidget *m_rtuColumns = nullptr;
    QWidget *m_rtuRight = nullptr;
    DropDownMenuCommon *m_comPort = nullptr;
    TextFieldCommon *m_unitId = nullptr;
    DropDownMenuCommon *m_baudRate = nullptr;
    DropDownMenuCommon *m_stopBits = nullptr;
    DropDownMenuCommon *m_parity = nullptr;
    DropDownMenuCommon *m_dataBits = nullptr;
    QLabel *m_noPorts = nullptr;
    QStringList m_portLabels;

    GroupBoxCommon *m_bleBox = nullptr;
    QBoxLayout *m_bleLayout = nullptr;
    CheckboxCommon *m_bleWithoutValidation = nullptr;
    TextFieldCommon *m_mac = nullptr;
    TextFieldCommon *m_location = nullptr;
    ButtonFilledCommon *m_bleSearch = nullptr;
    QWidget *m_endSpace = nullptr;
};
