/*
 * Builds and places the "Jump To Section" sheet. The constructor fills a one-column tree from the
 * entries, with sub-entries as children of their entry and each item carrying its section key in a
 * user role. It styles the tree from the palette, lays a dimming scrim over the parent window and
 * watches that window. On every show and every window resize or move, place sizes the sheet to its
 * rows, caps it, and pins it centred to the window's bottom edge. choose reports the key once
 * through chosen and accepts; the sheet is then deleted on close, and its destructor removes the
 * scrim.
 */
#include "utils/config_navigation/section_sheet.h"

#include "shared/texts.h"

#include "qr_widgets/common/common_look.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxWidth = 640;
constexpr int kIndent = 16;
// choose reads the key back from this role; the display role holds the title.
constexpr int kSectionKeyRole = Qt::UserRole;

// Alpha is written as 0 to 255, not as a fraction: the hover tint at alphaF 0.08 comes out as
// roughly 20.
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The title is also the tooltip, so a title cut off at the sheet's edge (the horizontal scroll bar
// is off) can still be read.
QTreeWidgetItem *entryItem(const SectionEntry &entry)
{
    auto *item = new QTreeWidgetItem(QStringList{entry.title});
    item->setData(0, kSectionKeyRole, entry.sectionKey);
    item->setToolTip(0, entry.title);
    return item;
}

} // namespace

SectionSheet::SectionSheet(const QList<SectionEntry> &entries, QWidget *window)
    : QDialog(window, Qt::Popup | Qt::FramelessWindowHint), m_window(window)
{
    setObjectName(QStringLiteral("sectionSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A tap beside the sheet closes it and does nothing else.
    setAttribute(Qt::WA_NoMouseReplay);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(8);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("sectionSheetHeading"));
    m_heading->setFont(sizedFont(font(), 18, QFont::DemiBold));
    column->addWidget(m_heading);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("noSectionsText"));
    m_empty->setWordWrap(true);
    // Exactly one of the empty text and the list is shown, and place measures whichever it is.
    m_empty->setVisible(entries.isEmpty());
    column->addWidget(m_empty);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("sectionList"));
    m_list->setHeaderHidden(true);
    m_list->setColumnCount(1);
    m_list->setIndentation(kIndent);
    m_list->setUniformRowHeights(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFont(sizedFont(font(), 16));
    m_list->header()->setStretchLastSection(true);
    m_list->setVisible(!entries.isEmpty());
    for (const SectionEntry &entry : entries) {
        QTreeWidgetItem *item = entryItem(entry);
        for (const SectionEntry &sub : entry.subEntries)
            item->addChild(entryItem(sub));
        m_list->addTopLevelItem(item);
    }
    // Groups start open. place counts a child's row only while its parent is expanded, and it runs
    // only on show, resize or move, so opening or closing a group does not resize the sheet at
    // once.
    m_list->expandAll();
    // The arrows of the groups take room only when there are groups with sub-entries.
    m_list->setRootIsDecorated(std::any_of(entries.begin(), entries.end(),
                                           [](const SectionEntry &entry) { return !entry.subEntries.isEmpty(); }));
    // The keyboard cursor starts on the first entry without selecting it, so no entry looks chosen
    // before a tap.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    column->addWidget(m_list, 1);

    // The hover tint is the text colour at 8% and the selection pill is the highlight colour at
    // 22%, so both follow the palette.
    const QColor text = palette().color(QPalette::WindowText);
    QColor hover = text;
    hover.setAlphaF(0.08f);
    QColor pill = palette().color(QPalette::Highlight);
    pill.setAlphaF(0.22f);
    m_list->setStyleSheet(
        QStringLiteral("QTreeWidget#sectionList { background: transparent; outline: none; }"
                       "QTreeWidget#sectionList::item { padding: 10px 8px; border-radius: 8px; color: %1; }"
                       "QTreeWidget#sectionList::item:hover { background: %2; }"
                       "QTreeWidget#sectionList::item:selected { background: %3; color: %1; }"
                       "QTreeWidget#sectionList::item:focus { border: 1px solid %4; }")
            .arg(text.name(), rgba(hover), rgba(pill), primaryColor(this).name()));
    // A tap, or Enter on the entry with the focus. A tap on a group's arrow only opens or
    // closes the group.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { choose(item); });
    // One tap can emit both a click and an activation; m_chosen in choose lets only the first one
    // count.
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { choose(item); });

    // The window under the sheet is dimmed while it is open.
    if (window) {
        // The scrim is a child of the window, not of the sheet, so the destructor deletes it; the
        // QPointer is null if the window has already deleted it.
        auto *scrim = new QWidget(window);
        scrim->setObjectName(QStringLiteral("sectionSheetScrim"));
        scrim->setAttribute(Qt::WA_StyledBackground);
        scrim->setStyleSheet(QStringLiteral("QWidget#sectionSheetScrim { background-color: rgba(0, 0, 0, 138); }"));
        // The scrim covers the whole window now; place keeps it matched after resizes.
        scrim->setGeometry(window->rect());
        scrim->show();
        scrim->raise();
        m_scrim = scrim;
        // eventFilter uses this to place the sheet again when the window is resized or moved.
        window->installEventFilter(this);
    }
    bindTexts(this, [this] { retranslate(); });
}

SectionSheet::~SectionSheet()
{
    delete m_scrim.data();
}

void SectionSheet::retranslate()
{
    // One translated title serves the window title, the heading and both accessible names.
    const QString title = L("Jump To Section");
    setWindowTitle(title);
    setAccessibleName(title);
    m_heading->setText(title);
    m_list->setAccessibleName(title);
    m_empty->setText(L("This page shows no sections to jump to yet."));
}

void SectionSheet::choose(QTreeWidgetItem *item)
{
    // A later call, such as a click after an activation, is ignored, and so is a null item.
    if (m_chosen || !item)
        return;
    m_chosen = true;
    const QString key = item->data(0, kSectionKeyRole).toString();
    emit chosen(key);
    // The signal is emitted before accept, so receivers run while the sheet still exists; closing
    // then deletes it.
    accept();
}

void SectionSheet::place()
{
    // Without a window there is nothing to measure against, so the geometry stays as it is.
    if (!m_window)
        return;
    if (m_scrim)
        m_scrim->setGeometry(m_window->rect());
    // The list's rows as far as they fit into 9/16 of the window; it scrolls beyond.
    int rows = 0;
    // Rows are summed from the visual rects: three top rows and two open children of 42 px each
    // give rows = 210.
    for (QTreeWidgetItemIterator it(m_list, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        const QTreeWidgetItem *parent = (*it)->parent();
        if (!parent || parent->isExpanded())
            rows += m_list->visualItemRect(*it).height();
    }
    const QMargins margins = layout()->contentsMargins();
    int height = margins.top() + m_heading->sizeHint().height() + layout()->spacing() + margins.bottom();
    // With margins 16 and 12, a 24 px heading, spacing 8, no frame and 210 px of rows:
    // 16+24+8+12+210+4 = 274.
    height += m_list->isVisible() ? rows + 2 * m_list->frameWidth() + 4 : m_empty->sizeHint().height();
    // An 800 px high window caps the height at 450; the list scrolls beyond that.
    height = std::min(height, m_window->height() * 9 / 16);
    const int width = std::min(kMaxWidth, m_window->width());
    // The sheet is a top-level popup, so window coordinates are mapped to global ones. A 1000 px
    // wide window gives width 640 and x offset 180.
    const QPoint origin = m_window->mapToGlobal(QPoint((m_window->width() - width) / 2, m_window->height() - height));
    setGeometry(QRect(origin, QSize(width, height)));
}

void SectionSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The sheet is placed on every show, after the base handling.
    place();
    (m_list->isVisible() ? static_cast<QWidget *>(m_list) : this)->setFocus(Qt::PopupFocusReason);
}

void SectionSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel outline runs along the top edge; the half-pixel y keeps the antialiased line on
    // a single row.
    p.fillRect(rect(), surfaceColor(this));
    p.setPen(QPen(outlineColor(this), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

bool SectionSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes and moves of the watched window count, and only while the sheet is shown; every
    // event is still passed on.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        place();
    return QDialog::eventFilter(watched, event);
}
