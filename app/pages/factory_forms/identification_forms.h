#pragma once

#include "pages/factory_forms/form_kit.h"

// The IO-Link identification texts and the attached pressure sensor's data.

// The eight IO-Link identification texts, empty when made.
struct IoLinkModel {
    QString sVendorId, sDeviceId, sVendorName, sVendorText, sProductName, sProductId, sProductText, sProductUri;
};

class FacIoLinkVm001 : public FormVm {
    Q_OBJECT
public:
    const IoLinkModel &model() const { return m_model; }

    void sVendorId(const QString &v) { store(m_model.sVendorId, v); }
    void sDeviceId(const QString &v) { store(m_model.sDeviceId, v); }
    void sVendorName(const QString &v) { store(m_model.sVendorName, v); }
    void sVendorText(const QString &v) { store(m_model.sVendorText, v); }
    void sProductName(const QString &v) { store(m_model.sProductName, v); }
    void sProductId(const QString &v) { store(m_model.sProductId, v); }
    void sProductText(const QString &v) { store(m_model.sProductText, v); }
    void sProductUri(const QString &v) { store(m_model.sProductUri, v); }

    void getIoLinkSettings();
    void setIoLinkSettings();
    void setDefaultIoLinkSettings();

private:
    IoLinkModel m_model;
};

// "Identification" and "Info" boxes and "Get", "Set", "Default": the boxes' fields side by
// side (two columns) from a window width of 651 px, one column below.
class FacIoLinkView001 : public FactoryForm<FacIoLinkVm001> {
public:
    static constexpr int wideFrom = 651;
    explicit FacIoLinkView001(QWidget *parent = nullptr);
};

// The attached pressure sensor as far as it is known: nothing is read, so the fixed texts
// of a sensor that is not connected.
struct ThirdPartySensorDataModel {
    QString sSerialNumber = QStringLiteral("not connected");
    double dMin = 0.0;
    double dMax = 0.0;
    QString sType;
};

class FacThirdPartySensorVm001 : public FormVm {
    Q_OBJECT
public:
    const ThirdPartySensorDataModel &model() const { return m_model; }

private:
    ThirdPartySensorDataModel m_model;
};

// "Pressure Sensor": "Serial", "Type", "Min", "Max", read-only; two columns from 651 px.
class FacThirdPartySensorView001 : public FactoryForm<FacThirdPartySensorVm001> {
public:
    static constexpr int wideFrom = 651;
    explicit FacThirdPartySensorView001(QWidget *parent = nullptr);
};
