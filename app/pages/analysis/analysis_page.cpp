/*
 * Builds the analysis page as a card holding a scrolling column of collapsible sections, with a
 * two-tab bottom bar under it. Data flows one way: a tab change goes to the view model's
 * onPageChanged, and the model's viewChanged signal runs applyView. applyView then syncs the tab,
 * shows or hides the leakage texts and the year pie, refills every statistics grid, and adds or
 * removes the rate section. Sections are tracked by title in m_boxes. The window width reaches the
 * view model from showEvent, resizeEvent and the event filter.
 */
#include "pages/analysis/analysis_page.h"

#include "qr_widgets/helpers/window_watch.h"

#include "pages/analysis/analysis_charts.h"
#include "shared/bottom_navigation.h"
#include "shared/icons.h"

#include "qr_widgets/common/frames.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Fixed chart heights in pixels. The charts get no height from their layouts.
constexpr int barChartHeight = 300;
constexpr int todayPieHeight = 300;
constexpr int yearPieHeight = 350;
constexpr int rateChartHeight = 300;

// Makes a centred label at a pixel font size. Leakage figures get the view model's leakage colour
// as the palette's WindowText, so only that label turns red.
QLabel *figureLabel(const QString &text, int pixelSize, bool bold, bool leakage, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    if (leakage) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, AnalysisPageVm::leakageColor());
        label->setPalette(palette);
    }
    return label;
}

// The bottom bar's icons: a bar chart, and air (three drifting lines).
QIcon barChartIcon(const QColor &color)
{
    return icons::drawn([color](QPainter &p) {
        p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
        // Three round-capped bars stand on a common baseline at y 19 and are 8, 14 and 5 units
        // tall.
        p.drawLine(QPointF(6, 19), QPointF(6, 11));
        p.drawLine(QPointF(12, 19), QPointF(12, 5));
        p.drawLine(QPointF(18, 19), QPointF(18, 14));
    });
}

QIcon airIcon(const QColor &color)
{
    return icons::drawn([color](QPainter &p) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(3, 8);
        path.lineTo(14, 8);
        // Each line ends in a curve that turns back above itself, giving the drifting look.
        path.cubicTo(18, 8, 18, 3, 14.5, 3.5);
        path.moveTo(3, 12);
        path.lineTo(18, 12);
        path.cubicTo(22, 12, 22, 6.5, 18.5, 7);
        path.moveTo(3, 16);
        path.lineTo(12, 16);
        path.cubicTo(16, 16, 16, 21, 12.5, 20.5);
        p.drawPath(path);
    });
}

} // namespace

// Order matters here. The sections are built before the bottom bar, and both exist before
// updateIcons and applyView run, because those two dereference m_navigation, m_todayLeakage and
// m_yearBlock without checks.
AnalysisPage::AnalysisPage(AppScope &, QWidget *parent) : PageBase(parent), m_vm(new AnalysisPageVm(this))
{
    setViewModel(m_vm);
    setObjectName(QStringLiteral("AnalysisPage"));
    setAccessibleName(QStringLiteral("Analysis"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *card = new CardCommon(nullptr, this);
    m_scroll = new QScrollArea(card);
    // A resizable widget makes the content follow the viewport's width. With the horizontal bar
    // off, the page scrolls only vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(15, 15, 15, 15);
    m_column->setSpacing(20);
    m_scroll->setWidget(content);
    card->contentLayout()->addWidget(m_scroll);
    outer->addWidget(card, 1);

    // The "Last Year" section is built last. Besides its bar chart, it also holds the year pie.
    addSection(QStringLiteral("Today"))->addContent(buildToday());
    for (BarChartType type : {BarChartType::days, BarChartType::weeks, BarChartType::months})
        addSection(AnalysisPageVm::sectionTitle(type))->addContent(buildBarSection(type));
    // The trailing stretch keeps the sections at the top. It has no widget, so sectionTitles skips
    // it, and the rate section is inserted in front of it.
    m_column->addStretch(1);

    m_navigation = makeBottomNavigationBar(this);
    m_navigation->addTab(QStringLiteral("Consumption"));
    m_navigation->addTab(QStringLiteral("Leakage"));
    m_navigation->setAccessibleName(QStringLiteral("Analysis view"));
    outer->addWidget(m_navigation);
    updateIcons();
    // Redraws both tab icons in the current text colour whenever the palette changes.
    icons::followPalette(this, [this] { updateIcons(); });
    // The tab bar never sets the view directly. The view model emits viewChanged only when the
    // view really changes, and applyView follows that signal.
    connect(m_navigation, &QTabBar::currentChanged, m_vm, &AnalysisPageVm::onPageChanged);
    connect(m_vm, &AnalysisPageVm::viewChanged, this, &AnalysisPage::applyView);
    // The first sync runs in the consumption view. It hides the leakage label and the year block
    // and fills all three statistics grids.
    applyView();
}

AnalysisPage::~AnalysisPage()
{
    // m_window is a QPointer, so the filter is removed only while the watched window still exists.
    if (m_window)
        m_window->removeEventFilter(this);
}

// A position of -1 appends the section; any other position inserts it at that layout index. The
// box's object name is the title, which sectionTitles reports. Adding a second section with the
// same title would replace the first one's entry in m_boxes.
ExpansionTileCommon *AnalysisPage::addSection(const QString &title, int position)
{
    auto *tile = new ExpansionTileCommon(title, true);
    tile->setAccessibleName(title);
    tile->header()->setAccessibleName(title);
    auto *box = new DecoratedBoxCommon(tile, m_column->parentWidget());
    box->setObjectName(title);
    m_column->insertWidget(position, box);
    m_boxes.insert(title, box);
    return tile;
}

QWidget *AnalysisPage::buildPie(AnalysisPieChart::Kind kind, int height, int topMargin, const QString &consumption,
                                const QString &leakage, AnalysisPieChart *&pie, QLabel *&consumptionLabel,
                                QLabel *&leakageLabel)
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, topMargin, 0, 0);
    // The pie and both labels are handed back through the reference parameters. Callers keep them
    // for the visibility toggles and the text getters.
    pie = new AnalysisPieChart(m_vm, kind, block);
    pie->setFixedHeight(height);
    layout->addWidget(pie);
    consumptionLabel = figureLabel(consumption, 16, true, false, block);
    leakageLabel = figureLabel(leakage, 16, true, true, block);
    layout->addWidget(consumptionLabel);
    layout->addWidget(leakageLabel);
    return block;
}

QWidget *AnalysisPage::buildToday()
{
    return buildPie(AnalysisPieChart::Kind::today, todayPieHeight, 0, AnalysisPageVm::todayConsumptionText(),
                    AnalysisPageVm::todayLeakageText(), m_todayPie, m_todayConsumption, m_todayLeakage);
}

QWidget *AnalysisPage::buildBarSection(BarChartType type)
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *chart = new AnalysisBarChart(m_vm, type, block);
    chart->setFixedHeight(barChartHeight);
    // Charts and grids are keyed by int(type). The grid stays empty until fillStatistics runs in
    // applyView.
    m_barCharts.insert(int(type), chart);
    layout->addWidget(chart);
    layout->addSpacing(20);
    auto *statistics = new QGridLayout;
    statistics->setHorizontalSpacing(24);
    statistics->setVerticalSpacing(4);
    m_statistics.insert(int(type), statistics);
    layout->addLayout(statistics);
    // Only the months section builds the year block. applyView relies on m_yearBlock being set by
    // this point.
    if (type == BarChartType::months) {
        m_yearBlock = buildYearPie();
        layout->addWidget(m_yearBlock);
    }
    return block;
}

QWidget *AnalysisPage::buildYearPie()
{
    return buildPie(AnalysisPieChart::Kind::year, yearPieHeight, 8, m_vm->consumptionPercYearText(),
                    m_vm->leakagePercYearText(), m_yearPie, m_yearConsumption, m_yearLeakage);
}

void AnalysisPage::fillStatistics(BarChartType type)
{
    QGridLayout *grid = m_statistics.value(int(type));
    // Empties the grid before refilling it, deleting each label together with its layout item.
    // Without this, a view switch would stack new labels over the old ones.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The outer list gives the columns and the inner list gives the rows. The consumption view
    // yields 2 columns of 2 lines each; the leakage view yields 1 column of 3 lines.
    const auto columns = m_vm->statistics(type);
    for (qsizetype c = 0; c < columns.size(); ++c)
        for (qsizetype r = 0; r < columns.at(c).size(); ++r) {
            const AnalysisPageVm::StatisticLine &line = columns.at(c).at(r);
            QLabel *label = figureLabel(line.text(), 12, false, line.leakage, grid->parentWidget());
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // The text is left-aligned inside its label, and the label is centred in its cell.
            grid->addWidget(label, int(r), int(c), Qt::AlignHCenter);
        }
}

void AnalysisPage::applyView()
{
    const bool leakage = m_vm->view() == AnalysisType::leakage;
    {
        // Blocking the bar's signals keeps this sync from feeding back into onPageChanged.
        const QSignalBlocker quiet(m_navigation);
        m_navigation->setCurrentIndex(leakage ? 1 : 0);
    }
    m_todayLeakage->setVisible(leakage);
    m_yearBlock->setVisible(leakage);
    for (BarChartType type : {BarChartType::days, BarChartType::weeks, BarChartType::months})
        fillStatistics(type);
    // The rate section's title is the last of the leakage view's titles.
    const QString rateTitle = AnalysisPageVm::sectionTitles(AnalysisType::leakage).last();
    // The rate section comes and goes with the leakage view, and comes back expanded.
    if (leakage && !m_boxes.contains(rateTitle)) {
        // The rate section goes just after "Last Year", ahead of the trailing stretch. A new chart
        // is made each time the section returns.
        const int afterLastYear = m_column->indexOf(m_boxes.value(AnalysisPageVm::sectionTitle(BarChartType::months))) + 1;
        m_rateChart = new AnalysisRateChart(m_vm);
        m_rateChart->setFixedHeight(rateChartHeight);
        addSection(rateTitle, afterLastYear)->addContent(m_rateChart);
    } else if (!leakage && m_boxes.contains(rateTitle)) {
        // Taking the box out of m_boxes and deleting it removes it from the column. section() then
        // returns null for it.
        delete m_boxes.take(rateTitle);
    }
}

ExpansionTileCommon *AnalysisPage::section(const QString &title) const
{
    DecoratedBoxCommon *box = m_boxes.value(title);
    // findChild searches the box's descendants recursively, so the tile is found even when it is
    // not a direct child.
    return box ? box->findChild<ExpansionTileCommon *>() : nullptr;
}

QStringList AnalysisPage::sectionTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget *widget = m_column->itemAt(i)->widget())
            titles << widget->objectName();
    return titles;
}

QStringList AnalysisPage::statisticTexts(BarChartType type) const
{
    QStringList texts;
    // Column by column, as the view model gives them.
    QGridLayout *grid = m_statistics.value(int(type));
    // Reading down each column repeats the view model's order. Cells left empty by an earlier,
    // wider fill return null and are skipped.
    for (int c = 0; c < grid->columnCount(); ++c)
        for (int r = 0; r < grid->rowCount(); ++r)
            if (QLayoutItem *item = grid->itemAtPosition(r, c))
                texts << static_cast<QLabel *>(item->widget())->text();
    return texts;
}

QStringList AnalysisPage::todayTexts() const
{
    QStringList texts{m_todayConsumption->text()};
    // isHidden reflects the widget's own flag, so the result matches the view even while the page
    // itself is not shown.
    if (!m_todayLeakage->isHidden())
        texts << m_todayLeakage->text();
    return texts;
}

QStringList AnalysisPage::yearTexts() const
{
    if (m_yearBlock->isHidden())
        return {};
    return {m_yearConsumption->text(), m_yearLeakage->text()};
}

void AnalysisPage::updateIcons()
{
    const QColor color = palette().color(QPalette::WindowText);
    m_navigation->setTabIcon(0, barChartIcon(color));
    m_navigation->setTabIcon(1, airIcon(color));
}

void AnalysisPage::followWindow()
{
    ::followWindow(this, m_window);
    // Once the helper has had its chance to set m_window, the view model gets that window's width.
    // If there is no window, it gets the page's own width.
    m_vm->setWindowWidth(m_window ? m_window->width() : width());
}

void AnalysisPage::showEvent(QShowEvent *event)
{
    PageBase::showEvent(event);
    followWindow();
}

void AnalysisPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Shown as a window of its own, the page is the window whose width counts.
    if (window() == this)
        m_vm->setWindowWidth(width());
}

bool AnalysisPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        m_vm->setWindowWidth(m_window->width());
    // Resize events are only observed and are always passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}
