/*
 * Builds the gateway scan page: a title bar with a scan-state icon, a status line with a spinner,
 * the list of found gateways drawn as cards, an empty-list text and Search and Close buttons. All
 * widget state comes from the BleScanVm, and render() rebuilds it whenever the view model emits
 * changed, the palette changes, the texts are retranslated or the page is shown. Clicks and key
 * presses on the list pass through the event filter to activateRow, which hands the row and the
 * part that was hit to the view model's tapRow. Showing the page marks the view model as shown and
 * initializes it the first time only. Hiding the page leaves it, which stops the scan.
 */
#include "pages/ble_scan/ble_scan_view.h"

#include "shared/texts.h"

#include "pages/ble_scan/gateway_connect.h"
#include "shared/app_scope.h"

#include "lib_pellix/pellix.h"
#include "qr_i18n/app_localizations.h"
#include "qr_platform/bluetooth_service.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBodyWidth = 750;
// Side of the signal-bar icon in logical pixels; paint also keeps this width plus a 12 px gap free
// at the right of the name and address.
constexpr int kSignalSize = 30;
constexpr int kHeadHeight = 58; // name and address
// Height of each advertised-value line. sizeHint and paint must use the same value, or rows clip
// their last lines or leave gaps.
constexpr int kLineHeight = 22;
// Inner padding of a card. sizeHint counts it twice, and partAt subtracts it once from the row
// top.
constexpr int kPad = 14;

// Draws a magnifier: a circle centred at 42% of the size with a radius of 28% (about 7.8 px at the
// default 28 px), and a handle from its rim to 88% of the size. When the scan is not active, a
// diagonal from 12% to 88% crosses the icon out.
QPixmap searchPixmap(bool active, const QColor &color, int size = 28)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const qreal r = size * 0.28;
    const QPointF c(size * 0.42, size * 0.42);
    p.drawEllipse(c, r, r);
    p.drawLine(c + QPointF(r * 0.72, r * 0.72), QPointF(size * 0.88, size * 0.88));
    if (!active)
        p.drawLine(QPointF(size * 0.12, size * 0.12), QPointF(size * 0.88, size * 0.88));
    return pixmap;
}

} // namespace

// Gets a level and a colour from signalLook and draws four bars, lighting as many as the level
// gives. Unlit bars use the same colour at 22% alpha. The pixmap is allocated at size times dpr
// pixels, but it is painted in logical units because the device pixel ratio is set before
// painting.
QPixmap signalPixmap(int rssi, int size, qreal dpr)
{
    const SignalLook look = signalLook(rssi);
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One and weak both light a single bar; they differ only in the colour that signalLook picks.
    int lit = 0;
    switch (look.level) {
    case SignalLevel::full: lit = 4; break;
    case SignalLevel::two: lit = 2; break;
    case SignalLevel::one:
    case SignalLevel::weak: lit = 1; break;
    case SignalLevel::none: lit = 0; break;
    }
    const qreal gap = size * 0.06;
    // Four bars and five gaps fill the width. At size 30, each gap is 1.8 and each bar is (30 - 9)
    // / 4 = 5.25 wide.
    const qreal barWidth = (size - 5 * gap) / 4.0;
    QColor dim = look.color;
    dim.setAlphaF(0.22);
    for (int i = 0; i < 4; ++i) {
        // Bar heights are 25%, 45%, 65% and 85% of the size, and each bar's bottom sits one gap
        // above the lower edge.
        const qreal height = size * (0.25 + 0.2 * i);
        const QRectF bar(gap + i * (barWidth + gap), size - gap - height, barWidth, height);
        p.setPen(Qt::NoPen);
        p.setBrush(i < lit ? look.color : dim);
        p.drawRoundedRect(bar, 1.5, 1.5);
    }
    // With no signal, every bar stays dim and a thick diagonal crosses them out.
    if (look.level == SignalLevel::none) {
        p.setPen(QPen(look.color, size * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(size * 0.1, size * 0.1), QPointF(size * 0.9, size * 0.9));
    }
    return pixmap;
}

// ---------------------------------------------------------------------------
// GatewayRowDelegate

QSize GatewayRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height must match what paint lays out: 58 for the head, 18 for the already-connected
    // line, 30 for the divider gap plus the 24 px location line, one kLineHeight per value, and
    // the padding above and below. A connected gateway with three values gives 58 + 18 + 30 + 66 +
    // 28 = 200.
    const int lines = int(index.data(GatewayListModel::ValuesRole).toStringList().size());
    const bool connected = index.data(GatewayListModel::ConnectedRole).toBool();
    return QSize(option.rect.width(), kHeadHeight + (connected ? 18 : 0) + 30 + lines * kLineHeight + 2 * kPad);
}

QString GatewayRowDelegate::partAt(const QRect &row, const QPoint &point)
{
    // Works from the vertical offset below the row top after the padding. For example, a point 20
    // px down gives y = 6, which is "title", and a point 50 px down gives 36, which is "subtitle".
    // A point inside the top padding gives a negative y and also counts as title.
    const int y = point.y() - row.top() - kPad;
    if (y < 28)
        return QStringLiteral("title");
    if (y < kHeadHeight)
        return QStringLiteral("subtitle");
    return QStringLiteral("details");
}

void GatewayRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view may be null. Colour helpers get it as it is, and the hover check and the device
    // pixel ratio fall back to defaults without it.
    const QWidget *view = option.widget;
    const bool connected = index.data(GatewayListModel::ConnectedRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The opacity stays set until restore, so a connected gateway's border, texts and signal icon
    // are all dimmed.
    painter->setOpacity(connected ? 0.5 : 1.0);
    const QRect cardRect = option.rect.adjusted(0, 4, 0, -4);
    // Focus marks the current row, because the list has selection turned off.
    const bool current = option.state & QStyle::State_HasFocus;
    QColor fill = surfaceColor(view);
    // Hover tints only rows that can still be picked. In a dark palette lighter(120) brightens the
    // fill; in a light one lighter(97) darkens it slightly.
    if (!connected && (option.state & QStyle::State_MouseOver))
        fill = fill.lighter(isDarkPalette(view ? view->palette() : QPalette()) ? 120 : 97);
    painter->setBrush(fill);
    painter->setPen(QPen(current ? primaryColor(view) : outlineColor(view), current ? 2 : 1));
    // The half-pixel inset puts a 1 px pen on whole pixels, so the outline stays sharp.
    painter->drawRoundedRect(QRectF(cardRect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const QColor text = connected ? disabledColor(view) : bodyColor(view);
    const QColor secondary = connected ? disabledColor(view) : hintColor(view);
    // Content starts kPad - 4 below the card top and is indented kPad + 2 from each side.
    const QRect inner = cardRect.adjusted(kPad + 2, kPad - 4, -(kPad + 2), -kPad);
    const int textRight = inner.width() - kSignalSize - 12;
    int y = inner.top();

    QFont heading = sizedFont(option.font, 18, QFont::DemiBold);
    painter->setFont(heading);
    painter->setPen(text);
    painter->drawText(QRect(inner.left(), y, textRight, 28), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(heading).elidedText(index.data().toString(), Qt::ElideRight, textRight));
    y += 28;
    QFont body = sizedFont(option.font, 14);
    painter->setFont(body);
    painter->setPen(secondary);
    painter->drawText(QRect(inner.left(), y, textRight, 22), Qt::AlignLeft | Qt::AlignVCenter,
                      L("Address: ") + index.data(GatewayListModel::MacRole).toString());
    // Moves y to the end of the 58 px head block; the address line itself takes only 22 of its
    // last 30 px.
    y += kHeadHeight - 28;
    if (connected) {
        painter->setFont(sizedFont(option.font, 12));
        // This line is drawn 6 px higher so it sits close to the address, but it still advances y
        // by 18, as sizeHint counts.
        painter->drawText(QRect(inner.left(), y - 6, textRight, 18), Qt::AlignLeft | Qt::AlignVCenter,
                          L("already connected"));
        y += 18;
    }
    const int rssi = index.data(GatewayListModel::RssiRole).toInt();
    const qreal dpr = view ? view->devicePixelRatioF() : 1.0;
    // The icon is anchored to the top-right of the content, independent of y, so the text below it
    // can use the full width.
    painter->drawPixmap(QPoint(inner.right() - kSignalSize, inner.top() + 6), signalPixmap(rssi, kSignalSize, dpr));

    // The detail part: location and the advertised values.
    painter->setPen(QPen(outlineColor(view), 1));
    painter->drawLine(inner.left(), y, inner.right(), y);
    y += 6;
    QFont location = sizedFont(option.font, 15, QFont::Medium);
    painter->setFont(location);
    painter->setPen(text);
    const QString loc = index.data(GatewayListModel::LocationRole).toString();
    painter->drawText(QRect(inner.left(), y, inner.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(location).elidedText(loc, Qt::ElideRight, inner.width()));
    y += 24;
    painter->setFont(body);
    const QStringList values = index.data(GatewayListModel::ValuesRole).toStringList();
    // Value lines are indented 12 px and elided to the indented width.
    for (const QString &line : values) {
        painter->drawText(QRect(inner.left() + 12, y, inner.width() - 12, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(body).elidedText(line, Qt::ElideRight, inner.width() - 12));
        y += kLineHeight;
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// BleScanView

BleScanView::BleScanView(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_scope(scope), m_vm(new BleScanVm(scope.gatewayClient(), scope.bluetoothService(), this))
{
    setViewModel(m_vm);
    setObjectName(QStringLiteral("BleScanView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar: the title centred, the scan state icon at its right.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 6);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(sizedFont(font(), 20, QFont::DemiBold));
    m_scanIcon = new QLabel(this);
    m_scanIcon->setFixedSize(32, 32);
    // The 32 px spacing on the left balances the 32 px icon on the right, so the title stays
    // centred in the bar.
    bar->addSpacing(32);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_scanIcon);
    column->addLayout(bar);

    // Body: 750 px wide at most, centred.
    auto *centre = new QHBoxLayout;
    centre->setContentsMargins(16, 4, 16, 4);
    auto *body = new QWidget(this);
    body->setMaximumWidth(kBodyWidth);
    centre->addWidget(body, 1);
    column->addLayout(centre, 1);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    auto *statusRow = new QHBoxLayout;
    m_spinner = new BusySpinner(body);
    m_spinner->setFixedSize(24, 24);
    m_status = new QLabel(body);
    m_status->setWordWrap(true);
    m_status->setFont(sizedFont(font(), 14));
    statusRow->addWidget(m_spinner);
    statusRow->addWidget(m_status, 1);
    bodyColumn->addLayout(statusRow);
    m_list = new QListView(body);
    m_list->setModel(m_vm->listModel());
    m_list->setItemDelegate(new GatewayRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Mouse tracking gives the delegate the MouseOver state as the pointer moves, so the hover
    // tint follows it.
    m_list->setMouseTracking(true);
    m_list->setSpacing(2);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The list receives key presses and its viewport receives mouse releases; eventFilter needs
    // both to learn which row and which part was hit.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    bodyColumn->addWidget(m_list, 1);
    m_empty = new QLabel(body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(sizedFont(font(), 15));
    bodyColumn->addWidget(m_empty);
    bodyColumn->addStretch(0);

    // Footer at the right: Search/Stop and Close.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 14);
    footer->addStretch(1);
    // Button texts are set later: Close in retranslate, and Search in render, which picks Search
    // or Stop.
    m_search = new ButtonFilledCommon(QString(), this);
    m_close = new ButtonFilledCommon(QString(), this);
    m_close->setMinimumWidth(100);
    m_search->setMinimumWidth(100);
    footer->addWidget(m_search);
    footer->addWidget(m_close);
    column->addLayout(footer);

    // The same button starts or stops, depending on the scan state when it is clicked. The task
    // runs detached, so the click returns at once.
    connect(m_search, &QPushButton::clicked, this, [this] {
        runDetached(m_vm->isScanning() ? m_vm->stopScan() : m_vm->startScan());
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        m_vm->leavePage();
        emit closeRequested();
    });
    // There is no point to test here, so this counts as a tap on the title.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        activateRow(index.row(), QStringLiteral("title"));
    });
    connect(m_vm, &BleScanVm::changed, this, &BleScanView::render);
    connect(m_vm, &BleScanVm::notice, this, [this](const QString &text) {
        NoticeWidget::show(this, text, NoticeWidget::Kind::failure, BleScanVm::noticeInterval);
    });
    connect(m_vm, &BleScanVm::gatewayPicked, this, &BleScanView::gatewayPicked);
    // The view model asks to close only after an authenticated connect, so the page first reports
    // that it is connected.
    connect(m_vm, &BleScanVm::closeRequested, this, [this] {
        emit connected();
        emit closeRequested();
    });
    // An empty callback installs the default, which connects through this page.
    setOnSelected({});
    bindTexts(this, [this] { retranslate(); });
}

BleScanView::~BleScanView()
{
    // Disposes the view model before the widgets go away, so its loops and listeners end with the
    // page.
    m_vm->dispose();
}

void BleScanView::setOnSelected(BleScanVm::OnSelected onSelected)
{
    if (onSelected) {
        m_vm->setOnSelected(std::move(onSelected));
        return;
    }
    // The default callback holds only a QPointer, so a pick that arrives after the page is gone
    // does nothing.
    QPointer<BleScanView> self(this);
    m_vm->setOnSelected([self](GateWay gateway) { return connectThroughPage(self, std::move(gateway)); });
}

QCoro::Task<> BleScanView::connectThroughPage(QPointer<BleScanView> self, GateWay gateway)
{
    // The page is checked only before the call; connectPicked then runs on it.
    if (self)
        co_await self->connectPicked(std::move(gateway));
}

QCoro::Task<> BleScanView::connectPicked(GateWay gateway)
{
    co_await pickAndConnectGateway(m_scope, this, std::move(gateway));
}

void BleScanView::activateRow(int row, const QString &part)
{
    m_vm->tapRow(row, part);
}

bool BleScanView::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release over a row becomes a tap on the part under the pointer. It is
    // consumed, so the list does not also handle it.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            activateRow(index.row(), GatewayRowDelegate::partAt(m_list->visualRect(index), mouse->position().toPoint()));
            return true;
        }
    }
    // Return, Enter and Space on the current row count as a tap on its title.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)
            && m_list->currentIndex().isValid()) {
            activateRow(m_list->currentIndex().row(), QStringLiteral("title"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BleScanView::showEvent(QShowEvent *event)
{
    // setShown must come before initialize, because the automatic first scan starts only while the
    // view model is shown.
    PageBase::showEvent(event);
    m_vm->setShown(true);
    // initialize registers the listeners and the lifecycle hook, so it runs once per page, not on
    // every show.
    if (!m_initialized) {
        m_initialized = true;
        m_vm->initialize();
    }
    render();
}

void BleScanView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the page stops its scan.
    m_vm->leavePage();
    m_vm->setShown(false);
}

void BleScanView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Every colour here comes from the palette, so a palette change repaints the texts and the
    // icon.
    if (event->type() == QEvent::PaletteChange)
        render();
}

void BleScanView::retranslate()
{
    // The Search text and the status texts are not set here: render sets them, and it runs at the
    // end.
    m_title->setText(L("Search Devices"));
    m_title->setAccessibleName(m_title->text());
    m_close->setText(L("Close"));
    m_close->setAccessibleName(L("Close"));
    m_list->setAccessibleName(L("Found gateways"));
    render();
}

void BleScanView::render()
{
    // Every widget state is derived from the view model's flags alone, so render can run at any
    // time and in any order.
    const bool scanning = m_vm->isScanning();
    const bool busy = m_vm->isStarting() || m_vm->isConnecting();
    m_search->setText(scanning ? L("Stop") : L("Search"));
    m_search->setAccessibleName(m_search->text());
    m_search->setEnabled(!m_vm->isStarting() && !m_vm->isConnecting());
    m_scanIcon->setPixmap(searchPixmap(scanning, scanning ? QColor(0x2E, 0xA0, 0x43) : disabledColor(this)));
    m_scanIcon->setAccessibleName(scanning ? L("Scanning") : L("Not scanning"));
    m_scanIcon->setToolTip(m_scanIcon->accessibleName());
    m_spinner->setVisible(busy || scanning);

    // A non-empty status from the view model is a problem (disabled Bluetooth, a refused start or
    // a failed start) and is shown in the error colour. Otherwise a progress text is chosen, with
    // connecting taking precedence over starting and starting over scanning.
    QString status = m_vm->statusText();
    const bool problem = !status.isEmpty();
    if (!problem) {
        if (m_vm->isConnecting())
            status = L("Connecting to sensor...");
        else if (m_vm->isStarting())
            status = L("Preparing the scan...");
        else if (scanning)
            status = L("Scanning...");
    }
    m_status->setText(status);
    m_status->setAccessibleName(status);
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, problem ? errorColor(this) : hintColor(this));
    m_status->setPalette(pal);
    // When the scan is idle and there is no problem, the status line is hidden rather than left
    // blank.
    m_status->setVisible(!status.isEmpty());

    // A problem line says why the list is empty; the empty text would only contradict it.
    const bool empty = m_vm->listModel()->rowCount() == 0;
    m_empty->setVisible(empty && !problem);
    m_list->setVisible(!empty);
    // Starting counts as looking too, so the page does not invite a new search while one is being
    // prepared.
    m_empty->setText(scanning || m_vm->isStarting() ? L("Looking for gateways nearby...")
                                                    : L("No gateways found. Press Search to scan again."));
    QPalette emptyPal = m_empty->palette();
    emptyPal.setColor(QPalette::WindowText, hintColor(this));
    m_empty->setPalette(emptyPal);
}
