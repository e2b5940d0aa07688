/*
 * Shows one value tab as a scrollable column: a header with the status chip, an error row with
 * Retry, a grid of value tiles and a device-info list. The page takes its ValueTabVm over as a Qt
 * child and refreshes only the part that each of its signals concerns. The first reads, the
 * timeout question and device-info refreshes are put off to the event loop. The dialogs run as
 * detached coroutines that check whether the page is still visible or alive after each wait.
 */
#include "pages/actuals/value_tab_page.h"

#include "shared/texts.h"

#include "pages/actuals/status_chip.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "qr_widgets/qr_controls/device_basic_info.h"
#include "qr_widgets/qr_controls/device_info.h"
#include "qr_widgets/qr_controls/device_values_grid.h"
#include "qr_widgets/qr_controls/value_tile.h"
#include "sensor_config/config_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

ValueTabPage::ValueTabPage(std::unique_ptr<ValueTabVm> vm, QWidget *parent) : PageBase(parent), m_vm(vm.get())
{
    // The unique_ptr gives up ownership; from here on the vm is deleted with the page as its Qt
    // child.
    vm.release()->setParent(this);
    setViewModel(m_vm);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card around the tab shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *content = new QWidget(m_scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);

    m_statusChip = new StatusChip;
    // Without a loaded configuration the header's name is empty.
    const auto config = m_vm->catalogue().config();
    m_header = new DeviceBasicInfo(config ? config->name : QString(), {}, {}, m_statusChip, content);
    column->addWidget(m_header);

    // Shown only when the first reads failed: what went wrong and a way to try again.
    m_errorRow = new QWidget(content);
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 16, 0, 0);
    errorLine->setSpacing(12);
    m_error = new QLabel(m_errorRow);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLine->addWidget(m_error, 1);
    m_retry = new ButtonFilledCommon(QString(), m_errorRow);
    errorLine->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_errorRow->hide();
    column->addWidget(m_errorRow);

    column->addSpacing(30);
    m_grid = new DeviceValuesGrid({}, content);
    column->addWidget(m_grid);
    column->addSpacing(10);
    m_deviceInfo = new DeviceInfo({}, content);
    column->addWidget(m_deviceInfo);
    column->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget turns the background on; the card around the tab shows through.
    content->setAutoFillBackground(false);

    // Besides labelling Retry, the callback rebuilds the error line, whose sentence also comes
    // from L.
    bindTexts(this, [this] {
        m_retry->setText(L("Retry"));
        m_retry->setAccessibleName(L("Retry"));
        updateError();
    });

    ValueTabVm *model = m_vm;
    connect(model, &ValueTabVm::referenceTextChanged, this, &ValueTabPage::updateHeader);
    connect(model, &ValueTabVm::locationTextChanged, this, &ValueTabPage::updateHeader);
    connect(model, &ValueTabVm::statusChanged, this, &ValueTabPage::updateHeader);
    connect(model, &ValueTabVm::visibilityChanged, this, &ValueTabPage::rebuildGrid);
    connect(model, &ValueTabVm::firstShowFailed, this, &ValueTabPage::updateError);
    connect(model, &ValueTabVm::runningChanged, this, &ValueTabPage::updateError);
    connect(model, &ValueTabVm::connectPageRequested, this, &PageBase::connectPageRequested);
    connect(model, &ValueTabVm::timeoutRaised, this, [this] {
        // After the current frame, as the dialog must not open in the middle of a callback.
        QTimer::singleShot(0, this, [this] { runDetached(askTimeout()); });
    });
    connect(m_statusChip, &QAbstractButton::clicked, this, [this] { runDetached(openStatusDialog()); });
    connect(m_retry, &QAbstractButton::clicked, this, [this] { runDetached(m_vm->showFirstTime()); });
    // A change to any device info schedules a shared refresh rather than redrawing at once.
    for (const SensorInfoModelPtr &info : *m_vm->deviceInfos())
        connect(info.get(), &SensorInfoModel::changed, this, &ValueTabPage::scheduleDeviceInfo);

    rebuildGrid();
    updateHeader();
    updateDeviceInfo();
    // The first reads start once the page exists, from the event loop.
    QTimer::singleShot(0, this, [this] { runDetached(m_vm->showFirstTime()); });
}

void ValueTabPage::rebuildGrid()
{
    const SensorValueModelList shown = m_vm->visibleValues();
    // The grid is rebuilt only when the list of visible models changed or no longer has one cell
    // per model; otherwise the existing tiles stay.
    if (shown == m_shownModels && m_grid->cells().size() == shown.size())
        return;
    m_shownModels = shown;
    // Each rebuild makes a new tile for every shown model.
    m_grid->setItems<SensorValueModelPtr>(shown, [](QWidget *parent, const SensorValueModelPtr &model) -> QWidget * {
        return new ValueTile(model, parent);
    });
}

void ValueTabPage::updateHeader()
{
    m_header->setReferences(m_vm->referenceText());
    m_header->setSubtitle(m_vm->locationText());
    m_statusChip->setStatus(m_vm->status());
}

void ValueTabPage::scheduleDeviceInfo()
{
    // Many changed signals within one pass of the event loop lead to a single updateDeviceInfo on
    // the next pass.
    if (m_deviceInfoScheduled)
        return;
    m_deviceInfoScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_deviceInfoScheduled = false;
        updateDeviceInfo();
    });
}

void ValueTabPage::updateDeviceInfo()
{
    QList<DeviceInfoEntry> entries;
    for (const SensorInfoModelPtr &info : *m_vm->deviceInfos())
        entries << DeviceInfoEntry{info->name(), info->value()};
    m_deviceInfo->setEntries(entries);
}

void ValueTabPage::updateError()
{
    const QString error = m_vm->firstShowError();
    // An empty error hides the row, though the label's text is still set.
    m_errorRow->setVisible(!error.isEmpty());
    m_error->setText(L("Reading the sensor failed: %1").arg(error));
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, errorColor(this));
    m_error->setPalette(palette);
    // While the vm runs, Retry is disabled, so a press cannot start more first reads during the
    // current ones.
    m_retry->setEnabled(!m_vm->isRunning());
}

QCoro::Task<> ValueTabPage::askTimeout()
{
    // Tells whether the page was deleted while the question was open.
    QPointer<ValueTabPage> self(this);
    // A disposed vm or hidden page drops the timeout mark without asking.
    if (m_vm->isDisposed() || !isVisible()) {
        m_vm->dropTimeout();
        co_return;
    }
    // The question stays when the tab goes; its answer then only clears the mark.
    QCoro::Task<std::optional<bool>> asking = TimeoutQuestion::ask(this, &m_timeoutDialog);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self)
        co_return;
    // If the page was hidden meanwhile, or the dialog gave no answer, only the mark is cleared.
    if (!isVisible() || !answer) {
        m_vm->dropTimeout();
        co_return;
    }
    // Closing it otherwise (Escape) counts as "No": the values go on.
    co_await m_vm->answerTimeout(*answer);
}

QCoro::Task<> ValueTabPage::openStatusDialog()
{
    // Opens no dialog while one is already open or while the page is hidden.
    if (m_statusDialog || !isVisible())
        co_return;
    // The dialog is parented to the top-level window. It shows the status as it was when opened;
    // later updates do not reach it.
    QPointer<SensorStatusDialog> dialog = new SensorStatusDialog(m_vm->status(), window());
    m_statusDialog = dialog;
    dialog->open();
    co_await DialogFinished(dialog);
    // It is deleted once it has finished, unless it is already gone.
    if (dialog)
        dialog->deleteLater();
}
