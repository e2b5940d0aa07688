/*
 * Provides the framing widgets: an outlined group box with its title set into the border line, a
 * collapsible tile with a clickable header, a padded rounded card, a box with a primary-coloured
 * outline, and a three-dot button that pops up an action menu. The group box reserves a top margin
 * equal to its title's line height, recomputed when the font scale changes. Its paintEvent cuts a
 * gap in the outline where the title sits. The tile keeps two flags: the owner's last request and
 * the shown state. A header click flips the shown state and emits expansionChanged; an owner
 * request changes it silently.
 */
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/readable_text.h"
#include "qr_widgets/common/scroll_into_view.h"

#include "qr_i18n/app_localizations.h"

#include "qr_widgets/common/common_icons.h"

#include <QMenu>
#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// The title's distance from the left edge; the outline gap starts kTitleGap px before it and ends
// kTitleGap px after the title.
constexpr int kTitleInset = 12;
constexpr int kTitleGap = 4;
} // namespace

GroupBoxCommon::GroupBoxCommon(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    // Its painted title names the group on the accessibility bus.
    static const bool readable = (makeReadable("GroupBoxCommon", QAccessible::Grouping), true);
    Q_UNUSED(readable);
    setReadableText(this, title);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(8);
    m_scale = new FontScaleWatcher(this);
    connect(m_scale, &FontScaleWatcher::scaleChanged, this, [this] {
        updateMargins();
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumWidth(100);
    updateMargins();
    if (content)
        setContent(content);
}

double GroupBoxCommon::titleFontSize() const
{
    return FieldFontSize::label * FieldFontSize::floatingFactor * m_scale->scale();
}

void GroupBoxCommon::setTitle(const QString &title)
{
    m_title = title;
    setReadableText(this, title);
    updateMargins();
    update();
}

void GroupBoxCommon::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // The group box owns its content: the previous widget is deleted, and a null argument just
    // clears it. The equality check above keeps the current content from being deleted and then
    // re-added.
    delete m_content;
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

void GroupBoxCommon::updateMargins()
{
    const int band = QFontMetrics(sizedFont(font(), titleFontSize())).height();
    // The top margin is the title's line height plus 4 px, so the content starts below the title
    // sitting on the outline.
    m_layout->setContentsMargins(12, band + 4, 12, 12);
}

QSize GroupBoxCommon::minimumSizeHint() const
{
    const QSize s = QWidget::minimumSizeHint();
    return QSize(std::max(100, s.width()), s.height());
}

void GroupBoxCommon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The title shrinks to fit the width between both insets. The band below is measured on the
    // unshrunk size, so the outline does not move with the title's length.
    const double size = adaptiveFontSize(m_title, font(), titleFontSize(), width() - 2 * kTitleInset);
    const QFont titleFont = sizedFont(font(), size);
    const int band = QFontMetrics(sizedFont(font(), titleFontSize())).height();
    const double top = band / 2.0;
    const double titleWidth = m_title.isEmpty() ? 0 : QFontMetricsF(titleFont).horizontalAdvance(m_title);
    p.save();
    if (titleWidth > 0) {
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath gap;
        // Example: a 60 px title cuts the outline from x 8 to x 76. The gap is top+2 high, so it
        // covers the 1 px line drawn at y = top.
        gap.addRect(QRectF(kTitleInset - kTitleGap, 0, titleWidth + 2 * kTitleGap, top + 2));
        p.setClipPath(clip.subtracted(gap));
    }
    p.setPen(QPen(outlineColor(this), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, top, width() - 1, height() - top - 0.5), 10, 10);
    // Restoring drops the clip before the title text is drawn.
    p.restore();
    if (titleWidth > 0) {
        p.setFont(titleFont);
        p.setPen(bodyColor(this));
        p.drawText(QRectF(kTitleInset, 0, titleWidth + 1, band), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   m_title);
    }
}

// ---------------------------------------------------------------------------

ExpansionHeader::ExpansionHeader(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    // Medium title style.
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    setFont(f);
}

void ExpansionHeader::setExpandedLook(bool expanded)
{
    m_expanded = expanded;
    update();
}

QSize ExpansionHeader::sizeHint() const
{
    const QFontMetrics fm(font());
    // Width adds 56 px: 16 px of left padding, the 24 px icon and 16 px of right padding. Height
    // is at least 48 px.
    return QSize(fm.horizontalAdvance(text()) + 56, std::max(48, fm.height() + 16));
}

QSize ExpansionHeader::minimumSizeHint() const
{
    return QSize(80, sizeHint().height());
}

void ExpansionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if ((underMouse() || hasFocus()) && isEnabled()) {
        QColor h = bodyColor(this);
        // Focus shows a stronger tint (10%) than hover (5%).
        h.setAlphaF(hasFocus() ? 0.10 : 0.05);
        p.fillRect(rect(), h);
    }
    const int icon = 24;
    // The text gets the width left after both 16 px paddings and the icon, and shrinks to fit it.
    const int available = width() - 16 - icon - 16;
    const double size = adaptiveFontSize(text(), font(), font().pixelSize(), available);
    QFont f = sizedFont(font(), size, font().weight());
    p.setFont(f);
    const QColor c = m_expanded ? primaryColor(this) : bodyColor(this);
    p.setPen(c);
    p.drawText(QRect(16, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    p.drawPixmap(width() - 16 - icon, (height() - icon) / 2,
                 commonIconPixmap(m_expanded ? CommonIcon::ExpandLess : CommonIcon::ExpandMore, c, icon,
                                  devicePixelRatioF()));
}

// m_ownerFlag is the owner's last requested state; m_expanded is what is shown, which header
// clicks can change.
ExpansionTileCommon::ExpansionTileCommon(const QString &title, bool expanded, QWidget *parent)
    : QWidget(parent), m_ownerFlag(expanded), m_expanded(expanded)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ExpansionHeader(this);
    m_header->setText(title);
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_body);
    m_contentLayout->setContentsMargins(16, 4, 16, 12);
    m_contentLayout->setSpacing(8);
    m_contentLayout->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_body);
    connect(m_header, &QAbstractButton::clicked, this, &ExpansionTileCommon::toggle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    apply(expanded);
}

void ExpansionTileCommon::setTitle(const QString &title)
{
    m_header->setText(title);
    m_header->updateGeometry();
}

void ExpansionTileCommon::addContent(QWidget *widget)
{
    m_contentLayout->addWidget(widget);
}

void ExpansionTileCommon::setExpanded(bool expanded)
{
    // Compared with the owner's last request, not the shown state. If the owner asks for expanded,
    // the user collapses the tile, and the owner asks for expanded again, the tile stays
    // collapsed.
    if (expanded == m_ownerFlag)
        return;
    m_ownerFlag = expanded;
    apply(expanded);
}

void ExpansionTileCommon::toggle()
{
    // Only user clicks emit, so setExpanded from the owner raises no signal.
    apply(!m_expanded);
    emit expansionChanged(m_expanded);
}

void ExpansionTileCommon::apply(bool expanded)
{
    m_expanded = expanded;
    m_body->setVisible(expanded);
    m_header->setExpandedLook(expanded);
}

// ---------------------------------------------------------------------------

CardCommon::CardCommon(QWidget *content, QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    setContentPadding(0);
    if (content)
        m_layout->addWidget(content);
}

void CardCommon::setContentPadding(int padding)
{
    m_padding = padding;
    // 8 px margin outside the card, then the padding inside it.
    m_layout->setContentsMargins(8 + padding, 8 + padding, 8 + padding, 8 + padding);
}

void CardCommon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 8.5 inset matches the outer margin and puts the 1 px edge on pixel centres.
    const QRectF card = QRectF(rect()).adjusted(8.5, 8.5, -8.5, -8.5);
    QColor edge = outlineColor(this);
    edge.setAlphaF(0.35);
    p.setPen(QPen(edge, 1));
    p.setBrush(surfaceColor(this));
    p.drawRoundedRect(card, 12, 12);
}

// ---------------------------------------------------------------------------

DecoratedBoxCommon::DecoratedBoxCommon(QWidget *content, QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 8, 8, 8);
    if (content)
        m_layout->addWidget(content);
}

void DecoratedBoxCommon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(primaryColor(this), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---------------------------------------------------------------------------

ContextMenuCommon::ContextMenuCommon(const QList<ContextMenuEntry> &entries, QWidget *parent)
    : IconButton(CommonIcon::VerticalDots, L("More actions"), parent), m_entries(entries)
{
    connect(this, &QAbstractButton::clicked, this, &ContextMenuCommon::openMenu);
}

void ContextMenuCommon::setEntries(const QList<ContextMenuEntry> &entries)
{
    // Takes effect the next time the menu opens; an open menu keeps its old actions.
    m_entries = entries;
}

void ContextMenuCommon::choose(int index)
{
    // Emits the entry's value, not its index; out-of-range indexes are ignored.
    if (index >= 0 && index < m_entries.size())
        emit selected(m_entries[index].value);
}

void ContextMenuCommon::openMenu()
{
    if (m_entries.isEmpty())
        return;
    // A fresh menu is built on each click, so it always shows the current entries. It is deleted
    // once it hides.
    auto *menu = new QMenu(this);
    for (int i = 0; i < m_entries.size(); ++i) {
        QAction *a = menu->addAction(m_entries[i].text);
        // Each action captures its own index, which choose() checks against the entries current at
        // the time of the click.
        connect(a, &QAction::triggered, this, [this, i] { choose(i); });
    }
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    scrollIntoView(this);
    // popup() returns at once and places the menu at the button's lower-left corner in screen
    // coordinates, after the button has been scrolled into view.
    menu->popup(mapToGlobal(QPoint(0, height())));
}
