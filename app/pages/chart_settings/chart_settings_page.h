#pragma once

#include "pages/chart_settings/chart_settings_vm.h"
#include "shared/page_base.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

class CheckboxCommon;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class TextFieldValidateFormat;
class ChartModel;

// A round colour swatch button; its border is wider while it is the selected colour.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(QRgb color, int diameter, QWidget *parent = nullptr);
    QRgb color() const { return m_color; }
    void setColor(QRgb color);
    void setSelectedLook(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb m_color;
    int m_diameter;
    bool m_selected = false;
};

// The colour choice of one series: its name and the 23 swatches; a click picks one
// and closes the sheet.
class ChartColorSheet : public QDialog {
    Q_OBJECT
public:
    ChartColorSheet(const QString &name, QRgb current, QWidget *parent = nullptr);
    QList<ColorSwatch *> swatches() const { return m_swatches; }
    std::optional<QRgb> chosen() const { return m_chosen; }

private:
    QList<ColorSwatch *> m_swatches;
    std::optional<QRgb> m_chosen;
};

// "Chart Settings": time span, which values are charted in which colours, and the
// scaling and grid of both Y axes. It edits copies; "Apply Settings" reports the
// result through applied().
class ChartSettingsPage : public PageBase {
    Q_OBJECT
public:
    ChartSettingsPage(const ChartSettings &settings, const ChartValueList &values, QWidget *parent = nullptr);

    ChartSettingsVm *viewModel() const { return m_vm; }
    QSlider *timespanSlider() const { return m_slider; }
    QLabel *timespanLabel() const { return m_timespanLabel; }
    QPushButton *applyButton() const { return m_apply; }
    // One per chart value, in list order.
    const QList<CheckboxCommon *> &valueChecks() const { return m_valueChecks; }
    const QList<ColorSwatch *> &valueSwatches() const { return m_valueSwatches; }
    CheckboxCommon *autoScaleCheck(ChartSettingsVm::Axis axis) const;
    TextFieldValidateFormat *limitField(ChartSettingsVm::Axis axis, ChartSettingsVm::Limit limit) const;
    // The category sections shown, by title.
    QStringList categoryTitles() const { return m_categoryTitles; }

    // Opens the page as a sub-page over `parent`'s window with the model's settings and
    // values and waits until it closes; an applied result is stored into the model and
    // closes the page. True when applied.
    static QCoro::Task<bool> showFor(QWidget *parent, ChartModel *model);

signals:
    void applied(const ChartSettingsResult &result);

private:
    struct AxisWidgets {
        CheckboxCommon *autoScale = nullptr;
        QWidget *limits = nullptr;
        TextFieldValidateFormat *min = nullptr;
        TextFieldValidateFormat *max = nullptr;
        CheckboxCommon *horizontal = nullptr;
        CheckboxCommon *vertical = nullptr;
    };

    QWidget *buildTimespan();
    QWidget *buildSeries();
    QWidget *buildAxis(ChartSettingsVm::Axis axis, const QString &title);
    void chooseColor(int position);
    void sync();

    ChartSettingsVm *m_vm;
    QSlider *m_slider = nullptr;
    QLabel *m_timespanLabel = nullptr;
    QPushButton *m_apply = nullptr;
    QList<CheckboxCommon *> m_valueChecks;
    QList<ColorSwatch *> m_valueSwatches;
    QList<QLabel *> m_valueTitles;
    AxisWidgets m_axes[2];
    QStringList m_categoryTitles;
};
