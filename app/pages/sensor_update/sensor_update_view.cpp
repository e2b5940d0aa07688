/*
 * Builds the sensor update page and keeps it in step with its view model. The constructor places
 * four group boxes in a scroll area. It passes the file choice, Start and Stop to view-model
 * coroutines that run detached. It redraws through render on each changed signal and on each
 * language change. An event filter on the page and on its top-level window stacks the two info
 * boxes while the window is narrower than narrowBelow. confirmLeave asks before leaving only while
 * an update is running.
 */
#include "pages/sensor_update/sensor_update_view.h"

#include "pages/sensor_update/sensor_update_vm.h"
#include "shared/app_scope.h"
#include "shared/texts.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>

namespace {

// Gives the progress bar's result mark. init falls through to unknown, so the bar shows no verdict
// until an update has ended.
ProgressResultState resultOf(UpdateState state)
{
    switch (state) {
    case UpdateState::ok: return ProgressResultState::ok;
    case UpdateState::nok: return ProgressResultState::nok;
    case UpdateState::init: break;
    }
    return ProgressResultState::unknown;
}

// Absent and empty values both become a dash, so a line reads "Device: -" rather than ending
// blank.
QString orDash(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("-");
}

} // namespace

SensorUpdateView::SensorUpdateView(AppScope &scope, QWidget *parent)
    : SensorUpdateView(scope.sensorUpdateService(), parent)
{
}

SensorUpdateView::SensorUpdateView(SensorUpdateService001 &service, QWidget *parent)
    : PageBase(parent), m_vm(new SensorUpdateVm(service))
{
    setViewModel(m_vm);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The content scrolls in a frameless, resizable area, so every box stays reachable in a short
    // window.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *column = new QWidget;
    scroll->setWidget(column);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(20);

    // The control starts with the model's allowed extensions, and render sets them again on each
    // change.
    m_file = new OpenFileDialogCtrl(QString(), m_vm->model().allowedExtensions);
    connect(m_file, &OpenFileDialogCtrl::fileSelected, this,
            [this](const QString &path) { runDetached(m_vm->setFile(path)); });
    m_fileBox = new GroupBoxCommon(QString(), m_file, column);
    layout->addWidget(m_fileBox);

    m_sensorLines = new QLabel;
    m_sensorLines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sensorBox = new GroupBoxCommon(QString(), m_sensorLines, column);
    auto *firmware = new QWidget;
    auto *firmwareLayout = new QVBoxLayout(firmware);
    firmwareLayout->setContentsMargins(0, 0, 0, 0);
    m_firmwareLines = new QLabel(firmware);
    m_firmwareLines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    firmwareLayout->addWidget(m_firmwareLines);
    // This spinner takes the place of the firmware lines while the file header is read; render
    // always shows exactly one of the two.
    m_reading = new BusySpinner(firmware);
    m_reading->setFixedSize(24, 24);
    m_reading->hide();
    firmwareLayout->addWidget(m_reading);
    m_firmwareBox = new GroupBoxCommon(QString(), firmware, column);
    m_infoRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_infoRow->setSpacing(20);
    // Equal stretch factors make the two boxes share the space evenly, whether they stand in a row
    // or a column.
    m_infoRow->addWidget(m_sensorBox, 1);
    m_infoRow->addWidget(m_firmwareBox, 1);
    layout->addLayout(m_infoRow);

    auto *update = new QWidget;
    auto *updateLayout = new QVBoxLayout(update);
    updateLayout->setContentsMargins(0, 0, 0, 0);
    updateLayout->setSpacing(12);
    m_progress = new ProgressBarCommon(update);
    updateLayout->addWidget(m_progress);
    m_stopNote = new QLabel(update);
    m_stopNote->setWordWrap(true);
    m_stopNote->setAlignment(Qt::AlignCenter);
    updateLayout->addWidget(m_stopNote);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_start = new ButtonFilledCommon(QString(), update);
    m_start->setObjectName(QStringLiteral("startUpdateButton"));
    m_stop = new ButtonFilledCommon(QString(), update);
    m_stop->setObjectName(QStringLiteral("stopUpdateButton"));
    // Red with a white label; only these two roles are its own, the rest follows the theme.
    QPalette red = m_stop->palette();
    red.setColor(QPalette::Highlight, QColor(0xd3, 0x2f, 0x2f));
    red.setColor(QPalette::HighlightedText, Qt::white);
    m_stop->setPalette(red);
    buttons->addWidget(m_start);
    buttons->addSpacing(12);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    updateLayout->addLayout(buttons);
    m_updateBox = new GroupBoxCommon(QString(), update, column);
    layout->addWidget(m_updateBox);
    layout->addStretch(1);

    // The buttons do not disable themselves. render enables them from canStart and canStop once
    // the view model signals.
    connect(m_start, &QPushButton::clicked, this, [this] { runDetached(m_vm->startUpdate()); });
    connect(m_stop, &QPushButton::clicked, this, [this] { runDetached(m_vm->cancelUpdate()); });
    connect(m_vm, &SensorUpdateVm::changed, this, &SensorUpdateView::render);
    bindTexts(this, [this] { retranslate(); });
    // The page filters its own events to catch reparenting and showing, which are the moments its
    // top-level window can change.
    installEventFilter(this);
    // The first relayout and render make the widgets match the model before any signal arrives.
    relayout();
    render();
}

bool SensorUpdateView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The resize filter moves from the old top-level window to the current one, so only one window
    // is watched. When the page is its own window, it is not installed a second time.
    if (watched == this && (type == QEvent::ParentChange || type == QEvent::Show)) {
        QWidget *window = this->window();
        if (window != m_window) {
            if (m_window && m_window != this)
                m_window->removeEventFilter(this);
            m_window = window;
            if (window != this)
                window->installEventFilter(this);
        }
        relayout();
    } else if (watched == m_window && type == QEvent::Resize) {
        // For example, shrinking the window from 700 to 550 pixels wide stacks the info boxes.
        relayout();
    }
    // The filter only observes, so the base result lets each event still reach its target.
    return PageBase::eventFilter(watched, event);
}

void SensorUpdateView::relayout()
{
    // The top-level window's width decides, not the page's. With narrowBelow at 600, a width of
    // 599 stacks the boxes and 600 keeps them in a row.
    const bool narrow = window()->width() < narrowBelow;
    m_narrow = narrow;
    m_infoRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_file->setVertical(narrow);
}

void SensorUpdateView::retranslate()
{
    // Texts are set here rather than in the constructor, so a language change updates them. The
    // closing render rewrites the translated info lines.
    m_fileBox->setTitle(L("Firmware File"));
    m_sensorBox->setTitle(L("Sensor Info"));
    m_firmwareBox->setTitle(L("Firmware Info"));
    m_updateBox->setTitle(L("Update"));
    m_file->setButtonCaption(L("Open Update File"));
    m_file->button()->setAccessibleName(L("Open Update File"));
    m_start->setText(L("Start"));
    m_start->setAccessibleName(L("Start"));
    m_stop->setText(L("Stop"));
    m_stop->setAccessibleName(L("Stop"));
    render();
}

void SensorUpdateView::render()
{
    const SensorUpdateModel &model = m_vm->model();
    m_file->setAllowedExtensions(model.allowedExtensions);
    // Enabled states come from the view model's checks, not straight from model fields.
    m_file->setEnabledFlag(m_vm->canChooseFile());
    m_file->showPath(model.filePath);

    const std::optional<SensorInfo> &sensor = model.sensorInfo;
    // Without sensor info, both lines fall back to a dash.
    m_sensorLines->setText(L("Device: %1").arg(orDash(sensor ? std::optional(sensor->name) : std::nullopt))
                           + QLatin1Char('\n')
                           + L("SW-Version: %1").arg(orDash(sensor ? std::optional(sensor->swVersion) : std::nullopt)));
    m_reading->setVisible(model.isLoading);
    m_firmwareLines->setVisible(!model.isLoading);
    // During loading the firmware lines keep their old text but stay hidden.
    if (!model.isLoading) {
        const std::optional<FirmwareInfo> &file = model.firmwareInfo;
        m_firmwareLines->setText(
            L("Device: %1").arg(orDash(file ? std::optional(file->deviceTypeName) : std::nullopt)) + QLatin1Char('\n')
            + L("SW-Version: %1").arg(orDash(file ? std::optional(file->version) : std::nullopt)));
    }

    m_progress->setPercent(model.percent);
    m_progress->setStatusText(model.text);
    // The bar blinks from Start until the update task ends.
    m_progress->setBlinking(model.isUpdateStarted);
    m_progress->setResult(resultOf(model.updateState));
    m_start->setEnabled(m_vm->canStart());
    m_stop->setEnabled(m_vm->canStop());
    // The note shows only for a running update that cannot be cancelled. Started with canCancel
    // false shows it; not started hides it whatever canCancel holds.
    const bool cannotStop = model.isUpdateStarted && !model.canCancel;
    m_stopNote->setText(cannotStop ? L("This update cannot be stopped.") : QString());
    m_stopNote->setVisible(cannotStop);
}

QCoro::Task<bool> SensorUpdateView::confirmLeave()
{
    // With no update running, the page is left without asking.
    if (!m_vm->model().isUpdateStarted)
        co_return true;
    // If the page is destroyed while the dialog is awaited, the guard turns the answer into false.
    QPointer<SensorUpdateView> self(this);
    const auto asked = AlertConfirm::show(this, L("Update running"),
                                          L("A firmware update is running. It goes on when you leave this page, "
                                            "and the page shows it again when you come back. Leave the page?"),
                                          L("Leave"), L("Stay"));
    const std::optional<bool> leave = co_await asked;
    // Leaving needs a living page and the "Leave" choice. A dialog closed without an answer
    // (nullopt) counts as staying.
    co_return self && leave.value_or(false);
}
