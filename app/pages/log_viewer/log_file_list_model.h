#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

class LogFileViewerVm;

// The filtered log files of the viewer as a list: the file name, and the selection
// as the row's check state.
class LogFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1 };

    explicit LogFileListModel(LogFileViewerVm *vm, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QPointer<LogFileViewerVm> m_vm;
};

// One row: the check box, the file name, a thin line below. A click on the check
// box (or Space) ticks the row; a click elsewhere on it asks to open the file.
class LogFileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 44;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The check box of a row drawn in `rowRect`.
    static QRect checkRect(const QRect &rowRect);

signals:
    void openRequested(const QModelIndex &index);
};
