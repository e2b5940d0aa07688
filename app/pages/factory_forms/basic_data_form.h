#pragma once

#include "pages/factory_forms/form_kit.h"

// A sensor's production data: numbers, versions, dates, password, thread type. Also the
// record of the lock-state form, which uses only its three lock flags.
struct BasicDataModel001 {
    QString sProductionNumber;
    QString sSerial;
    QString sHwVersion;
    QDateTime dtProdDate = QDateTime::currentDateTime();
    QDateTime dtCalDate = dtProdDate;
    QString sPartNum;
    QString sVariant;
    qint64 iPartIndex = 0;
    qint64 iRT = 0;
    QString sOptionBoardHWV;
    QString sMACADR;
    QString sPassword;
    qint64 iCodeSignature = 0;
    QString sPCBSerial;
    double dShaftLength = 0.0; // mm
    qint64 iThreadTypeIdx = 0;
    QString sSerialNoOEM;
    bool xDiameterLock = false;
    bool xCounterLock = false;
    bool xRefConLock = false;
};

class FacBasicDataVm001 : public FormVm {
    Q_OBJECT
public:
    // "none", then the three threads with the inch sign.
    static const QStringList threadTypeLabels;

    const BasicDataModel001 &model() const { return m_model; }
    bool isLoaded() const { return m_loaded; }
    const DropDownItems &threadTypes() const { return m_threadTypesList; }

    QCoro::Task<> init();
    DropDownItems getThreadTypes() const;

    void sProductionNumber(const QString &v) { store(m_model.sProductionNumber, v); }
    void sSerial(const QString &v) { store(m_model.sSerial, v); }
    void sHwVersion(const QString &v) { store(m_model.sHwVersion, v); }
    void dtProdDate(const QDateTime &v) { store(m_model.dtProdDate, v); }
    void dtCalDate(const QDateTime &v) { store(m_model.dtCalDate, v); }
    void sPartNum(const QString &v) { store(m_model.sPartNum, v); }
    void sVariant(const QString &v) { store(m_model.sVariant, v); }
    void iPartIndex(qint64 v) { store(m_model.iPartIndex, v); }
    void iRT(qint64 v) { store(m_model.iRT, v); }
    void sOptionBoardHWV(const QString &v) { store(m_model.sOptionBoardHWV, v); }
    void sMACADR(const QString &v) { store(m_model.sMACADR, v); }
    void sPassword(const QString &v) { store(m_model.sPassword, v); }
    void sPCBSerial(const QString &v) { store(m_model.sPCBSerial, v); }
    void dShaftLength(double v) { store(m_model.dShaftLength, v); }
    void iThreadTypeIdx(qint64 v) { store(m_model.iThreadTypeIdx, v); }
    void sSerialNoOEM(const QString &v) { store(m_model.sSerialNoOEM, v); }

    // Each writes its line ("setSerial called -> <serial>") and notifies.
    void setProdNumber();
    void setSerial();
    void setHwVersion();
    void setProdDate();
    void setCalDate();
    void setPartNum();
    void setVariant();
    void setPartIndex();
    void setRunTime();
    void setOptionBoardHWV();
    void setMac();
    // Names the operation only: the password reaches no output.
    void setPassword();
    void setPCBSerial();
    void setShaftLength();
    void setThreadType();
    void setSerialOEM();

private:
    void say(const QString &line);

    BasicDataModel001 m_model;
    bool m_loaded = false;
    DropDownItems m_threadTypesList;
};

// Seventeen rows, each a field with its "Set", in three groups: three columns from a window
// width of 1001 px, two from 701 px, one below.
class FacBasicDataView001 : public FactoryForm<FacBasicDataVm001> {
public:
    static constexpr int twoColumnsFrom = 701;
    static constexpr int threeColumnsFrom = 1001;
    explicit FacBasicDataView001(QWidget *parent = nullptr);
};
