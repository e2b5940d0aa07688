/*
 * Shows a view model's History.log entries in a Logger view and its data-log chart in a Chart
 * view, switched by a bottom tab bar. The constructor gives the view model a hook that opens the
 * decoded-log dialog, builds the widgets once and then calls sync on each stateChanged from the
 * view model. sync copies the view model's state into the widgets: top buttons, status line and
 * transfer panel, then syncLogger and syncChart, which each pick a page of their stacked widget by
 * index. Buttons start view-model coroutines through runDetached, and their results come back only
 * through stateChanged, so no handler updates widgets directly.
 */
#include "pages/history/history_page.h"

#include "pages/history/history_chart_settings_page.h"
#include "pages/history/history_chart_view.h"
#include "pages/history/history_dialogs.h"
#include "shared/app_scope.h"
#include "shared/bottom_navigation.h"
#include "shared/icons.h"

#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_icons.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/outlined_field.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Wrapping, centred and mouse-selectable, so a long error message fits the page and can be copied.
QLabel *centredLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Sets a pixel size rather than a point size, so the text keeps the same height in pixels; 12
// unless given.
void setSmall(QLabel *label, int pixelSize = 12)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
}

// Sets both WindowText and Text, so one call colours a QLabel, which paints with WindowText, as
// well as widgets that paint with Text.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The chart row and the empty chart page each get their own pair of these, so two buttons share
// each object name; StrongFocus lets the keyboard reach the auto-raised buttons.
QToolButton *arrowButton(bool forward, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(parent->style()->standardIcon(forward ? QStyle::SP_ArrowForward : QStyle::SP_ArrowBack));
    const QString name = forward ? QStringLiteral("Next log file") : QStringLiteral("Previous log file");
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setObjectName(forward ? QStringLiteral("nextLogButton") : QStringLiteral("previousLogButton"));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A centred column: the widgets in the middle of the area.
QWidget *centredColumn(const QList<QWidget *> &widgets, QWidget *parent)
{
    // Each widget is reparented into the new page, so callers may create them with a null parent;
    // the stretches above and below centre the column vertically.
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    for (QWidget *widget : widgets) {
        widget->setParent(page);
        // Texts take the whole width (they wrap, centred); controls keep their size.
        layout->addWidget(widget, 0, qobject_cast<QLabel *>(widget) ? Qt::Alignment() : Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return page;
}

QWidget *spinnerPage(QWidget *parent)
{
    // Used as page 0 of both stacked widgets, matching the spinner value in syncLogger and
    // syncChart.
    return centredColumn({new BusySpinner}, parent);
}

// The bottom bar's icons: a document, and a line chart.
QIcon documentIcon(const QColor &color)
{
    // Redrawn in the given colour by updateIcons whenever the palette changes, so the icon follows
    // light and dark themes.
    return icons::drawn([color](QPainter &p) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        p.drawLine(QPointF(8, 9), QPointF(16, 9));
        p.drawLine(QPointF(8, 13), QPointF(16, 13));
        p.drawLine(QPointF(8, 17), QPointF(13, 17));
    });
}

QIcon lineChartIcon(const QColor &color)
{
    return icons::drawn([color](QPainter &p) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(13, 14), QPointF(21, 6)}));
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
    });
}

} // namespace

// Builds the services from the scope's communication service and gateway client and delegates to
// the constructor below.
HistoryPage::HistoryPage(AppScope &scope, QWidget *parent)
    : HistoryPage(HistoryServices::of(scope.communicationService(), scope.gatewayClient()), parent)
{
}

HistoryPage::HistoryPage(HistoryServices services, QWidget *parent)
    : PageBase(parent), m_vm(new HistoryPageVm(std::move(services)))
{
    setObjectName(QStringLiteral("HistoryPage"));
    setAccessibleName(QStringLiteral("History"));
    setViewModel(m_vm);
    // The hook is a coroutine the view model runs later; the QPointer lets it skip the dialog once
    // the page has been deleted.
    QPointer<HistoryPage> self(this);
    m_vm->setDecodedDialog([self](LoadedDataLog log) -> QCoro::Task<> {
        if (self)
            co_await DecodedLogDialog::showAbove(self, std::move(log));
    });
    // Widgets must exist before the first sync; the final sync shows the state the view model
    // already has.
    build();
    connect(m_vm, &HistoryPageVm::stateChanged, this, &HistoryPage::sync);
    sync();
}

void HistoryPage::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 0);
    outer->setSpacing(6);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_loadHistory = new ButtonFilledCommon(QStringLiteral("Load History.log"), this);
    m_loadHistory->setObjectName(QStringLiteral("loadHistoryButton"));
    m_loadHistory->setLeadingIcon(CommonIcon::ArrowCircleDown);
    m_chartSettings = new QToolButton(this);
    m_chartSettings->setObjectName(QStringLiteral("chartSettingsButton"));
    m_chartSettings->setAutoRaise(true);
    m_chartSettings->setIconSize(QSize(24, 24));
    m_chartSettings->setToolTip(QStringLiteral("Chart settings"));
    m_chartSettings->setAccessibleName(QStringLiteral("Chart settings"));
    m_chartSettings->setFocusPolicy(Qt::StrongFocus);
    m_reload = new ButtonFilledCommon(QStringLiteral("Reload Log"), this);
    m_reload->setObjectName(QStringLiteral("reloadLogButton"));
    m_reload->setLeadingIcon(CommonIcon::Restore);
    buttons->addWidget(m_loadHistory);
    buttons->addWidget(m_chartSettings);
    buttons->addWidget(m_reload);
    outer->addLayout(buttons);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSmall(m_status);
    outer->addWidget(m_status);

    // autoFillBackground is needed for the tinted Window colour set in updateIcons to be painted
    // behind the panel.
    m_transfer = new QFrame(this);
    m_transfer->setObjectName(QStringLiteral("transferPanel"));
    m_transfer->setAutoFillBackground(true);
    auto *transfer = new QVBoxLayout(m_transfer);
    transfer->setContentsMargins(8, 6, 8, 6);
    m_transferTitle = new QLabel(m_transfer);
    m_transferBar = new LinearProgressBar(m_transfer);
    m_transferLine = new QLabel(m_transfer);
    setSmall(m_transferLine);
    transfer->addWidget(m_transferTitle);
    transfer->addWidget(m_transferBar);
    transfer->addWidget(m_transferLine);
    outer->addWidget(m_transfer);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setObjectName(QStringLiteral("historyContent"));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    m_views = new QStackedWidget(frame);
    // Page order matters: the Logger view is index 0 and the Chart view index 1, the same as the
    // tabs and as the values of m_vm->view(), which sync uses directly as an index.
    m_views->addWidget(buildLoggerView());
    m_views->addWidget(buildChartView());
    frameLayout->addWidget(m_views);
    outer->addWidget(frame, 1);

    m_navigation = makeBottomNavigationBar(this);
    m_navigation->addTab(QStringLiteral("Logger"));
    m_navigation->addTab(QStringLiteral("Chart"));
    m_navigation->setAccessibleName(QStringLiteral("History view"));
    outer->addWidget(m_navigation);

    // Every colour here comes from the palette, so the same lambda serves for the first build and
    // for palette changes. The transfer panel gets the primary colour at 12% opacity, e.g. a
    // full-strength primary becomes a faint wash behind the progress bar.
    auto updateIcons = [this] {
        const QColor color = palette().color(QPalette::WindowText);
        m_navigation->setTabIcon(0, documentIcon(color));
        m_navigation->setTabIcon(1, lineChartIcon(color));
        m_chartSettings->setIcon(icons::appBar(AppBarIcon::chartSettings, color));
        QPalette panel = m_transfer->palette();
        QColor tint = primaryColor(this);
        tint.setAlphaF(0.12);
        panel.setColor(QPalette::Window, tint);
        m_transfer->setPalette(panel);
        setTextColor(m_chartError, errorColor(this));
        setTextColor(m_emptyError, errorColor(this));
        sync();
    };
    icons::followPalette(this, updateIcons);

    // A tab click only tells the view model; the shown view changes when its stateChanged reaches
    // sync.
    connect(m_navigation, &QTabBar::currentChanged, m_vm, &HistoryPageVm::onViewIndexChanged);
    // Both Load History.log buttons (top bar and the chart's no-history page) run the same load,
    // as do Reload Log and Load Selected Log below.
    connect(m_loadHistory, &QPushButton::clicked, this, [this] { runDetached(m_vm->loadHistory()); });
    connect(m_chartLoadHistory, &QPushButton::clicked, this, [this] { runDetached(m_vm->loadHistory()); });
    connect(m_reload, &QPushButton::clicked, this, [this] { runDetached(m_vm->loadCurrentChartFile()); });
    connect(m_loadSelected, &QPushButton::clicked, this, [this] { runDetached(m_vm->loadCurrentChartFile()); });
    connect(m_chartSettings, &QToolButton::clicked, this, [this] { runDetached(openChartSettings()); });
    // Both arrow pairs step through the same view-model calls; syncChart enables them together.
    for (QToolButton *button : {m_previous, m_emptyPrevious})
        connect(button, &QToolButton::clicked, this, [this] { runDetached(m_vm->showPreviousChartFile()); });
    for (QToolButton *button : {m_next, m_emptyNext})
        connect(button, &QToolButton::clicked, this, [this] { runDetached(m_vm->showNextChartFile()); });
    // Also runs sync, which now finds all widgets built.
    updateIcons();
}

QWidget *HistoryPage::buildLoggerView()
{
    // Page order must match the enum in syncLogger: spinner, message, list, raw.
    m_loggerStack = new QStackedWidget;
    m_loggerStack->setObjectName(QStringLiteral("loggerView"));
    m_loggerStack->addWidget(spinnerPage(m_loggerStack));
    m_loggerMessage = centredLabel(m_loggerStack);
    m_loggerMessage->setObjectName(QStringLiteral("loggerMessage"));
    m_loggerStack->addWidget(m_loggerMessage);

    m_entryScroll = new QScrollArea(m_loggerStack);
    // A resizable widget with no horizontal scroll bar makes the entry cards take the viewport
    // width instead of growing sideways.
    m_entryScroll->setWidgetResizable(true);
    m_entryScroll->setFrameShape(QFrame::NoFrame);
    m_entryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(m_entryScroll);
    // Holds the heading at index 0 and a stretch as the last item; rebuildEntries keeps both and
    // inserts the entry rows between them.
    m_entryColumn = new QVBoxLayout(list);
    m_entryColumn->setContentsMargins(8, 8, 8, 8);
    m_entryColumn->setSpacing(6);
    m_entryHeading = new QLabel(list);
    QFont heading = m_entryHeading->font();
    heading.setPixelSize(16);
    heading.setBold(true);
    m_entryHeading->setFont(heading);
    m_entryColumn->addWidget(m_entryHeading);
    m_entryColumn->addStretch(1);
    m_entryScroll->setWidget(list);
    m_loggerStack->addWidget(m_entryScroll);

    m_rawText = new QPlainTextEdit(m_loggerStack);
    m_rawText->setObjectName(QStringLiteral("historyText"));
    m_rawText->setAccessibleName(QStringLiteral("History.log text"));
    m_rawText->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    m_rawText->setFont(mono);
    m_loggerStack->addWidget(m_rawText);
    return m_loggerStack;
}

// One card per entry: an expand button, the name with SN, SW and D values, and a Load button; the
// channels and raw line sit in a hidden details area.
QWidget *HistoryPage::entryRow(const HistoryEntry &entry, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setFrameShape(QFrame::StyledPanel);
    card->setObjectName(QStringLiteral("historyEntry"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(6, 4, 6, 4);
    auto *top = new QHBoxLayout;
    auto *expand = new IconButton(CommonIcon::ExpandMore, QStringLiteral("Details of ") + entry.name, card);
    top->addWidget(expand);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(entry.name, card);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // A key the entry lacks shows as "-", e.g. an entry without SW gives "SW: -".
    auto valueOf = [&entry](const char *key) { return entry.value(QString::fromLatin1(key)).value_or(QStringLiteral("-")); };
    auto *subtitle = new QLabel(
        QStringLiteral("SN: %1  SW: %2  D: %3").arg(valueOf("SN"), valueOf("SW"), valueOf("D")), card);
    setSmall(subtitle);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    auto *load = new QPushButton(QStringLiteral("Load"), card);
    load->setObjectName(QStringLiteral("entryLoadButton"));
    load->setAccessibleName(QStringLiteral("Load ") + entry.name);
    load->setIcon(commonIcon(CommonIcon::ArrowCircleDown, primaryColor(this), 16));
    top->addWidget(load);
    column->addLayout(top);

    auto *details = new QWidget(card);
    auto *detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(30, 0, 0, 4);
    auto *channelsHeading = new QLabel(QStringLiteral("Channels"), details);
    channelsHeading->setFont(bold);
    auto *channels = new QLabel(entry.channels.join(QLatin1Char('\n')), details);
    channels->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *rawHeading = new QLabel(QStringLiteral("Raw line"), details);
    rawHeading->setFont(bold);
    auto *raw = new QLabel(entry.rawLine, details);
    raw->setWordWrap(true);
    raw->setTextInteractionFlags(Qt::TextSelectableByMouse);
    raw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The casts give the braced list a single element type, QWidget *, so it can be iterated.
    for (QWidget *w : {static_cast<QWidget *>(channelsHeading), static_cast<QWidget *>(channels),
                       static_cast<QWidget *>(rawHeading), static_cast<QWidget *>(raw)})
        detailColumn->addWidget(w);
    details->hide();
    column->addWidget(details);
    // The connection's context is details, so it ends with the card; isHidden is read after the
    // toggle, so an open area shows the ExpandLess icon.
    connect(expand, &IconButton::clicked, details, [details, expand] {
        details->setVisible(details->isHidden());
        expand->setIconKind(details->isHidden() ? CommonIcon::ExpandMore : CommonIcon::ExpandLess);
    });
    // The entry is captured by value, so the lambda holds its own copy rather than a reference
    // into the view model's list.
    connect(load, &QPushButton::clicked, this, [this, entry] { runDetached(m_vm->loadSelectedDataLog(entry)); });
    // Collected so syncLogger can disable every Load button while the view model is busy.
    m_entryLoads << load;
    return card;
}

void HistoryPage::rebuildEntries()
{
    // Rows are made again only for a new History.log text.
    const QList<HistoryEntry> &entries = m_vm->entries();
    // An unchanged implicitly shared QList keeps the same data pointer, so comparing constData and
    // the text skips rebuilding on the many syncs that change nothing else.
    if (m_entriesShown == entries.constData() && m_textShown == m_vm->historyText())
        return;
    m_entriesShown = entries.constData();
    m_textShown = m_vm->historyText();
    // Keeps the heading and the final stretch: takeAt(1) removes the first row each pass, e.g.
    // three rows give a count of 5 and three passes.
    while (m_entryColumn->count() > 2) {
        QLayoutItem *item = m_entryColumn->takeAt(1);
        // Deleting the card also deletes its Load button, so m_entryLoads is cleared right after
        // to drop those pointers.
        delete item->widget();
        delete item;
    }
    m_entryLoads.clear();
    m_entryHeading->setText(QStringLiteral("%1 log entries").arg(entries.size()));
    QWidget *list = m_entryColumn->parentWidget();
    for (qsizetype i = 0; i < entries.size(); ++i)
        m_entryColumn->insertWidget(int(i) + 1, entryRow(entries[i], list));
    m_rawText->setPlainText(m_vm->historyText().value_or(QString()));
}

QWidget *HistoryPage::buildChartView()
{
    // Page order must match the enum in syncChart: spinner, withChart, withoutChart, noHistory.
    m_chartStack = new QStackedWidget;
    m_chartStack->setObjectName(QStringLiteral("chartView"));
    m_chartStack->addWidget(spinnerPage(m_chartStack));

    // With segments: the error box, the stepping row and the chart.
    auto *withChart = new QWidget(m_chartStack);
    auto *column = new QVBoxLayout(withChart);
    column->setContentsMargins(4, 4, 4, 4);
    m_chartError = centredLabel(withChart);
    m_chartError->setObjectName(QStringLiteral("chartError"));
    setSmall(m_chartError);
    column->addWidget(m_chartError);
    auto *row = new QHBoxLayout;
    m_previous = arrowButton(false, withChart);
    m_next = arrowButton(true, withChart);
    m_chartName = new QLabel(withChart);
    m_chartName->setObjectName(QStringLiteral("chartFileName"));
    m_chartName->setAlignment(Qt::AlignCenter);
    // An ignored horizontal size hint stops a long file name from widening the row and pushing the
    // arrows out.
    m_chartName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_previous);
    row->addWidget(m_chartName, 1);
    row->addWidget(m_next);
    column->addLayout(row);
    m_chart = new HistoryChartView(m_vm, withChart);
    column->addWidget(m_chart, 1);
    m_chartStack->addWidget(withChart);

    // Without segments.
    m_emptyMessage = centredLabel(nullptr);
    m_emptyMessage->setText(QStringLiteral("No chart data loaded yet."));
    m_emptySelected = centredLabel(nullptr);
    m_emptySelected->setObjectName(QStringLiteral("selectedLine"));
    m_emptyError = centredLabel(nullptr);
    m_emptyError->setObjectName(QStringLiteral("chartEmptyError"));
    setSmall(m_emptyError);
    auto *arrows = new QWidget;
    auto *arrowRow = new QHBoxLayout(arrows);
    m_emptyPrevious = arrowButton(false, arrows);
    m_emptyNext = arrowButton(true, arrows);
    arrowRow->addWidget(m_emptyPrevious);
    arrowRow->addWidget(m_emptyNext);
    m_loadSelected = new ButtonFilledCommon(QStringLiteral("Load Selected Log"));
    m_loadSelected->setObjectName(QStringLiteral("loadSelectedButton"));
    m_loadSelected->setLeadingIcon(CommonIcon::Restore);
    m_chartStack->addWidget(
        centredColumn({m_emptyError, m_emptyMessage, m_emptySelected, arrows, m_loadSelected}, m_chartStack));

    // No History.log yet.
    auto *first = centredLabel(nullptr);
    first->setText(QStringLiteral("Load History.log first to build the chart."));
    m_chartLoadHistory = new ButtonFilledCommon(QStringLiteral("Load History.log"));
    m_chartLoadHistory->setObjectName(QStringLiteral("chartLoadHistoryButton"));
    m_chartLoadHistory->setLeadingIcon(CommonIcon::ArrowCircleDown);
    m_chartStack->addWidget(centredColumn({first, m_chartLoadHistory}, m_chartStack));
    return m_chartStack;
}

void HistoryPage::sync()
{
    // Returns until build has made the chart view's widgets, since the rest of sync dereferences
    // them.
    if (!m_chartLoadHistory)
        return; // still building
    const bool busy = m_vm->busy();
    const bool chart = m_vm->view() == HistoryPageVm::chart;
    {
        // Blocking signals keeps setCurrentIndex from emitting currentChanged back into
        // onViewIndexChanged while the tab bar is only being made to match.
        const QSignalBlocker quiet(m_navigation);
        m_navigation->setCurrentIndex(m_vm->view());
    }
    m_views->setCurrentIndex(m_vm->view());
    // Load History.log belongs to the Logger view; chart settings and Reload Log only show on the
    // Chart view.
    m_loadHistory->setVisible(!chart);
    m_chartSettings->setVisible(chart);
    m_reload->setVisible(chart);
    for (QWidget *button : {static_cast<QWidget *>(m_loadHistory), static_cast<QWidget *>(m_chartSettings),
                            static_cast<QWidget *>(m_reload)})
        button->setEnabled(!busy);

    // The status line; a failure stays visible there in the error colour.
    if (m_vm->errorText()) {
        m_status->setText(*m_vm->errorText());
        setTextColor(m_status, errorColor(this));
    } else if (m_vm->statusText()) {
        m_status->setText(*m_vm->statusText());
        setTextColor(m_status, bodyColor(this));
    } else {
        m_status->clear();
    }
    m_status->setVisible(!m_status->text().isEmpty());

    m_transfer->setVisible(m_vm->transferActive());
    m_transferTitle->setText(QStringLiteral("Download: ") + m_vm->transferLabel().value_or(QStringLiteral("-")));
    // The view model's percent runs 0 to 100; e.g. 45 gives a fraction of 0.45 and the line "45% -
    // <message>", or just "45%" without a message.
    m_transferBar->setFraction(m_vm->transferPercent() / 100.0);
    const QString message = m_vm->transferMessage().value_or(QString());
    m_transferLine->setText(QStringLiteral("%1%").arg(m_vm->transferPercent()) +
                            (message.isEmpty() ? QString() : QStringLiteral(" - ") + message));
    syncLogger();
    syncChart();
}

void HistoryPage::syncLogger()
{
    enum { spinner, message, list, raw };
    const std::optional<QString> &text = m_vm->historyText();
    // Rebuilt first so the Load buttons disabled below are the current ones.
    rebuildEntries();
    for (QPushButton *load : m_entryLoads)
        load->setEnabled(!m_vm->busy());
    // Reset on every sync because the error branch turns the label red; without this, "No data
    // loaded yet." would stay red after an error cleared.
    setTextColor(m_loggerMessage, bodyColor(this));
    // The branches are a priority order: busy spinner, then the entry list whenever there are
    // entries, then an error, then the no-data and empty-file messages, else the raw text.
    if (m_vm->busy()) {
        m_loggerStack->setCurrentIndex(spinner);
    } else if (!m_vm->entries().isEmpty()) {
        // A failed load keeps the list; the status line says why.
        m_loggerStack->setCurrentIndex(list);
    } else if (m_vm->errorText()) {
        m_loggerMessage->setText(*m_vm->errorText());
        setTextColor(m_loggerMessage, errorColor(this));
        m_loggerStack->setCurrentIndex(message);
    } else if (!text) {
        m_loggerMessage->setText(QStringLiteral("No data loaded yet."));
        m_loggerStack->setCurrentIndex(message);
    } else if (text->isEmpty()) {
        m_loggerMessage->setText(QStringLiteral("The file is empty."));
        m_loggerStack->setCurrentIndex(message);
    } else {
        m_loggerStack->setCurrentIndex(raw);
    }
}

void HistoryPage::syncChart()
{
    enum { spinner, withChart, withoutChart, noHistory };
    const bool busy = m_vm->busy();
    const bool hasSegments = !m_vm->segments().isEmpty();
    const std::optional<QString> &text = m_vm->historyText();
    // While busy, a chart that already has segments stays shown; only a chart without segments
    // gives way to the spinner.
    if (busy && !hasSegments) {
        m_chartStack->setCurrentIndex(spinner);
        return;
    }
    // Checked before segments, so without a non-empty History.log text this page shows even if
    // segments exist.
    if (!text || text->isEmpty()) {
        m_chartLoadHistory->setEnabled(!busy);
        m_chartStack->setCurrentIndex(noHistory);
        return;
    }
    // True when the view model has data-log entries or any History.log entry is a data log; only
    // used to decide whether a "Selected:" line makes sense.
    const bool entries = !m_vm->dataLogEntries().isEmpty() || std::any_of(m_vm->entries().begin(), m_vm->entries().end(),
                                                                          [](const HistoryEntry &e) { return e.isDataLog(); });
    const QString error = m_vm->errorText().value_or(QString());
    for (QToolButton *button : {m_previous, m_emptyPrevious})
        button->setEnabled(!busy && m_vm->canShowPrevious());
    for (QToolButton *button : {m_next, m_emptyNext})
        button->setEnabled(!busy && m_vm->canShowNext());
    if (hasSegments) {
        m_chartError->setText(error);
        m_chartError->setVisible(!error.isEmpty());
        m_chartName->setText(m_vm->currentDataLogText());
        m_chartStack->setCurrentIndex(withChart);
        return;
    }
    // Failures stay visible here too.
    m_emptyError->setText(error);
    m_emptyError->setVisible(!error.isEmpty());
    // Shown only when there are data-log entries and one is chosen (index 0 or more); otherwise
    // the empty text hides the label.
    m_emptySelected->setText(entries && m_vm->currentDataLogIndex() >= 0
                                 ? QStringLiteral("Selected: ") + m_vm->currentDataLogText()
                                 : QString());
    m_emptySelected->setVisible(!m_emptySelected->text().isEmpty());
    m_loadSelected->setEnabled(!busy);
    m_chartStack->setCurrentIndex(withoutChart);
}

QString HistoryPage::loggerMessage() const
{
    // Empty unless the message page is the current one, so a message left from an earlier state is
    // not reported.
    return m_loggerStack->currentWidget() == m_loggerMessage ? m_loggerMessage->text() : QString();
}

QStringList HistoryPage::chartTexts() const
{
    QStringList texts;
    // isHidden checks the label's own flag, so this also works while the page or window is not on
    // screen, where isVisible would be false for every label.
    for (QLabel *label : m_chartStack->currentWidget()->findChildren<QLabel *>())
        if (!label->isHidden() && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

QCoro::Task<> HistoryPage::openChartSettings()
{
    // The page can be deleted while the settings page is open; self is checked after the co_await,
    // and an empty result leaves the settings unchanged.
    QPointer<HistoryPage> self(this);
    const std::optional<HistoryChartSettingsResult> result = co_await HistoryChartSettingsPage::open(
        this, m_vm->chartSeriesNames(), m_vm->seriesVisibility(), m_vm->showSegmentLabels());
    if (self && result)
        self->m_vm->applyChartSettings(result->seriesVisible, result->showSegmentLabels);
}
