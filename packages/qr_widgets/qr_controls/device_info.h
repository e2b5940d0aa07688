#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

// One device-information entry: a name and its current value text.
struct DeviceInfoEntry {
    QString name;
    QString value;
};

// `DeviceInfo`: the framed grid of device-information cells. Cells per row by the
// window width (below 600 px 2, up to 1000 px 3, above 4), 150 px wide (120 px in
// windows narrower than 400 px), spread evenly and aligned at their tops; a short
// last row is filled with empty cells; 20 px between rows.
class DeviceInfo : public QWidget {
    Q_OBJECT
public:
    explicit DeviceInfo(const QList<DeviceInfoEntry> &entries = {}, QWidget *parent = nullptr);
    void setEntries(const QList<DeviceInfoEntry> &entries);
    QList<DeviceInfoEntry> entries() const { return m_entries; }

    static int columnsForWindowWidth(int windowWidth);
    static int cellWidthForWindowWidth(int windowWidth);

    int columnCount() const { return m_columns; }
    int rowCount() const;
    int cellWidth() const { return m_cellWidth; }
    // The cell widgets of one row (empty filler cells included).
    QList<QWidget *> rowCells(int row) const;

    // The grid follows the window's width, so it must not hold the window wide:
    // its minimum is two narrow cells, whatever the current column count.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void attachWindow();
    void rebuild(bool force);

    QList<DeviceInfoEntry> m_entries;
    QVBoxLayout *m_rows;
    QList<QWidget *> m_rowWidgets;
    QPointer<QWidget> m_window;
    int m_columns = 0;
    int m_cellWidth = 0;
};
