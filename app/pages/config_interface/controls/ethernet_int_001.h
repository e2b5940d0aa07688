#pragma once

#include "pages/config_interface/controls/control_base.h"

#include <QCoro/QCoroTask>

#include <memory>

// The Ethernet control: address, gateway, mask, DNS server, host name and MAC address, the
// choice between an automatic and a manual address, validation while typing, "Get" and "✓"
// per value.

class EthernetIntModel001 : public ControlModel {
    Q_OBJECT
public:
    QString sIpAddress, sGateway, sSubnetMask, sDnsServer, sHostName, sMacAddress;

    void setIpAddress(const QString &v) { assign(sIpAddress, v); }
    void setGateway(const QString &v) { assign(sGateway, v); }
    void setSubnetMask(const QString &v) { assign(sSubnetMask, v); }
    void setDnsServer(const QString &v) { assign(sDnsServer, v); }
    void setHostName(const QString &v) { assign(sHostName, v); }
    void setMacAddress(const QString &v) { assign(sMacAddress, v); }
};

enum class EthernetSettingsEnum { automatic, manual };

class EthernetIntService001 {
public:
    enum class Value { ipAddress, gateway, subnetMask, dnsServer, hostName, macAddress };
    virtual ~EthernetIntService001() = default;
    virtual QCoro::Task<QString> get(Value value) = 0;
    // Writes one value (never the MAC address).
    virtual QCoro::Task<> set(Value value, QString text) = 0;
    // False when the values are not the sensor's (the placeholders of a service without
    // device access): the control says so.
    virtual bool readsSensor() const = 0;
};

class EthernetIntVm001 : public ControlVm {
    Q_OBJECT
public:
    using Value = EthernetIntService001::Value;

    explicit EthernetIntVm001(std::shared_ptr<EthernetIntService001> service) : m_service(std::move(service)) {}
    EthernetIntModel001 &model() { return m_model; }
    bool readsSensor() const { return m_service->readsSensor(); }

    QCoro::Task<> init() { return getAll(); }
    QCoro::Task<> getAll();
    QCoro::Task<> get(Value value);
    QCoro::Task<> set(Value value);

    EthernetSettingsEnum ethernetSett() const { return m_mode; }
    void setEthernetSett(EthernetSettingsEnum mode);
    bool isEditable() const { return m_mode == EthernetSettingsEnum::manual; }

    QString text(Value value) const;
    void setText(Value value, const QString &text);

    // The error text to show, or an empty text for a valid one.
    static QString validateIp(const QString &text);
    static QString validateHostName(const QString &text);
    static QString validateMac(const QString &text);

private:
    std::shared_ptr<EthernetIntService001> m_service;
    EthernetIntModel001 m_model;
    EthernetSettingsEnum m_mode = EthernetSettingsEnum::manual;
};

// Each value in one row with its buttons above 750 px of window width; otherwise the
// buttons centred under their value.
class EthernetIntView001 : public QWidget {
    Q_OBJECT
public:
    explicit EthernetIntView001(std::shared_ptr<EthernetIntService001> service, QWidget *parent = nullptr);
    EthernetIntVm001 *viewModel() const { return m_binding->viewModel(); }

private:
    std::shared_ptr<EthernetIntService001> m_service;
    ViewModelBuilder<EthernetIntVm001> *m_binding;
};
