/*
 * Builds the chart settings page and the colour picker it opens, and runs the page as a sub-page.
 * ChartSettingsPage asks ChartSettingsVm for its starting values, builds one section for the time
 * span, one for the series and one for each Y axis, and connects every control straight to a
 * setter of the view model. Each setter emits changed(), and sync() then copies the whole
 * view-model state back into the widgets, so a refused or adjusted edit shows up in its control.
 * "Apply Settings" calls apply(); its applied() result passes through the page to showFor(), which
 * closes the page and stores the result in the model.
 */
#include "pages/chart_settings/chart_settings_page.h"

#include "models/chart/chart_model.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Index into m_axes: 0 for the left axis, 1 for the right.
int axisIndex(ChartSettingsVm::Axis axis)
{
    return axis == ChartSettingsVm::Axis::left ? 0 : 1;
}

// A collapsible section in its bordered box.
ExpansionTileCommon *section(QVBoxLayout *column, const QString &title, bool expanded, QWidget *parent)
{
    // The tile is created without a parent and given to the DecoratedBoxCommon; the box is the
    // widget the column holds.
    auto *tile = new ExpansionTileCommon(title, expanded);
    tile->setAccessibleName(title);
    auto *box = new DecoratedBoxCommon(tile, parent);
    column->addWidget(box);
    return tile;
}

QString categoryTitle(ChartValueCategory category)
{
    // Any category that is not listed here gets an empty title.
    switch (category) {
    case ChartValueCategory::actuals: return L("Actuals");
    case ChartValueCategory::valuesTab: return QStringLiteral("Values");
    case ChartValueCategory::raw: return QStringLiteral("RAW");
    }
    return QString();
}

} // namespace

// The accessible name is the colour as "#rrggbb", because the swatch shows no text.
ColorSwatch::ColorSwatch(QRgb color, int diameter, QWidget *parent)
    : QAbstractButton(parent), m_color(color), m_diameter(diameter)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QColor::fromRgba(color).name());
}

void ColorSwatch::setColor(QRgb color)
{
    // An unchanged colour skips the repaint; sync() calls this for every row on every change.
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ColorSwatch::setSelectedLook(bool selected)
{
    m_selected = selected;
    update();
}

QSize ColorSwatch::sizeHint() const
{
    // Four pixels more than the circle, so the focus rectangle and a 2 px selected border fit
    // around it.
    return QSize(m_diameter + 4, m_diameter + 4);
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const double border = m_selected ? 2.0 : 1.0;
    QColor edge = m_selected ? pal.color(QPalette::WindowText) : pal.color(QPalette::Mid);
    painter.setPen(QPen(edge, border));
    painter.setBrush(QColor::fromRgba(m_color));
    // The circle is centred in the widget. It is shrunk by half the pen width on each side so the
    // stroke stays inside the diameter: for a diameter of 22 and a border of 2, the ellipse
    // rectangle is 20 px wide and the stroke reaches the full 22.
    const QRectF circle((width() - m_diameter) / 2.0, (height() - m_diameter) / 2.0, m_diameter, m_diameter);
    painter.drawEllipse(circle.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    // The dotted focus frame is the only sign of keyboard focus.
    if (hasFocus()) {
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

ChartColorSheet::ChartColorSheet(const QString &name, QRgb current, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(name);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    auto *title = new QLabel(name, this);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    // Only the swatch whose colour equals `current` gets the selected look; if no choice matches,
    // none is marked.
    const QList<QRgb> &choices = chartColorChoices();
    constexpr int perRow = 8;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        auto *swatch = new ColorSwatch(choices.at(i), 30, this);
        swatch->setSelectedLook(choices.at(i) == current);
        // The colour is copied out of the list so that each click handler keeps its own value.
        const QRgb color = choices.at(i);
        connect(swatch, &QAbstractButton::clicked, this, [this, color] {
            // m_chosen is set before accept(), so a handler of accepted() can read it through
            // chosen().
            m_chosen = color;
            accept();
        });
        // Eight per row, filled row by row: choice 10 goes to row 1, column 2.
        grid->addWidget(swatch, int(i / perRow), int(i % perRow));
        m_swatches.append(swatch);
    }
    layout->addLayout(grid);
}

ChartSettingsPage::ChartSettingsPage(const ChartSettings &settings, const ChartValueList &values, QWidget *parent)
    : PageBase(parent), m_vm(new ChartSettingsVm(settings, values, this))
{
    setViewModel(m_vm);
    setAccessibleName(QStringLiteral("Chart Settings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *title = new QLabel(QStringLiteral("Chart Settings"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setContentsMargins(16, 12, 16, 4);
    outer->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // The order of these calls fixes the order of the sections. Each build method also stores the
    // widgets that sync() updates later, so all of them must run before sync().
    section(column, QStringLiteral("Timespan"), true, content)->addContent(buildTimespan());
    section(column, QStringLiteral("Chart Series"), true, content)->addContent(buildSeries());
    section(column, QStringLiteral("Left Axis Y"), true, content)
        ->addContent(buildAxis(ChartSettingsVm::Axis::left, QStringLiteral("Left Axis Y")));
    section(column, QStringLiteral("Right Axis Y"), true, content)
        ->addContent(buildAxis(ChartSettingsVm::Axis::right, QStringLiteral("Right Axis Y")));
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 16);
    m_apply = new ButtonFilledCommon(QStringLiteral("Apply Settings"), this);
    m_apply->setAccessibleName(QStringLiteral("Apply Settings"));
    footer->addWidget(m_apply);
    outer->addLayout(footer);

    // The button only asks the view model to apply. The result comes back through the view model's
    // applied(), which is forwarded as the page's own applied().
    connect(m_apply, &QPushButton::clicked, m_vm, [this] { m_vm->apply(); });
    connect(m_vm, &ChartSettingsVm::applied, this, &ChartSettingsPage::applied);
    connect(m_vm, &ChartSettingsVm::changed, this, &ChartSettingsPage::sync);
    // Fills the labels, colours and visibility that the build methods leave unset, such as the
    // hidden limit fields of an auto-scaled axis.
    sync();
}

QWidget *ChartSettingsPage::buildTimespan()
{
    auto *box = new QWidget;
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 0, 8, 8);
    m_timespanLabel = new QLabel(box);
    layout->addWidget(m_timespanLabel);
    m_slider = new QSlider(Qt::Horizontal, box);
    // The slider counts steps of timespanStep seconds: 30 to 300 s becomes 6 to 60, and slider
    // value 12 means 60 s.
    m_slider->setRange(ChartSettingsVm::minTimespan / ChartSettingsVm::timespanStep,
                       ChartSettingsVm::maxTimespan / ChartSettingsVm::timespanStep);
    // With a page step of 1, a click on the groove or Page Up/Down moves the time span by one step
    // of 5 s.
    m_slider->setPageStep(1);
    m_slider->setAccessibleName(QStringLiteral("Timespan"));
    m_slider->setValue(m_vm->timespan() / ChartSettingsVm::timespanStep);
    connect(m_slider, &QSlider::valueChanged, m_vm,
            [this](int step) { m_vm->setTimespan(step * ChartSettingsVm::timespanStep); });
    layout->addWidget(m_slider);
    return box;
}

QWidget *ChartSettingsPage::buildSeries()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(300);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *inner = new QWidget(scroll);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    const ChartValueList &values = m_vm->chartValues();
    // All three lists are indexed by the value's position in chartValues(), not by its row on
    // screen. A click handler and sync() therefore refer to the same value even though rows are
    // grouped by category.
    m_valueChecks.resize(values.size());
    m_valueSwatches.resize(values.size());
    m_valueTitles.resize(values.size());
    for (ChartValueCategory category :
         {ChartValueCategory::actuals, ChartValueCategory::valuesTab, ChartValueCategory::raw}) {
        QList<int> positions;
        for (qsizetype i = 0; i < values.size(); ++i)
            if (values.at(i)->category == category)
                positions.append(int(i));
        // A category with no values gets no section and no entry in m_categoryTitles.
        if (positions.isEmpty())
            continue;
        const QString title = categoryTitle(category);
        m_categoryTitles << title;
        // The RAW section starts collapsed; the other two start open.
        auto *tile = new ExpansionTileCommon(title, category != ChartValueCategory::raw, inner);
        tile->setAccessibleName(title);
        for (int position : positions) {
            const ChartValuePtr &value = values.at(position);
            auto *row = new QWidget(tile);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(4, 0, 4, 0);
            auto *swatch = new ColorSwatch(value->color, 22, row);
            swatch->setToolTip(QStringLiteral("Series color"));
            swatch->setAccessibleName(QStringLiteral("Series color"));
            // The handler captures the list position, not the swatch, so chooseColor() looks up
            // the current name and colour when it is clicked.
            connect(swatch, &QAbstractButton::clicked, this, [this, position] { chooseColor(position); });
            auto *label = new QLabel(row);
            const QString text = value->name + QStringLiteral(" [") + value->unit + QLatin1Char(']');
            label->setText(text);
            label->setToolTip(text);
            label->setMinimumWidth(40);
            // Ignored width lets long "name [unit]" texts be cut off instead of widening the page;
            // the tooltip carries the full text.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto *check = new CheckboxCommon(QString(), value->enabled, row);
            check->setAccessibleName(text);
            check->box()->setAccessibleName(text);
            connect(check, &CheckboxCommon::changed, m_vm,
                    [this, position](bool on) { m_vm->setValueEnabled(position, on); });
            rowLayout->addWidget(swatch);
            rowLayout->addWidget(label, 1);
            rowLayout->addWidget(check);
            tile->addContent(row);
            m_valueChecks[position] = check;
            m_valueSwatches[position] = swatch;
            m_valueTitles[position] = label;
        }
        column->addWidget(tile);
    }
    column->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

QWidget *ChartSettingsPage::buildAxis(ChartSettingsVm::Axis axis, const QString &title)
{
    using Limit = ChartSettingsVm::Limit;
    // The reference stays valid because m_axes is a fixed member array.
    AxisWidgets &w = m_axes[axisIndex(axis)];
    auto *box = new QWidget;
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setAlignment(Qt::AlignLeft);
    w.autoScale = new CheckboxCommon(QStringLiteral("Auto Scale"), m_vm->axis(axis).autoScale, box);
    w.autoScale->setAccessibleName(title + QStringLiteral(" Auto Scale"));
    connect(w.autoScale, &CheckboxCommon::changed, m_vm, [this, axis](bool on) { m_vm->setAutoScale(axis, on); });
    layout->addWidget(w.autoScale);

    w.limits = new QWidget(box);
    auto *limits = new QVBoxLayout(w.limits);
    limits->setContentsMargins(0, 0, 0, 0);
    // The helper captures by reference only for use while buildAxis() runs. The handlers it
    // connects capture axis and limit by value, because they outlive this call.
    auto makeField = [&](Limit limit, const QString &label) {
        auto *field = new TextFieldValidateFormat(label, m_vm->limitText(axis, limit), w.limits);
        field->setAccessibleName(title + QLatin1Char(' ') + label);
        field->lineEdit()->setAccessibleName(title + QLatin1Char(' ') + label);
        // Digits with an optional minus and one decimal point: dew point and
        // temperature limits are often below zero.
        field->setInputFilters({[](const QString &, const QString &next) -> std::optional<QString> {
            if (!ChartSettingsVm::isLimitInput(next))
                return std::nullopt;
            // The proposed text passes only when isLimitInput() accepts it as a partial number.
            return next;
        }});
        field->setContentsMargins(10, 10, 10, 10);
        connect(field, &TextFieldValidateFormat::textChanged, m_vm,
                [this, axis, limit](const QString &text) { m_vm->setLimitText(axis, limit, text); });
        limits->addWidget(field);
        return field;
    };
    w.min = makeField(Limit::min, QStringLiteral("Min Value"));
    w.max = makeField(Limit::max, QStringLiteral("Max Value"));
    layout->addWidget(w.limits);

    w.horizontal = new CheckboxCommon(QStringLiteral("Horizontal Grid Lines"), m_vm->axis(axis).horizontalGridLines, box);
    w.horizontal->setAccessibleName(title + QStringLiteral(" Horizontal Grid Lines"));
    connect(w.horizontal, &CheckboxCommon::changed, m_vm,
            [this, axis](bool on) { m_vm->setHorizontalGridLines(axis, on); });
    layout->addWidget(w.horizontal);
    w.vertical = new CheckboxCommon(QStringLiteral("Vertical Grid Lines"), m_vm->axis(axis).verticalGridLines, box);
    w.vertical->setAccessibleName(title + QStringLiteral(" Vertical Grid Lines"));
    connect(w.vertical, &CheckboxCommon::changed, m_vm,
            [this, axis](bool on) { m_vm->setVerticalGridLines(axis, on); });
    layout->addWidget(w.vertical);
    return box;
}

void ChartSettingsPage::sync()
{
    // The label shows the view model's time span, which setTimespan() has already clamped.
    m_timespanLabel->setText(QStringLiteral("%1 seconds").arg(m_vm->timespan()));
    m_slider->setToolTip(QString::number(m_vm->timespan()));
    const ChartValueList &values = m_vm->chartValues();
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A position stays null when its category was not given a row in buildSeries(), so it has
        // no widgets to update.
        if (!m_valueChecks.at(i))
            continue;
        m_valueChecks.at(i)->setValue(values.at(i)->enabled);
        m_valueSwatches.at(i)->setColor(values.at(i)->color);
        QPalette pal = m_valueTitles.at(i)->palette();
        // The series name is drawn in the series colour, beside the swatch.
        pal.setColor(QPalette::WindowText, QColor::fromRgba(values.at(i)->color));
        m_valueTitles.at(i)->setPalette(pal);
    }
    for (ChartSettingsVm::Axis axis : {ChartSettingsVm::Axis::left, ChartSettingsVm::Axis::right}) {
        AxisWidgets &w = m_axes[axisIndex(axis)];
        const AxisYSettings &settings = m_vm->axis(axis);
        w.autoScale->setValue(settings.autoScale);
        // While auto-scaling, the min and max fields are hidden. Turning auto-scale off shows
        // them, filled by setAutoScale() with two-decimal text.
        w.limits->setVisible(!settings.autoScale);
        w.min->setValueText(m_vm->limitText(axis, ChartSettingsVm::Limit::min));
        w.max->setValueText(m_vm->limitText(axis, ChartSettingsVm::Limit::max));
        w.horizontal->setValue(settings.horizontalGridLines);
        w.vertical->setValue(settings.verticalGridLines);
    }
}

CheckboxCommon *ChartSettingsPage::autoScaleCheck(ChartSettingsVm::Axis axis) const
{
    return m_axes[axisIndex(axis)].autoScale;
}

TextFieldValidateFormat *ChartSettingsPage::limitField(ChartSettingsVm::Axis axis, ChartSettingsVm::Limit limit) const
{
    const AxisWidgets &w = m_axes[axisIndex(axis)];
    return limit == ChartSettingsVm::Limit::min ? w.min : w.max;
}

void ChartSettingsPage::chooseColor(int position)
{
    const ChartValueList &values = m_vm->chartValues();
    // Guards against a position outside the current list.
    if (position < 0 || position >= values.size())
        return;
    auto *sheet = new ChartColorSheet(values.at(position)->name, values.at(position)->color, this);
    // The sheet deletes itself after it closes. open() returns at once, so the colour arrives
    // through accepted(), not through a return value.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::accepted, m_vm, [this, sheet, position] {
        // chosen() is only set by a swatch click. A sheet that is closed without a click leaves
        // the colour unchanged.
        if (sheet->chosen())
            m_vm->setValueColor(position, *sheet->chosen());
    });
    sheet->open();
}

QCoro::Task<bool> ChartSettingsPage::showFor(QWidget *parent, ChartModel *model)
{
    // The model may be destroyed while the page is open; the guard turns that into a null check
    // after the wait.
    QPointer<ChartModel> guard(model);
    auto *page = new ChartSettingsPage(*model->chartSettings(), model->chartValues());
    // The result is shared between the applied handler and this coroutine, so it survives the page
    // that wrote it.
    auto result = std::make_shared<std::optional<ChartSettingsResult>>();
    connect(page, &ChartSettingsPage::applied, page, [page, result](const ChartSettingsResult &applied) {
        *result = applied;
        emit page->closeRequested();
    });
    QCoro::Task<> shown = SubPage::open(parent, page, QStringLiteral("Chart Settings"));
    co_await std::move(shown);
    // False when the model is gone or the page closed without a successful apply.
    if (!guard || !*result)
        co_return false;
    guard->applySettingsResult(**result);
    co_return true;
}
