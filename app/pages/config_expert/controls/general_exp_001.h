#pragma once

#include "pages/config_interface/controls/control_base.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <memory>
#include <optional>

// The calibration-date control: the next calibration date, picked in a calendar or set to
// two years after the last calibration ("Default"), written with "✓".

class GeneralExpService001 {
public:
    virtual ~GeneralExpService001() = default;
    // The last and the next calibration date; none when the sensor gave no value, gave 0
    // (no date set) or does not define the parameter (never a stand-in date).
    virtual QCoro::Task<std::optional<QDateTime>> getCalDate() = 0;
    virtual QCoro::Task<std::optional<QDateTime>> getNextCalDate() = 0;
    // Raises when the date was not written.
    virtual QCoro::Task<> setNextCalDate(QDateTime date) = 0;
};

class GeneralExpVm001 : public ControlVm {
    Q_OBJECT
public:
    // 730 days of 86400 s, in absolute time.
    static constexpr qint64 defaultIntervalSeconds = 63072000;

    explicit GeneralExpVm001(std::shared_ptr<GeneralExpService001> service);

    QCoro::Task<> init();
    std::optional<QDateTime> dtNextCalibrationDate() const { return m_next; }
    std::optional<QDateTime> dtCalibrationDate() const { return m_last; }
    // Stores the date and always notifies.
    void setDtNextCalibrationDate(const QDateTime &date);
    bool isNextCalibrationDateDirty() const;
    // "Default" needs the last calibration date (an unknown one would default to 1972); "✓"
    // needs a next date shown, read or picked (it never writes a date the user did not see).
    bool canSetDefault() const { return m_last.has_value(); }
    bool canSave() const { return m_next.has_value(); }
    void setDefaultNextCalDate();
    QCoro::Task<> setNextCalibrationDate();

private:
    std::shared_ptr<GeneralExpService001> m_service;
    std::optional<QDateTime> m_next;
    std::optional<QDateTime> m_last;
    std::optional<QDateTime> m_baseline;
    bool m_read = false;
};

class GeneralExpView001 : public QWidget {
    Q_OBJECT
public:
    explicit GeneralExpView001(std::shared_ptr<GeneralExpService001> service, QWidget *parent = nullptr);
    GeneralExpVm001 *viewModel() const;

private:
    std::shared_ptr<GeneralExpService001> m_service;
    ViewModelBuilder<GeneralExpVm001> *m_binding;
};
