/*
 * Builds the Chart tab and its full-screen window around one ChartPageVm. ChartPage owns the view
 * model, an inline ChartLegend and a ChartPlotView; each changed signal of the view model
 * refreshes the legend from the layout the plot shows. A double-click on the plot opens a
 * FullscreenChartWindow, held in a QPointer and reused while it exists, which draws a second plot
 * of the same view model and redraws it on every tickCompleted. A function-static pointer
 * remembers the most recently constructed page so the static openFullscreen can reach it, and
 * askDisconnect answers the view model's time-out prompt.
 */
#include "pages/chart/chart_page.h"

#include "shared/page_base.h"
#include "shared/texts.h"

#include "pages/chart/chart_legend.h"
#include "pages/chart/chart_page_vm.h"
#include "pages/chart/chart_plot_view.h"
#include "shared/app_scope.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/helpers/notice.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The QPointer clears itself when that page is destroyed, so current() gives null afterwards
// rather than a dangling pointer; only the last constructed page is kept.
QPointer<ChartPage> &currentPage()
{
    static QPointer<ChartPage> page;
    return page;
}

// A small icon drawn in the text colour: the legend's list or the exit cross.
QIcon drawnIcon(bool legend, const QColor &color)
{
    // Drawn on a 48-pixel canvas and shown at the buttons' 24-pixel icon size. The legend icon is
    // three rows at y 12, 24 and 36, each a dot at x 10 and a line from x 18 to 42; the cross is
    // two diagonals between 12 and 36.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    if (legend) {
        for (int row = 0; row < 3; ++row) {
            painter.setBrush(color);
            painter.drawEllipse(QPointF(10, 12 + row * 12), 3, 3);
            painter.drawLine(QPointF(18, 12 + row * 12), QPointF(42, 12 + row * 12));
        }
    } else {
        painter.drawLine(QPointF(12, 12), QPointF(36, 36));
        painter.drawLine(QPointF(36, 12), QPointF(12, 36));
    }
    return QIcon(pixmap);
}

QToolButton *overlayButton(QWidget *parent, const QString &tip, bool legend)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    // The colour comes from the parent's palette at creation; a later palette change does not
    // redraw the icon.
    button->setIcon(drawnIcon(legend, parent->palette().color(QPalette::Text)));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

// Qt::Window makes this a top-level window although it has a parent.
FullscreenChartWindow::FullscreenChartWindow(ChartPageVm *vm, QWidget *parent)
    : QWidget(parent, Qt::Window), m_vm(vm), m_plot(new ChartPlotView(vm, true, this)),
      m_legendButton(overlayButton(this, QStringLiteral("Legend"), true)),
      m_exitButton(overlayButton(this, QStringLiteral("Exit fullscreen"), false))
{
    // Closing deletes the window; ChartPage's QPointer then becomes null, and the next
    // double-click creates a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Chart"));
    setAccessibleName(QStringLiteral("Fullscreen chart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 8, 4);
    layout->setSpacing(0);
    // The legend button at the left above the plot, the close button at the right.
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_legendButton);
    bar->addStretch();
    bar->addWidget(m_exitButton);
    layout->addLayout(bar);
    layout->addWidget(m_plot, 1);
    // A double-click on the plot, the exit button, Escape and a double-click on the window itself
    // all end in close().
    connect(m_plot, &ChartPlotView::doubleClicked, this, &QWidget::close);
    connect(m_exitButton, &QToolButton::clicked, this, &QWidget::close);
    connect(m_legendButton, &QToolButton::clicked, this, &FullscreenChartWindow::showLegendSheet);
    if (vm)
        connect(vm, &ChartPageVm::tickCompleted, m_plot, &ChartPlotView::redraw);
}

void FullscreenChartWindow::showLegendSheet()
{
    // m_vm is a QPointer, so no sheet is opened once the view model is gone.
    if (!m_vm)
        return;
    const ChartPageVm::Layout &layout = m_plot->layoutShown();
    // Left-axis values first, then right-axis values, the same order as the inline legend; the
    // sheet deletes itself when closed.
    auto *sheet = new ChartLegendSheet(layout.left.values + layout.right.values, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void FullscreenChartWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Every other key goes on to the base class.
    QWidget::keyPressEvent(event);
}

void FullscreenChartWindow::mouseDoubleClickEvent(QMouseEvent *)
{
    close();
}

ChartPage::ChartPage(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_vm(new ChartPageVm(LiveValueServices::of(scope), scope.chartModel(), this)),
      m_legend(new ChartLegend(this)), m_plot(new ChartPlotView(m_vm, false, this))
{
    // The view model is a child of the page, so Qt deletes it with the page.
    setViewModel(m_vm);
    setAccessibleName(QStringLiteral("Chart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_legend);
    layout->addWidget(m_plot, 1);
    connect(m_plot, &ChartPlotView::doubleClicked, this, &ChartPage::openFullscreenView);
    connect(m_vm, &ChartPageVm::changed, this, &ChartPage::updateLegend);
    connect(m_vm, &ChartPageVm::connectPageRequested, this, &ChartPage::connectPageRequested);
    // The prompt captures this page; the view model calls it after read time-outs and disconnects
    // on true.
    m_vm->setTimeoutPrompt([this] { return askDisconnect(); });
    // Registers this page for current() and openFullscreen().
    currentPage() = this;
    // Samples from its creation, also while another tab of the actuals page is shown.
    m_vm->start();
}

ChartPage::~ChartPage()
{
    // Sampling stops first; the full-screen window is deleted here while the view model it draws
    // still exists, and the QPointer makes this do nothing if it has already closed.
    m_vm->dispose();
    delete m_fullscreen;
}

ChartPage *ChartPage::current()
{
    return currentPage().data();
}

void ChartPage::openFullscreen()
{
    // Does nothing when no chart page exists.
    if (ChartPage *page = current())
        page->openFullscreenView();
}

void ChartPage::openFullscreenView()
{
    // An open window is reused; raise and activate bring it to the front again.
    if (!m_fullscreen)
        m_fullscreen = new FullscreenChartWindow(m_vm, this);
    m_fullscreen->showFullScreen();
    m_fullscreen->raise();
    m_fullscreen->activateWindow();
}

QString ChartPage::doubleClickHint(const QString &languageCode)
{
    // Case-insensitive prefix test: "de", "DE-AT" and "de_CH" give German, every other code
    // English.
    if (languageCode.toLower().startsWith(QLatin1String("de")))
        return QStringLiteral("Tipp: Für Vollbild zweimal auf das Diagramm tippen. Zum Beenden erneut doppelt tippen.");
    return QStringLiteral("Tip: Double-tap chart for fullscreen. Double-tap again to exit.");
}

void ChartPage::onFirstShow()
{
    // Set as soon as the tab is first shown, before the notice appears.
    m_hintShown = true;
    // A zero-delay timer shows the notice after the current event has finished; the timer is tied
    // to this page, so it does not fire if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        NoticeWidget::show(this, doubleClickHint(uiLanguageCode()),
                           NoticeWidget::Kind::info, std::chrono::seconds(4));
    });
}

void ChartPage::updateLegend()
{
    // The legend follows the layout the plot shows, so its split into left and right values
    // matches the axes.
    const ChartPageVm::Layout &layout = m_plot->layoutShown();
    m_legend->setEntries(layout.left.values + layout.right.values);
}

QCoro::Task<bool> ChartPage::askDisconnect()
{
    // No answer counts as false, so sampling resumes instead of disconnecting.
    QCoro::Task<std::optional<bool>> asking = TimeoutQuestion::ask(this);
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}
