/*
 * Holds and edits the sensor's next calibration date. The view model reads the next and the last
 * date from the service once. It keeps the read next date as the baseline for the dirty mark and
 * writes the shown date through the service, moving the baseline only after a write succeeds. The
 * body widget builds the calendar, "Default" and "✓", and copies the view model's state into them
 * in refresh. The outer view gives the binding a factory that makes the view model from its
 * service.
 */
#include "pages/config_expert/controls/general_exp_001.h"

#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/text_common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

GeneralExpVm001::GeneralExpVm001(std::shared_ptr<GeneralExpService001> service) : m_service(std::move(service)) {}

QCoro::Task<> GeneralExpVm001::init()
{
    // The guard tells after each await whether the view model still exists, and the local
    // shared_ptr copy keeps the service alive for the reads even if it does not.
    QPointer<GeneralExpVm001> self(this);
    auto service = m_service;
    auto nextRead = service->getNextCalDate();
    // The two reads run one after the other, and the disposal check waits until both are done, so
    // nothing is stored if the view model went away meanwhile.
    const std::optional<QDateTime> next = co_await std::move(nextRead);
    auto lastRead = service->getCalDate();
    const std::optional<QDateTime> last = co_await std::move(lastRead);
    if (!self || isDisposed())
        co_return;
    m_next = next;
    m_last = last;
    // The baseline is the read next date, so a fresh read shows no dirty mark; m_read is what
    // switches the dirty check on.
    m_baseline = next;
    m_read = true;
    notify();
}

void GeneralExpVm001::setDtNextCalibrationDate(const QDateTime &date)
{
    m_next = date;
    notify();
}

bool GeneralExpVm001::isNextCalibrationDateDirty() const
{
    // Nothing to compare with before the read; a date picked where none was read differs.
    return m_read && m_next != m_baseline;
}

void GeneralExpVm001::setDefaultNextCalDate()
{
    if (!canSetDefault())
        return;
    // The check above means m_last holds a date here. Example: a last date of 2020-01-01 00:00
    // plus 63072000 s gives 2021-12-31 00:00, because 2020 has 366 days.
    m_next = m_last->addSecs(defaultIntervalSeconds);
    notify();
}

QCoro::Task<> GeneralExpVm001::setNextCalibrationDate()
{
    QPointer<GeneralExpVm001> self(this);
    auto service = m_service;
    // Clearing first means a message from an earlier attempt never outlives a new one, whether the
    // new one is refused or fails.
    setSaveError({});
    if (!canSave()) {
        setSaveError(L("Nothing written: no next calibration date is shown. Pick one in the calendar."));
        co_return;
    }
    const QDateTime date = *m_next;
    // The date is copied before the await, so a later pick does not change what is written.
    // failureOf yields the write's error text, which is empty when it succeeded, as the check
    // below reads it.
    auto write = failureOf(service->setNextCalDate(date));
    const QString failure = co_await std::move(write);
    if (!self || isDisposed())
        co_return;
    if (!failure.isEmpty()) {
        // The baseline stays: the field keeps its mark.
        setSaveError(L("Saving failed: %1").arg(failure));
        co_return;
    }
    // On success the written date becomes the baseline, so the dirty mark clears while the shown
    // date equals it.
    m_baseline = date;
    notify();
}

namespace {

class GeneralExpBody : public QWidget {
public:
    explicit GeneralExpBody(GeneralExpVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("GeneralExpView001"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The picker starts empty and is filled by refresh, and its range runs from 2000 to 2100.
        // Each pick goes straight into the view model, which notifies.
        m_date = new DatePickerCommon(L("Next Calibration Date"), std::nullopt, QDate(2000, 1, 1), QDate(2100, 1, 1), this);
        m_date->setObjectName(QStringLiteral("nextCalibrationDate"));
        connect(m_date, &DatePickerCommon::changed, this, [this](const QDateTime &date) { m_vm.setDtNextCalibrationDate(date); });
        column->addWidget(m_date);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        m_default = new ButtonFilledCommon(L("Default"), this);
        m_default->setObjectName(QStringLiteral("defaultButton"));
        m_default->setAccessibleName(L("Default"));
        connect(m_default, &QPushButton::clicked, this, [this] { m_vm.setDefaultNextCalDate(); });
        m_set = new ButtonFilledCommon(QStringLiteral("✓"), this);
        m_set->setObjectName(QStringLiteral("setButton"));
        m_set->setAccessibleName(L("Save the next calibration date"));
        // The write runs detached, and its outcome comes back only through the view model's save
        // error and notify.
        connect(m_set, &QPushButton::clicked, this, [this] { runDetached(m_vm.setNextCalibrationDate()); });
        buttons->addWidget(m_default);
        buttons->addWidget(m_set);
        buttons->addStretch(1);
        column->addLayout(buttons);
        m_notRead = new QLabel(this);
        m_notRead->setObjectName(QStringLiteral("datesNotRead"));
        m_notRead->setWordWrap(true);
        m_notRead->setAlignment(Qt::AlignCenter);
        column->addWidget(m_notRead);
        m_error = makeSaveErrorLabel(this);
        column->addWidget(m_error);
        refresh();
    }

    // Rebuilds every visible state from the view model, so it can run any number of times. The
    // enabled state of the two buttons mirrors canSetDefault and canSave.
    void refresh()
    {
        m_date->setDate(m_vm.dtNextCalibrationDate());
        m_date->setDirty(m_vm.isNextCalibrationDateDirty());
        m_default->setEnabled(m_vm.canSetDefault());
        m_set->setEnabled(m_vm.canSave());
        QStringList notes;
        if (!m_vm.dtCalibrationDate())
            notes << L("The last calibration date could not be read, so \"Default\" is not available.");
        // Said until a date is picked: then "✓" can save it.
        if (!m_vm.dtNextCalibrationDate())
            notes << L("The next calibration date could not be read. Pick one in the calendar to save it.");
        m_notRead->setText(notes.join(QLatin1Char('\n')));
        m_notRead->setVisible(!notes.isEmpty());
        showSaveError(m_error, m_vm.saveError());
    }

private:
    GeneralExpVm001 &m_vm;
    DatePickerCommon *m_date;
    ButtonFilledCommon *m_default;
    ButtonFilledCommon *m_set;
    QLabel *m_notRead;
    QLabel *m_error;
};

} // namespace

GeneralExpView001::GeneralExpView001(std::shared_ptr<GeneralExpService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    // The factory captures this and builds the view model from m_service whenever the binding asks
    // for one.
    m_binding = bindControl<GeneralExpVm001, GeneralExpBody>(this, [this] { return std::make_shared<GeneralExpVm001>(m_service); });
}

GeneralExpVm001 *GeneralExpView001::viewModel() const
{
    return m_binding->viewModel();
}
