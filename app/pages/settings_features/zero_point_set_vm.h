#pragma once

#include "pages/settings_features/polling_feature_vm.h"

#include "qr_widgets/common/drop_down_item.h"

#include <QColor>

#include <cmath>
#include <limits>
#include <optional>

// What "IdZerPnt" means, by the value of "IdZerPntSet".
enum class ZeroPointMode { zeroPoint = 0, lowFlowCutOff = 1 };

enum class ZPointCalibrStatusEnum { undef, notCalibrated, running, calibrated, error, reset, set };

// The zero point and low-flow cut-off of the Settings tab: polls the value ("IdZerPnt"),
// the flow unit and the status word every second and derives the calibration status;
// sets the value in either mode, starts the sensor's calibration (the value -1) and
// resets the zero point.
//
// A value is set only within the definition's limits (-1 is the calibration trigger, so
// it is never set as a value) and below the measuring range ("IdMaxFlowDisplay"); it is
// written in the sensor's flow unit. A status word that cannot be read is an unknown
// status, never "Calibrated"; a write the sensor refuses is shown.
//
// What could not be read is unknown, never a stand-in: a mode that could not be read
// stays unchosen until the user chooses one, a flow unit that could not be read is none,
// and "Set" writes nothing while either is unknown or the measuring range could not be
// read.
class ZeroPointSetVm : public PollingFeatureVm {
    Q_OBJECT
public:
    static constexpr qint64 unstableBit = 0x2000;
    static constexpr std::chrono::milliseconds settleTime{2000};

    explicit ZeroPointSetVm(CommunicationService &comserv, QObject *parent = nullptr);
    ~ZeroPointSetVm() override;

    // None until read, and when it could not be read (until the user chooses one).
    std::optional<ZeroPointMode> mode() const { return m_mode; }
    void setMode(ZeroPointMode mode);
    ZPointCalibrStatusEnum calibrationStatus() const { return m_status; }
    // The status text (English in both languages) and its colour.
    static QString statusText(ZPointCalibrStatusEnum status);
    static QColor statusColor(ZPointCalibrStatusEnum status);
    QString sCalibrationStatus() const { return statusText(m_status); }
    double zeroPoint() const { return m_zeroPoint; }
    const DropDownItems &flowUnits() const { return m_flowUnits; }
    std::optional<DropDownItem> zeroPointUnit() const { return m_unit; }
    // A poll has ended since the start: from then on a missing unit is one that could not
    // be read.
    bool hasPolled() const { return m_polled; }
    // The information the last "Set" gave instead of writing ("Max Val = ..."); empty if none.
    QString maxValueNotice() const { return m_notice; }
    // Shows the "Max Val = ..." information (title, text) and completes when it was closed;
    // "Set" waits for it. Without one the information goes out through failed().
    using NoticeHandler = std::function<QCoro::Task<>(QString title, QString text)>;
    void setNoticeHandler(NoticeHandler handler) { m_noticeHandler = std::move(handler); }

    QCoro::Task<> init();
    // Sets `value` (in the sensor's flow unit) in the current mode.
    QCoro::Task<> setZeroPoint(double value);
    QCoro::Task<> calibrateZeroPoint();
    QCoro::Task<> resetZeroPoint();

    // The status a poll derives from the status word and the zero point.
    static ZPointCalibrStatusEnum deriveStatus(std::optional<qint64> statusWord, double zeroPoint,
                                               ZPointCalibrStatusEnum before);

protected:
    void onStart() override;
    QCoro::Task<> poll(SensorInterfacePtr iface) override;

private:
    // Writes the mode index and the value; false (with the message set) when refused.
    QCoro::Task<bool> writeModeAndValue(SensorInterfacePtr iface, qint64 mode, double value);

    std::optional<ZeroPointMode> m_mode;
    ZPointCalibrStatusEnum m_status = ZPointCalibrStatusEnum::undef;
    double m_zeroPoint = std::numeric_limits<double>::quiet_NaN();
    DropDownItems m_flowUnits;
    std::optional<DropDownItem> m_unit;
    bool m_polled = false;
    QString m_notice;
    NoticeHandler m_noticeHandler;
};
