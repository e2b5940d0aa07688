#pragma once

#include "pages/factory_forms/form_kit.h"

// A flow sensor's calibration data: the speed range and its type, the FCA value and the
// K-factor. The calibration type is a bit mask of the flags.
struct CalDataModel001 {
    double fMinSpeed = 0.0; // m/s
    double fMaxSpeed = 0.0; // m/s
    double fKFactor = 0.0;
    double fFCA = 0.0;
    bool bTypModified = false;
    bool bTypUserDefined = false;
    bool bTypStandard = false;
    bool bTypMax = false;
    bool bTypHighSpeed = false;
    bool bTypLowFlow = false;
    qint64 iCalType = 0;
};

class FacCalDataVm001 : public FormVm {
    Q_OBJECT
public:
    // The bits of iCalType; the range bits also identify the range types.
    enum CalTypeBit : qint64 { modified = 1, userDefined = 2, standard = 4, max = 8, highSpeed = 16, lowFlow = 32 };
    // The range types in list order, labelled.
    static DropDownItems rangeTypes();

    const CalDataModel001 &model() const { return m_model; }

    // Ticks "modified" (iCalType becomes 1).
    QCoro::Task<> init();

    void fMinSpeed(double v) { store(m_model.fMinSpeed, v); }
    void fMaxSpeed(double v) { store(m_model.fMaxSpeed, v); }
    void fKFactor(double v) { store(m_model.fKFactor, v); }
    void fFCA(double v) { store(m_model.fFCA, v); }
    void bTypModified(bool v) { setFlag(m_model.bTypModified, v, modified); }
    void bTypUserDefined(bool v) { setFlag(m_model.bTypUserDefined, v, userDefined); }
    void bTypStandard(bool v) { setFlag(m_model.bTypStandard, v, standard); }
    void bTypMax(bool v) { setFlag(m_model.bTypMax, v, max); }
    void bTypHighSpeed(bool v) { setFlag(m_model.bTypHighSpeed, v, highSpeed); }
    void bTypLowFlow(bool v) { setFlag(m_model.bTypLowFlow, v, lowFlow); }

    // The range bit of the first set range flag (Standard, Max, Highspeed, LowFlow); 0
    // while none is set, so the form does not claim a range the mask does not hold.
    qint64 iRangeType() const;
    // Sets exactly the range flag of `value` (4, 8, 16 or 32) and clears the other three.
    void setIRangeType(qint64 value);

    // "Set Min/Max Speed → Min: <min> Max: <max> CalType: <mask>"
    void setSpeed();
    // "Set FCA → <FCA>"
    void setFCA();
    // "Set KFactor → <K-factor>"
    void setKFactor();

private:
    void setFlag(bool &flag, bool value, qint64 bit);
    void applyFlag(bool value, qint64 bit);

    CalDataModel001 m_model;
};

// The speed range in a box (three columns from a window width of 701 px), the FCA and
// K-factor rows below.
class FacCalDataView001 : public FactoryForm<FacCalDataVm001> {
public:
    static constexpr int wideFrom = 701;
    explicit FacCalDataView001(QWidget *parent = nullptr);
};
