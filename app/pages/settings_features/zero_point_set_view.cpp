/*
 * Builds the zero point widgets, connects them to ZeroPointSetVm, and redraws all of them from the
 * view model in refresh(). A value the user types is kept in m_edited and shown instead of the
 * polled one until an operation ends. Each button goes through run(), which hands the edited value
 * (or the polled one) to the view model as a detached task and, if the view still exists, drops
 * the edit afterwards. While a calibration runs, a looping animation drives an opacity effect that
 * makes the status blink.
 */
#include "pages/settings_features/zero_point_set_view.h"

#include "pages/settings_features/feature_layout.h"
#include "pages/settings_features/zero_point_set_vm.h"
#include "shared/app_scope.h"
#include "shared/texts.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Passed to run() as an int; any value other than setValue or calibrate runs the reset.
enum Operation { setValue, calibrate, reset };

// Three decimals for the field, for example 0.5 shows as "0.500"; a zero point not yet read is NaN
// and shows as "NaN".
QString fixed3(double value)
{
    return std::isnan(value) ? QStringLiteral("NaN") : QString::number(value, 'f', 3);
}

// The information dialog of "Set", awaited by the operation.
QCoro::Task<> showNotice(QPointer<QWidget> context, QString title, QString text)
{
    // If the view was destroyed before the notice could be shown, nothing is shown and the waiting
    // write ends at once.
    if (!context)
        co_return;
    co_await AlertInfo::show(context, text, title);
}

} // namespace

ZeroPointSetView::ZeroPointSetView(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_vm(new ZeroPointSetVm(scope.communicationService(), this))
{
    setObjectName(QStringLiteral("ZeroPointSetView"));
    setViewModel(m_vm);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // No mode is chosen until the sensor's is read (or the user chooses one).
    m_mode = new RadioGroupCommon({QStringLiteral("Zero Point"), QStringLiteral("Low Flow Cut Off")}, -1, this);
    column->addWidget(m_mode);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("zeroPointStatus"));
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_statusOpacity = new QGraphicsOpacityEffect(m_status);
    m_status->setGraphicsEffect(m_statusOpacity);
    column->addWidget(m_status);
    // Fades out and in again within two blinks while a calibration runs.
    m_blink = new QVariantAnimation(this);
    // Keyframes: opacity 1 at the start, 0 halfway and 1 at the end, over 2 × 1000 ms. A loop
    // count of -1 repeats this until refresh() calls stop().
    m_blink->setDuration(2 * blinkMs);
    m_blink->setKeyValueAt(0, 1.0);
    m_blink->setKeyValueAt(0.5, 0.0);
    m_blink->setKeyValueAt(1, 1.0);
    m_blink->setLoopCount(-1);
    // Only the effect's opacity changes; the label's text and colour stay as refresh() set them.
    connect(m_blink, &QVariantAnimation::valueChanged, m_statusOpacity,
            [this](const QVariant &opacity) { m_statusOpacity->setOpacity(opacity.toDouble()); });

    // The value field has no caption; screen readers name it by its own name.
    m_value = new TextFieldNumWithUnit2AndButtonCommon({}, {}, QStringLiteral("Set"), this);
    m_value->button()->setAccessibleName(QStringLiteral("Set zero point"));
    column->addWidget(m_value);

    m_zeroPointButtons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_zeroPointButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_calibrate = new ButtonFilledCommon(QStringLiteral("Calibrate"), m_zeroPointButtons);
    m_reset = new ButtonFilledCommon(QStringLiteral("Reset"), m_zeroPointButtons);
    m_calibrate->setAccessibleName(QStringLiteral("Calibrate"));
    m_reset->setAccessibleName(QStringLiteral("Reset"));
    buttons->addWidget(m_calibrate);
    buttons->addWidget(m_reset);
    column->addWidget(m_zeroPointButtons);
    m_message = makeFeatureMessage(this);
    column->addWidget(m_message);

    // Index 1 means low flow cut-off and any other index means zero point, which matches the enum
    // values 0 and 1.
    connect(m_mode, &RadioGroupCommon::changed, m_vm,
            [this](int index) { m_vm->setMode(index == 1 ? ZeroPointMode::lowFlowCutOff : ZeroPointMode::zeroPoint); });
    // An edit marks the field dirty and keeps it from being overwritten by the next poll.
    connect(m_value->field(), &NumberFieldBase::numberChanged, this, [this](double value) {
        m_edited = value;
        refresh();
    });
    connect(m_value, &FieldButtonRow::buttonPressed, this, [this] { run(setValue); });
    connect(m_calibrate, &QPushButton::clicked, this, [this] { run(calibrate); });
    connect(m_reset, &QPushButton::clicked, this, [this] { run(reset); });
    connect(m_vm, &ZeroPointSetVm::changed, this, &ZeroPointSetView::refresh);
    // The view model holds this handler, so it keeps only a QPointer; once the view is gone,
    // showNotice returns without showing anything.
    m_vm->setNoticeHandler([self = QPointer<QWidget>(this)](QString title, QString text) {
        return showNotice(self, std::move(title), std::move(text));
    });
    // refresh() builds the L() texts, so bindTexts runs it again whenever the texts are rebound.
    bindTexts(this, [this] { refresh(); });
}

void ZeroPointSetView::run(int operation)
{
    setFocus();
    // A NaN zero point (not read yet) goes through as is, and setZeroPoint refuses it with a
    // message.
    const double value = m_edited.value_or(m_vm->zeroPoint());
    QPointer<ZeroPointSetView> self(this);
    // The coroutine gets everything as parameters rather than captures: parameters live in the
    // coroutine frame, while captures would die with the temporary lambda once run() returns.
    runDetached([](QPointer<ZeroPointSetView> view, ZeroPointSetVm *vm, int operation, double value) -> QCoro::Task<> {
        if (operation == setValue)
            co_await vm->setZeroPoint(value);
        else if (operation == calibrate)
            co_await vm->calibrateZeroPoint();
        else
            co_await vm->resetZeroPoint();
        // The view may close while the operation awaits; the QPointer is null then, and nothing is
        // touched.
        if (view) {
            view->m_edited.reset();
            view->refresh();
        }
    }(self, m_vm, operation, value));
}

void ZeroPointSetView::refresh()
{
    const std::optional<ZeroPointMode> mode = m_vm->mode();
    const bool zeroPointMode = mode == ZeroPointMode::zeroPoint;
    const ZPointCalibrStatusEnum status = m_vm->calibrationStatus();
    const bool running = status == ZPointCalibrStatusEnum::running;
    // The group is chosen only when it differs from the read mode, so each poll's refresh does not
    // choose it again. While the mode is unknown, the group stays unchosen.
    if (mode && m_mode->currentIndex() != int(*mode))
        m_mode->choose(int(*mode));
    // An unknown mode is not equal to zeroPoint, so the status label and the Calibrate and Reset
    // buttons stay hidden until a mode is known.
    m_status->setVisible(zeroPointMode);
    m_status->setText(m_vm->sCalibrationStatus());
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(ZeroPointSetVm::statusColor(status).name()));
    // The animation starts only when it is not already running, so a refresh during the
    // calibration does not restart the blink. Stopping it restores full opacity, which the
    // animation may have left partly faded.
    if (running && m_blink->state() != QAbstractAnimation::Running) {
        m_blink->start();
    } else if (!running) {
        m_blink->stop();
        m_statusOpacity->setOpacity(1.0);
    }
    // Only the sensor's flow unit: the value is written in it.
    DropDownItems units;
    // With no unit read, the list is empty and the selected unit is none.
    if (const std::optional<DropDownItem> unit = m_vm->zeroPointUnit())
        units << *unit;
    m_value->field()->setUnits(units);
    m_value->field()->setSelectedUnit(m_vm->zeroPointUnit());
    // The polled value is shown only while there is no edit of the user's.
    if (!m_edited)
        m_value->field()->setValueText(fixed3(m_vm->zeroPoint()));
    m_value->field()->setDirty(m_edited.has_value());
    // Named after the mode, set after the field's look (which names the editor by its caption).
    m_value->field()->lineEdit()->setAccessibleName(
        mode == ZeroPointMode::lowFlowCutOff ? QStringLiteral("Low Flow Cut Off") : QStringLiteral("Zero Point"));
    // "Set" and "Reset" are disabled while a calibration runs; "Calibrate" stays enabled.
    m_value->setButtonEnabled(!running);
    m_zeroPointButtons->setVisible(zeroPointMode);
    m_reset->setEnabled(!running);
    QString message = m_vm->message();
    // The unit note is added only after a poll has ended. It is skipped when the view model's
    // message already contains it, so it is never shown twice.
    if (m_vm->hasPolled() && !m_vm->zeroPointUnit()) {
        const QString unitNote = L("The flow unit could not be read.");
        if (!message.contains(unitNote, Qt::CaseInsensitive))
            message = message.isEmpty() ? unitNote : message + QLatin1Char('\n') + unitNote;
    }
    // The waiting note appears only when there is nothing else to say.
    if (message.isEmpty() && m_vm->isWaitingForPoll())
        message = L("Waiting for the running read to end...");
    showFeatureMessage(m_message, message);
    // Only the waiting note is shown without the error colour; any message from the view model is
    // shown in it.
    m_message->setStyleSheet(m_vm->isWaitingForPoll() && m_vm->message().isEmpty() ? QString()
                                                                                    : QStringLiteral("color: #d32f2f;"));
}
