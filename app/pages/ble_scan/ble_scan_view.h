#pragma once

#include "shared/page_base.h"

#include "lib_pellix/pellix_records.h"
#include "pages/ble_scan/ble_scan_vm.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class AppScope;
class BusySpinner;
class QLabel;
class QListView;
class QPushButton;

// Draws the signal bars of a gateway (full, two, one, weak one, crossed-out none).
QPixmap signalPixmap(int rssi, int size, qreal devicePixelRatio = 1.0);

// One gateway: heading (name), "Address: <MAC>", "already connected", the signal bars at
// the right, the location and one line per advertised value. Connected gateways are
// drawn at half opacity in the disabled colour.
class GatewayRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Which part of a row a point is in: "title", "subtitle" or "details".
    static QString partAt(const QRect &row, const QPoint &point);
};

// The gateway scan page, opened by the Connect page for Bluetooth: it scans from the
// moment it is shown, lists the gateways and connects to the one the user picks. Without
// a selection callback of its own (setOnSelected), a pick is written into the connection
// settings and connected through the communication service with the gateway password
// callbacks. The page asks to be closed after an authenticated connect or "Close".
class BleScanView : public PageBase {
    Q_OBJECT
public:
    explicit BleScanView(AppScope &scope, QWidget *parent = nullptr);
    ~BleScanView() override;

    BleScanVm *viewModel() const { return m_vm; }
    void setOnSelected(BleScanVm::OnSelected onSelected);

    QListView *listView() const { return m_list; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *closeButton() const { return m_close; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *scanIcon() const { return m_scanIcon; }

signals:
    // The user picked this gateway (its MAC and location are in the settings now).
    void gatewayPicked(const GateWay &gateway);
    // The picked gateway is connected and authenticated; closeRequested() follows.
    void connected();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void render();
    void activateRow(int row, const QString &part);
    QCoro::Task<> connectPicked(GateWay gateway);
    static QCoro::Task<> connectThroughPage(QPointer<BleScanView> self, GateWay gateway);

    AppScope &m_scope;
    BleScanVm *m_vm;
    QLabel *m_title;
    QLabel *m_scanIcon;
    QLabel *m_status;
    BusySpinner *m_spinner;
    QListView *m_list;
    QLabel *m_empty;
    QPushButton *m_search;
    QPushButton *m_close;
    bool m_initialized = false;
};
