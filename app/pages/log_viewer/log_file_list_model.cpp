/*
 * Presents the view model's filtered log files as a flat checkable list, and draws and drives each
 * row. The model keeps no copy and reads everything from LogFileViewerVm on demand. A list change
 * resets the model, a selection change repaints every row's check state, and ticking a row writes
 * straight back to the view model's selection. The delegate paints the check box, the elided name
 * and a separator. It turns clicks and keys into either a toggle through setData or an
 * openRequested signal.
 */
#include "pages/log_viewer/log_file_list_model.h"

#include "pages/log_viewer/log_file_viewer_vm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

LogFileListModel::LogFileListModel(LogFileViewerVm *vm, QObject *parent) : QAbstractListModel(parent), m_vm(vm)
{
    // The file list can change in any way, so the whole model is reset rather than rows being
    // inserted or removed.
    connect(vm, &LogFileViewerVm::listChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // The selection does not record which rows changed, so every row's check state is reported as
    // changed; with no rows there is nothing to report.
    connect(vm, &LogFileViewerVm::selectionChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    });
}

int LogFileListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent gets no rows because the list is flat; once the view model is destroyed m_vm
    // becomes null and the list is empty.
    return parent.isValid() || !m_vm ? 0 : int(m_vm->filteredFiles().size());
}

QVariant LogFileListModel::data(const QModelIndex &index, int role) const
{
    if (!m_vm || !index.isValid() || index.row() >= rowCount())
        return {};
    const QFileInfo &file = m_vm->filteredFiles().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return file.fileName();
    case Qt::ToolTipRole:
    case PathRole:
        return file.absoluteFilePath();
    case Qt::CheckStateRole:
        // The check state is looked up by absolute path, so it follows the file when filtering
        // moves it to another row.
        return m_vm->isSelected(file.absoluteFilePath()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool LogFileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_vm || role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
        return false;
    m_vm->setSelected(m_vm->filteredFiles().at(index.row()).absoluteFilePath(),
                      value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags LogFileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QRect LogFileDelegate::checkRect(const QRect &rowRect)
{
    const int size = 20;
    // A 20 px square 14 px from the row's left edge, centred vertically; in a 44 px row its top is
    // 12 px below the row's top.
    return QRect(rowRect.left() + 14, rowRect.top() + (rowRect.height() - size) / 2, size, size);
}

QSize LogFileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight);
    return size;
}

void LogFileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    painter->save();

    // Background: hover and the keyboard's current row.
    QColor highlight = opt.palette.color(QPalette::Highlight);
    // Focus tints more strongly than hover, and a focused row under the mouse gets only the focus
    // tint.
    if (opt.state & QStyle::State_HasFocus) {
        highlight.setAlphaF(0.18);
        painter->fillRect(opt.rect, highlight);
    } else if (opt.state & QStyle::State_MouseOver) {
        highlight.setAlphaF(0.08);
        painter->fillRect(opt.rect, highlight);
    }

    QStyleOptionViewItem check = opt;
    check.rect = checkRect(opt.rect);
    // Only the enabled bit and on/off reach the indicator, so it is not drawn with the row's hover
    // or focus look.
    check.state = (opt.state & QStyle::State_Enabled) | (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);

    // Text begins 14 px right of the check box and stops 12 px before the row's end; for a row at
    // x 0 the box spans 14 to 33 and the text starts at 47. Middle elision keeps both the start
    // and the extension of a long name.
    const QRect textRect = opt.rect.adjusted(check.rect.right() - opt.rect.left() + 14, 0, -12, 0);
    painter->setPen(opt.palette.color(QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      opt.fontMetrics.elidedText(opt.text, Qt::ElideMiddle, textRect.width()));

    // The thin line between rows.
    QColor line = opt.palette.color(QPalette::Text);
    line.setAlphaF(0.15);
    painter->setPen(QPen(line, 1));
    painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
    painter->restore();
}

bool LogFileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    auto toggle = [&] {
        const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The view makes the row current; the action follows on release.
        return false;
    case QEvent::MouseButtonDblClick:
        // Taken here, so a double click does not open the file a second time.
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Releases of other buttons, or outside the row such as after dragging off it, are left to
        // the view.
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        // The hit zone is the check box grown by 8 px on each side, 36 px square, so a slightly
        // missed tap still ticks the row.
        if (checkRect(option.rect).adjusted(-8, -8, 8, 8).contains(mouse->position().toPoint()))
            toggle();
        else
            emit openRequested(index);
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning false for any other key leaves it to the view.
        if (key == Qt::Key_Space || key == Qt::Key_Select) {
            toggle();
            return true;
        }
        return false;
    }
    default:
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
}
