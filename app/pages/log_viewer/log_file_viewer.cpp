/*
 * Shows the log file list page and, over it, the text of one opened file. LogFileViewer stacks a
 * list page and at most one LogFileContentPage. Inside the list page a second stack switches
 * between a spinner, an empty note and the list, following the view model's loading state and
 * filtered files. Buttons, the filter field and the delegate call LogFileViewerVm or start
 * detached coroutines for opening, picking a date and deleting. The view model's loadingChanged,
 * listChanged and selectionChanged signals drive the refresh of the body, the date text and the
 * selection buttons, and the list is loaded the first time the page is shown.
 */
#include "pages/log_viewer/log_file_viewer.h"

#include "pages/log_viewer/log_file_list_model.h"
#include "pages/log_viewer/log_file_viewer_vm.h"
#include "pages/log_viewer/sub_page_bar.h"
#include "pages/support/support_icons.h"
#include "shared/icons.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_icons.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include <QAction>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Widths from 600 px up put the filter field and both buttons in one row; narrower widths use two
// rows.
constexpr int oneRowFromWidth = 600;

} // namespace

LogFileContentPage::LogFileContentPage(const QString &fileName, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("logFileContentPage"));
    m_bar = new SubPageBar(fileName, this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("logFileText"));
    m_text->setAccessibleName(fileName);
    m_text->setReadOnly(true);
    // Read-only text that can still be selected and copied with mouse or keyboard.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // No wrapping keeps each log line on one row, scrolled horizontally.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    m_text->setFont(mono);
    m_text->setFrameShape(QFrame::Box);
    m_text->setPlainText(text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    auto *box = new QVBoxLayout;
    box->setContentsMargins(16, 8, 16, 16);
    box->addWidget(m_text);
    layout->addLayout(box, 1);
    // The page does not close itself; the viewer's closeContent removes it.
    connect(m_bar, &SubPageBar::backRequested, this, &LogFileContentPage::closeRequested);
}

// m_vm is declared before m_model, so the list model is given an already built view model.
LogFileViewer::LogFileViewer(DesktopOpener &opener, QWidget *parent)
    : PageBase(parent), m_vm(new LogFileViewerVm(opener, this)), m_model(new LogFileListModel(m_vm, this)),
      m_delegate(new LogFileDelegate(this))
{
    setObjectName(QStringLiteral("logFileViewer"));
    m_pages = new QStackedWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    m_listPage = new QWidget(m_pages);
    m_bar = new SubPageBar(L("Log Files"), m_listPage);
    m_delete = m_bar->addAction(QStringLiteral("deleteLogFiles"), L("Delete"));
    m_share = m_bar->addAction(QStringLiteral("shareLogFiles"), L("Share"));
    m_selectAll = m_bar->addAction(QStringLiteral("selectAllLogFiles"), L("Select All"));

    // Body stack: spinner, empty label and list; showList picks one.
    m_body = new QStackedWidget(m_listPage);
    m_spinnerHolder = new QWidget(m_body);
    m_spinner = new BusySpinner(m_spinnerHolder);
    m_spinner->setAccessibleName(L("Loading"));
    auto *spinnerLayout = new QVBoxLayout(m_spinnerHolder);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_empty = new QLabel(L("No log files found."), m_body);
    m_empty->setObjectName(QStringLiteral("noLogFiles"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("logFileList"));
    m_list->setAccessibleName(L("Log files"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    // The check boxes, not the view's selection, record which files are picked.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_spinnerHolder);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    auto *layout = new QVBoxLayout(m_listPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    // buildFilterBar creates m_filter, m_date and m_clear, which the connections below need, and
    // parents them to m_listPage, so it must run after m_listPage exists.
    layout->addWidget(buildFilterBar());
    layout->addWidget(m_body, 1);
    m_pages->addWidget(m_listPage);

    connect(m_bar, &SubPageBar::backRequested, this, &LogFileViewer::closeRequested);
    // Deleting, picking a date and opening run as detached coroutines, so the slot returns while
    // dialogs or reads are pending.
    connect(m_delete, &QToolButton::clicked, this, [this] { runDetached(deleteSelected()); });
    connect(m_share, &QToolButton::clicked, m_vm, [this] { m_vm->shareSelected(); });
    connect(m_selectAll, &QToolButton::clicked, m_vm, &LogFileViewerVm::toggleSelectAll);
    connect(m_filter, &QLineEdit::textChanged, m_vm, &LogFileViewerVm::setNameFilter);
    connect(m_date, &QPushButton::clicked, this, [this] { runDetached(pickDate()); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_filter->clear();
        m_vm->clearFilters();
    });
    // Both a delegate click and the view's activation open the file through its PathRole path.
    connect(m_delegate, &LogFileDelegate::openRequested, this, [this](const QModelIndex &index) {
        runDetached(openFile(index.data(LogFileListModel::PathRole).toString()));
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        runDetached(openFile(index.data(LogFileListModel::PathRole).toString()));
    });
    connect(m_vm, &LogFileViewerVm::loadingChanged, this, &LogFileViewer::showList);
    // A new list may hold other files, so the selection buttons are refreshed as well as the body.
    connect(m_vm, &LogFileViewerVm::listChanged, this, [this] {
        showList();
        showSelection();
    });
    connect(m_vm, &LogFileViewerVm::selectionChanged, this, &LogFileViewer::showSelection);
    setViewModel(m_vm);

    // The icons are painted in palette colours, so they are rebuilt whenever the palette changes.
    icons::followPalette(this, [this] { applyIcons(); });
    applyIcons();
    showList();
    showSelection();
    // This first arrangement fills the filter rows, which stay empty until this call.
    arrangeFilterBar();
}

QWidget *LogFileViewer::buildFilterBar()
{
    m_filterBar = new QWidget(m_listPage);
    m_filterBar->setObjectName(QStringLiteral("logFilterBar"));
    m_filter = new QLineEdit(m_filterBar);
    m_filter->setObjectName(QStringLiteral("logFilter"));
    m_filter->setPlaceholderText(L("Filter logs"));
    m_filter->setAccessibleName(L("Filter logs"));
    m_filter->setClearButtonEnabled(false);
    m_filter->setMinimumHeight(36);
    m_date = new QPushButton(m_vm->dayFilterText(), m_filterBar);
    m_date->setObjectName(QStringLiteral("pickDate"));
    m_date->setAccessibleName(L("Pick Date"));
    m_clear = new QPushButton(L("Clear"), m_filterBar);
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    m_clear->setAccessibleName(L("Clear"));
    for (QPushButton *button : {m_date, m_clear})
        button->setMinimumHeight(36);

    auto *column = new QVBoxLayout(m_filterBar);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    m_filterTop = new QHBoxLayout;
    m_filterTop->setSpacing(8);
    m_filterBottom = new QHBoxLayout;
    m_filterBottom->setSpacing(8);
    column->addLayout(m_filterTop);
    column->addLayout(m_filterBottom);
    return m_filterBar;
}

void LogFileViewer::arrangeFilterBar()
{
    // Rebuilds only on the first call, when the top row is still empty, or when the width crosses
    // 600 px; a resize from 700 to 650 returns early.
    const bool oneRow = width() >= oneRowFromWidth;
    const bool first = m_filterTop->count() == 0;
    if (!first && oneRow == m_oneRow)
        return;
    m_oneRow = oneRow;
    for (QHBoxLayout *row : {m_filterTop, m_filterBottom}) {
        // Deleting a layout item leaves its widget alive; the same three widgets are added back
        // below.
        while (QLayoutItem *item = row->takeAt(0))
            delete item;
    }
    // Wide: field, date, clear in one row (buttons 150 wide). Narrow: the field above
    // a centred row of the two buttons (130 wide each).
    m_filterTop->addWidget(m_filter, 1);
    const int buttonWidth = oneRow ? 150 : 130;
    m_date->setFixedWidth(buttonWidth);
    m_clear->setFixedWidth(buttonWidth);
    if (oneRow) {
        m_filterTop->addWidget(m_date);
        m_filterTop->addWidget(m_clear);
    } else {
        // Stretches on both sides centre the two buttons.
        m_filterBottom->addStretch(1);
        m_filterBottom->addWidget(m_date);
        m_filterBottom->addWidget(m_clear);
        m_filterBottom->addStretch(1);
    }
}

void LogFileViewer::applyIcons()
{
    const QColor color = palette().color(QPalette::WindowText);
    m_delete->setIcon(support_icons::bin(color));
    m_share->setIcon(support_icons::share(color));
    // The select-all icon mirrors allSelected, which is why showSelection calls applyIcons.
    m_selectAll->setIcon(m_vm->allSelected() ? support_icons::deselect(color) : support_icons::selectAll(color));
    const QColor buttonColor = palette().color(QPalette::ButtonText);
    m_date->setIcon(commonIcon(CommonIcon::Calendar, buttonColor, 20));
    // Old actions are removed first, so repeated palette changes do not stack several search icons
    // in the field.
    const QList<QAction *> actions = m_filter->actions();
    for (QAction *action : actions)
        m_filter->removeAction(action);
    m_filter->addAction(support_icons::search(palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
}

void LogFileViewer::showList()
{
    // Loading takes precedence over an empty list, so the empty note never appears while a fetch
    // is running.
    if (m_vm->isLoading())
        m_body->setCurrentWidget(m_spinnerHolder);
    else if (m_vm->filteredFiles().isEmpty())
        m_body->setCurrentWidget(m_empty);
    else
        m_body->setCurrentWidget(m_list);
    // A day filter change reaches the view through listChanged, so the date button text is
    // refreshed here.
    m_date->setText(m_vm->dayFilterText());
}

void LogFileViewer::showSelection()
{
    const bool any = !m_vm->selection().isEmpty();
    // Delete and share appear only while at least one file is selected.
    m_delete->setVisible(any);
    m_share->setVisible(any);
    const QString toggle = m_vm->allSelected() ? L("Deselect All") : L("Select All");
    m_selectAll->setToolTip(toggle);
    m_selectAll->setAccessibleName(toggle);
    applyIcons();
}

void LogFileViewer::showEvent(QShowEvent *event)
{
    PageBase::showEvent(event);
    // Only the first show loads; later shows keep the list as it is.
    if (!m_loaded) {
        m_loaded = true;
        runDetached(load());
    }
}

void LogFileViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // width() already reports the new size during the event, so the one-row decision uses it.
    arrangeFilterBar();
}

QCoro::Task<> LogFileViewer::load()
{
    // Set here too, so a direct call before the page is shown keeps showEvent from loading a
    // second time.
    m_loaded = true;
    co_await m_vm->load();
}

LogFileContentPage *LogFileViewer::contentPage() const
{
    // Null while the list page is current.
    return qobject_cast<LogFileContentPage *>(m_pages->currentWidget());
}

void LogFileViewer::closeContent()
{
    LogFileContentPage *page = contentPage();
    if (!page)
        return;
    // The list page becomes current before the content page leaves the stack. The page is deleted
    // later because this slot runs from its own closeRequested signal.
    m_pages->setCurrentWidget(m_listPage);
    m_pages->removeWidget(page);
    page->deleteLater();
    m_list->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> LogFileViewer::openFile(QString path)
{
    // self tells whether the viewer still exists after the read completes.
    QPointer<LogFileViewer> self(this);
    QCoro::Task<std::optional<QString>> reading = m_vm->readFile(path);
    const std::optional<QString> text = co_await std::move(reading);
    // Nothing opens when the file could not be read or the viewer has gone.
    if (!self || !text || contentPage())
        co_return;
    // Because of the contentPage() check above, when two reads overlap the first to finish is
    // shown and the later one is dropped.
    auto *page = new LogFileContentPage(QFileInfo(path).fileName(), *text, m_pages);
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    connect(page, &LogFileContentPage::closeRequested, this, &LogFileViewer::closeContent);
    // Focus goes to the text, so keyboard scrolling and selection work at once.
    page->textView()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> LogFileViewer::pickDate()
{
    QPointer<LogFileViewer> self(this);
    const QDate today = QDate::currentDate();
    // The picker opens on the current day filter, or on today without one, and allows dates from 1
    // January 2000 to today.
    const QDate start = m_vm->dayFilter().value_or(today);
    auto *dialog = new DatePickerDialog(start, QDate(2000, 1, 1), today, this);
    dialog->setObjectName(QStringLiteral("logDatePicker"));
    dialog->open();
    // guard becomes null if the dialog is destroyed while it is awaited, for example together with
    // this viewer.
    QPointer<DatePickerDialog> guard(dialog);
    const std::optional<int> result = co_await DialogFinished(dialog);
    // The dialog stays until its date is read.
    const std::optional<QDate> picked =
        guard && result == QDialog::Accepted ? std::optional<QDate>(guard->selectedDate()) : std::nullopt;
    // The dialog is deleted later because it may still be finishing its own close.
    if (guard)
        guard->deleteLater();
    if (self && picked)
        m_vm->setDayFilter(*picked);
}

QCoro::Task<> LogFileViewer::deleteSelected()
{
    QPointer<LogFileViewer> self(this);
    QString kept;
    // kept receives the name of the file being written now, when that file is selected and shown.
    const QFileInfoList files = m_vm->deletableFiles(&kept);
    const QString keptNote =
        kept.isEmpty() ? QString() : L("\n\n%1 is being written now and is kept.").arg(kept);
    if (files.isEmpty()) {
        QCoro::Task<> shown =
            AlertInfo::show(this, L("No selected log file can be deleted.") + keptNote, L("Delete Log Files"));
        co_await std::move(shown);
        co_return;
    }
    // Selected files that are neither deletable nor the kept one are hidden by the filter; with 5
    // selected, 3 shown and one of those kept, files holds 2 and hidden is 5 - 2 - 1 = 2.
    const qsizetype hidden = m_vm->selection().size() - files.size() - (kept.isEmpty() ? 0 : 1);
    QString message = files.size() == 1 ? L("Delete the log file %1?").arg(files.first().fileName())
                                        : L("Delete %1 log files?").arg(files.size());
    if (hidden > 0)
        message += L("\n\n%1 selected files hidden by the filter are not deleted.").arg(hidden);
    message += keptNote;
    QCoro::Task<bool> asking = AlertConfirm::ask(this, L("Delete Log Files"), message, L("Delete"), L("Cancel"));
    const bool confirmed = co_await std::move(asking);
    // Nothing is deleted if the user cancels or the viewer went away during the question.
    if (!self || !confirmed)
        co_return;
    // deleteFiles works out the deletable files again and reports its own errors; its returned
    // counts are not used here.
    co_await m_vm->deleteFiles();
}


