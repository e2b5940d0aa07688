/*
 * Provides the shared kit of the factory forms: console-line helpers, change notification for view
 * models, FormBody's bound widgets, grid placement helpers, and the view that hosts a binding.
 * Each FormBody factory connects the widget's change signal to a setter. It also registers an
 * update closure through onRefresh, which runs the closure at once and again on every refresh().
 * Breakpoints derive a layout tier from the app window width and re-run the arrange callback only
 * when the tier changes.
 */
#include "pages/factory_forms/form_kit.h"

#include "pages/config_interface/controls/control_base.h"
#include "shared/texts.h"

#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/number_input.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A field whose frame draws no label: its box says what it is. Its label is still the
// editor's accessible name (set by nameUnlabelled).
template<typename Field>
class Unlabelled : public Field {
public:
    using Field::Field;

protected:
    // An empty frame label stops the frame from drawing one, while the field's own label can still
    // be set for its name.
    QString frameLabel() const override { return {}; }
};

template<typename Field, typename... Args>
Field *makeField(const QString &label, Args &&...args)
{
    // Only textField, realField and dropDown go through here, so only they become unlabelled when
    // given an empty label.
    if (label.isEmpty())
        return new Unlabelled<Field>(label, std::forward<Args>(args)...);
    return new Field(label, std::forward<Args>(args)...);
}

} // namespace

void writeDebugLine(const QString &line)
{
    // The line is encoded as UTF-8 with a newline and flushed at once, so it shows up immediately
    // even when stdout is buffered, as it is when piped.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString debugReal(double value)
{
    return realNumberText(value);
}

QString debugDateTime(const QDateTime &dateTime)
{
    // Converts to local time and formats it as year-month-day, a T, then
    // hours:minutes:seconds.milliseconds, with no zone offset.
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString twoDecimals(double value)
{
    // Fixed notation with two decimals: 3.14159 gives "3.14" and 2 gives "2.00".
    return QString::number(value, 'f', 2);
}

QString sendsNothingNotice()
{
    return L("This form sends nothing to the sensor and reads nothing from it: its buttons only write a line "
             "to the program's console output.");
}

QCoro::Task<> FormVm::init()
{
    // Notifies once so bound widgets pick up the initial values; the coroutine then finishes
    // without suspending.
    notify();
    co_return;
}

void FormVm::notify()
{
    // Once the model is disposed, no changed signal is emitted.
    if (!m_disposed)
        emit changed();
}

FormBody::FormBody(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(gap);
}

QLabel *FormBody::addNotice(const QString &text)
{
    auto *notice = new QLabel(text, this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    notice->setAccessibleName(text);
    QFont font = notice->font();
    font.setItalic(true);
    notice->setFont(font);
    m_column->addWidget(notice);
    return notice;
}

void FormBody::refresh()
{
    // The index advances only when nothing was removed. The QPointer turns null when its widget is
    // destroyed, and that entry is dropped instead of being run.
    for (int i = 0; i < m_updates.size();) {
        if (!m_updates[i].first) {
            m_updates.removeAt(i);
            continue;
        }
        m_updates[i].second();
        ++i;
    }
}

void FormBody::onRefresh(QWidget *owner, std::function<void()> update)
{
    // Running the update at once shows the current value before the first refresh.
    update();
    m_updates.append({QPointer<QWidget>(owner), std::move(update)});
}

TextFieldCommon *FormBody::textField(const QString &label, std::function<QString()> get,
                                     std::function<void(const QString &)> set, QWidget *parent)
{
    auto *field = makeField<TextFieldCommon>(label, QString(), parent ? parent : this);
    field->setObjectName(label);
    // The setter runs on every text change, not only when editing finishes.
    connect(field, &TextFieldCommon::textChanged, this, [set](const QString &text) { set(text); });
    onRefresh(field, [field, get] { field->setValueText(get()); });
    return field;
}

TextFieldNum *FormBody::realField(const QString &label, std::function<double()> get, std::function<void(double)> set,
                                  QString (*shown)(double), QWidget *parent)
{
    auto *field = makeField<TextFieldNum>(label, QString(), NumberInputType::doubleType, parent ? parent : this);
    field->setObjectName(label);
    connect(field, &NumberFieldBase::numberChanged, this, [set](double value) { set(value); });
    // Each refresh formats the getter's value through `shown` before displaying it.
    onRefresh(field, [field, get, shown] { field->setValueText(shown(get())); });
    return field;
}

TextFieldNum *FormBody::intField(const QString &label, std::function<qint64()> get, std::function<void(qint64)> set,
                                 QWidget *parent)
{
    // This constructs TextFieldNum directly, so an empty label does not make an unlabelled field
    // here.
    auto *field = new TextFieldNum(label, {}, NumberInputType::intType, parent ? parent : this);
    field->setObjectName(label);
    connect(field, &NumberFieldBase::intChanged, this, [set](qint64 value) { set(value); });
    onRefresh(field, [field, get] { field->setValueText(QString::number(get())); });
    return field;
}

CheckboxCommon *FormBody::checkBox(const QString &label, std::function<bool()> get, std::function<void(bool)> set,
                                   QWidget *parent)
{
    // The checkbox starts from get(), and refreshes keep it in step. The accessible name goes on
    // the inner box, which is the control that takes focus.
    auto *box = new CheckboxCommon(label, get(), parent ? parent : this);
    box->setObjectName(label);
    box->box()->setAccessibleName(label);
    connect(box, &CheckboxCommon::changed, this, [set](bool value) { set(value); });
    onRefresh(box, [box, get] { box->setValue(get()); });
    return box;
}

DropDownMenuCommon *FormBody::dropDown(const QString &label, std::function<DropDownItems()> items,
                                       std::function<qint64()> get, std::function<void(qint64)> set, QWidget *parent)
{
    auto *menu = makeField<DropDownMenuCommon>(label, parent ? parent : this);
    menu->setObjectName(label);
    connect(menu, &DropDownMenuCommon::changed, this, [set](const DropDownItem &item) { set(item.value); });
    onRefresh(menu, [menu, items, get] {
        menu->setItems(items());
        // The items are fetched again before the value is selected, so the selection always refers
        // to the current list.
        menu->setInitialItem(DropDownItem{QString(), get()});
    });
    return menu;
}

DatePickerCommon *FormBody::datePicker(const QString &label, std::function<QDateTime()> get,
                                       std::function<void(const QDateTime &)> set, QWidget *parent)
{
    // Dates can be picked only between 2000-01-01 and 2100-01-01.
    auto *picker = new DatePickerCommon(label, get(), QDate(2000, 1, 1), QDate(2100, 1, 1), parent ? parent : this);
    picker->setObjectName(label);
    connect(picker, &DatePickerCommon::changed, this, [set](const QDateTime &date) { set(date); });
    onRefresh(picker, [picker, get] { picker->setDate(get()); });
    return picker;
}

TextFieldCommon *FormBody::shownText(const QString &label, std::function<QString()> get, QWidget *parent)
{
    auto *field = new TextFieldCommon(label, {}, parent ? parent : this);
    // Without a label, the field is named "shownText". It is disabled and has no setter, so it
    // only displays.
    field->setObjectName(label.isEmpty() ? QStringLiteral("shownText") : label);
    field->setEnabled(false);
    onRefresh(field, [field, get] { field->setValueText(get()); });
    return field;
}

void FormBody::nameUnlabelled(OutlinedField *field, const QString &name)
{
    field->setObjectName(name);
    // The label is set after construction; on an Unlabelled field the frame still draws none, so
    // the label serves only to name the field.
    field->setLabel(name);
}

ButtonFilledCommon *FormBody::button(const QString &caption, const char *operation, const QString &name,
                                     std::function<void()> action, QWidget *parent)
{
    auto *button = new ButtonFilledCommon(caption, parent ? parent : this);
    button->setObjectName(QLatin1String(operation));
    button->setAccessibleName(name);
    // An operation that may send what was typed runs only when every number typed into
    // the form is one the field takes; one that only fetches needs none of them.
    const QString op = QLatin1String(operation);
    // For example, "getSerial" would run at once, while "set4_20mAVal" has to pass acceptForSave
    // first.
    const bool fetches = op.startsWith(QLatin1String("get")) || op.startsWith(QLatin1String("load")) ||
                         op.startsWith(QLatin1String("read"));
    connect(button, &QPushButton::clicked, this, [this, fetches, action = std::move(action)] {
        // Number fields are collected at click time from every descendant of the body, so fields
        // placed later in grids count too.
        if (fetches || NumberFieldBase::acceptForSave(findChildren<NumberFieldBase *>()))
            action();
    });
    return button;
}

QWidget *FormBody::beside(QWidget *field, QWidget *button, int spacing)
{
    // The row takes the field's parent, and the field and button are then reparented into it. The
    // field stretches, while the button keeps its size and is centred vertically.
    auto *row = new QWidget(field->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    field->setParent(row);
    button->setParent(row);
    layout->addWidget(field, 1);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

QWidget *FormBody::centred(const QList<QWidget *> &widgets, int spacing)
{
    // With no widgets, the row belongs to the body; otherwise, it takes the first widget's parent.
    auto *row = new QWidget(widgets.isEmpty() ? this : widgets.first()->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    for (QWidget *widget : widgets) {
        widget->setParent(row);
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    return row;
}

GroupBoxCommon *FormBody::box(const QString &title, QGridLayout **grid, QWidget *parent)
{
    // The content is created without a parent and handed to the group box. The caller must add the
    // returned box to a layout to show it.
    auto *content = new QWidget;
    *grid = new QGridLayout(content);
    (*grid)->setContentsMargins(0, 0, 0, 0);
    auto *group = new GroupBoxCommon(title, content, parent ? parent : this);
    // An untitled box is named just " box".
    group->setObjectName(title + QStringLiteral(" box"));
    return group;
}

QWidget *FormBody::grid(QGridLayout **grid, QWidget *parent)
{
    auto *content = new QWidget(parent ? parent : this);
    *grid = new QGridLayout(content);
    (*grid)->setContentsMargins(0, 0, 0, 0);
    return content;
}

void FormBody::setBreakpoints(QList<int> minimumWidths, std::function<void(int tier)> arrange)
{
    // A second call replaces both the earlier breakpoints and the earlier arrange callback.
    m_breakpoints = std::move(minimumWidths);
    m_arrange = std::move(arrange);
    const auto relayout = [this] {
        const int width = appWindowWidth(this);
        int tier = 0;
        // The tier counts the minimums that the width reaches. With {700}, a width of 700 gives
        // tier 1 and 699 gives tier 0. With {600, 900}, a width of 800 gives tier 1.
        for (int minimum : m_breakpoints)
            tier += width >= minimum ? 1 : 0;
        // Width changes within one tier do not re-run the arrangement.
        if (tier == m_tier)
            return;
        m_tier = tier;
        m_arrange(tier);
    };
    // Registers for later width changes, then arranges for the current width.
    followWindowWidth(this, relayout);
    relayout();
}

void FormBody::gridByWidth(int wideFrom, std::function<void(QGridLayout *, bool)> arrange)
{
    QGridLayout *layout = nullptr;
    m_column->addWidget(grid(&layout));
    // The callback receives true when the window is at least wideFrom wide.
    setBreakpoints({wideFrom}, [layout, arrange = std::move(arrange)](int tier) { arrange(layout, tier > 0); });
}

void clearGrid(QGridLayout *grid)
{
    // Deleting the layout items removes the grid's cells and nested layouts but does not destroy
    // the widgets, which stay parented and can be placed again.
    while (grid->count() > 0)
        delete grid->takeAt(0);
    grid->setHorizontalSpacing(FormBody::gap);
    // The gap spacing is restored here, so an arrangement that wants other spacing must set it
    // after calling clearGrid.
    grid->setVerticalSpacing(FormBody::gap);
}

QLayout *centredRow(const QList<QWidget *> &widgets, int spacing)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->addStretch(1);
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch(1);
    return row;
}

void placeCentredRows(QGridLayout *grid, const QList<QList<QWidget *>> &rows, int spacing)
{
    clearGrid(grid);
    for (int r = 0; r < rows.size(); ++r)
        grid->addLayout(centredRow(rows[r], spacing), r, 0);
}

void placeColumns(QGridLayout *grid, const QList<FormColumn> &columns, const QList<QWidget *> &below)
{
    clearGrid(grid);
    // Every existing column's stretch is zeroed, so a placement with fewer columns keeps no
    // stretch left over from a wider one.
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);
    // Each column stacks its own cells, so a tall cell in one column moves no other column.
    for (int c = 0; c < columns.size(); ++c) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(FormBody::gap);
        for (QWidget *cell : columns[c].cells)
            stack->addWidget(cell);
        // The trailing stretch pushes the cells to the top of their column.
        stack->addStretch(1);
        grid->addLayout(stack, 0, c);
        grid->setColumnStretch(c, columns[c].stretch);
    }
    // The span is at least one, so the widgets below still get a column when no columns are given.
    // Each widget below takes its own row under row 0.
    const int span = std::max(1, int(columns.size()));
    for (int r = 0; r < below.size(); ++r)
        grid->addWidget(below[r], r + 1, 0, 1, span);
}

FactoryFormView::FactoryFormView(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
}

void FactoryFormView::setBinding(ViewModelBuilderBase *binding)
{
    m_binding = binding;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(binding);
}

FormBody *FactoryFormView::body() const
{
    // Returns nullptr when no binding is set or when the binding's view is not a FormBody.
    return m_binding ? qobject_cast<FormBody *>(m_binding->view()) : nullptr;
}
