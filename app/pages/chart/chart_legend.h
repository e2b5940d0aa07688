#pragma once

#include "models/chart/chart_model.h"

#include <QDialog>
#include <QWidget>

class QBoxLayout;

// One legend entry: the line's colour as a dot and "<name> [<unit>]" on one line,
// cut with an ellipsis (the full text as tooltip). Smaller on narrow windows.
class ChartLegendEntry : public QWidget {
    Q_OBJECT
public:
    ChartLegendEntry(const ChartValuePtr &value, bool compact, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    int m_dot;
    int m_gap;
    int m_side;
    QFont m_font;
};

// "<name> [<unit>]".
QString chartLegendText(const ChartValue &value);
// True on windows narrower than 400.
bool chartLegendCompact(const QWidget *context);

// The inline legend above the plot: the entries of the left lines, then of the right
// lines, in one centred row when they fit, else one below the other (5 apart).
class ChartLegend : public QWidget {
    Q_OBJECT
public:
    explicit ChartLegend(QWidget *parent = nullptr);
    void setEntries(const ChartValueList &values);
    const ChartValueList &entries() const { return m_values; }
    bool isRow() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    int neededWidth() const;
    ChartValueList m_values;
    QBoxLayout *m_layout;
    bool m_row = true;
    bool m_compact = false;
};

// The legend of the full-screen view, opened by its legend button: the title
// "Legend" and the entries, or "No series visible." without lines.
class ChartLegendSheet : public QDialog {
    Q_OBJECT
public:
    ChartLegendSheet(const ChartValueList &values, QWidget *parent = nullptr);
};
