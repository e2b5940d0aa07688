#pragma once

#include "qr_widgets/common/drop_down_item.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// What the factory forms share. These forms talk to no device: their values live in their
// view model while the form is shown, and their buttons write one line to the process's
// standard output (not to the log files) or change the form's own state.

class ButtonFilledCommon;
class CheckboxCommon;
class DatePickerCommon;
class DropDownMenuCommon;
class GroupBoxCommon;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class OutlinedField;
class QVBoxLayout;
class TextFieldCommon;
class TextFieldNum;

// Writes one line to standard output at once (UTF-8, flushed).
void writeDebugLine(const QString &line);

// How the debug lines write values: a real in the shortest form that reads back to the
// same value, whole numbers with ".0" (1.0, 1.5); a date-time as its local ISO text with
// milliseconds (2026-12-15T00:00:00.000).
QString debugReal(double value);
QString debugDateTime(const QDateTime &dateTime);
// A real with exactly two decimals, as most number fields of the forms show it.
QString twoDecimals(double value);

// The notice of the forms with buttons: they send nothing to the sensor.
QString sendsNothingNotice();

// The view model of a factory form: `init` only notifies; every setter stores and
// notifies, also when the value is unchanged; nothing is emitted after `dispose`.
class FormVm : public QObject {
    Q_OBJECT
public:
    QCoro::Task<> init();
    void dispose() { m_disposed = true; }
    bool isDisposed() const { return m_disposed; }

signals:
    void changed();

protected:
    explicit FormVm(QObject *parent = nullptr) : QObject(parent) {}
    void notify();
    template<typename T>
    void store(T &field, const T &value)
    {
        field = value;
        notify();
    }

private:
    bool m_disposed = false;
};

// One column of an arrangement: its cells top to bottom; `stretch` 0 keeps it as narrow
// as its widest cell (a button), otherwise the columns share the width in these parts.
struct FormColumn {
    QList<QWidget *> cells;
    int stretch = 1;
};

// The body of a factory form: its controls, each bound to a getter and a setter of the
// view model, refreshed in place on every notification (text being typed survives it),
// and arranged by the width of the application window.
class FormBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 20;

    explicit FormBody(const QString &objectName, QWidget *parent = nullptr);

    // The form's column: its notice first, then what the form adds.
    QVBoxLayout *column() const { return m_column; }
    // The one visible line that says what the form does not do (read by screen readers).
    QLabel *addNotice(const QString &text);

    // Runs every control's update (the binding calls it after each notification).
    void refresh();
    // `update` runs on every refresh for as long as `owner` lives.
    void onRefresh(QWidget *owner, std::function<void()> update);

    // The bound controls; `parent` defaults to the body. Every control is enabled, without
    // highlight, minimum or maximum, and carries its label as its object and accessible name.
    TextFieldCommon *textField(const QString &label, std::function<QString()> get,
                               std::function<void(const QString &)> set, QWidget *parent = nullptr);
    TextFieldNum *realField(const QString &label, std::function<double()> get, std::function<void(double)> set,
                            QString (*shown)(double) = &twoDecimals, QWidget *parent = nullptr);
    TextFieldNum *intField(const QString &label, std::function<qint64()> get, std::function<void(qint64)> set,
                           QWidget *parent = nullptr);
    CheckboxCommon *checkBox(const QString &label, std::function<bool()> get, std::function<void(bool)> set,
                             QWidget *parent = nullptr);
    DropDownMenuCommon *dropDown(const QString &label, std::function<DropDownItems()> items,
                                 std::function<qint64()> get, std::function<void(qint64)> set,
                                 QWidget *parent = nullptr);
    DatePickerCommon *datePicker(const QString &label, std::function<QDateTime()> get,
                                 std::function<void(const QDateTime &)> set, QWidget *parent = nullptr);
    // A read-only field showing `get()` (centred, as a disabled field shows its value).
    TextFieldCommon *shownText(const QString &label, std::function<QString()> get, QWidget *parent = nullptr);
    // Gives a field made without a label (its box or column says what it is) a name in
    // words for screen readers and tests; its frame still draws no label.
    static void nameUnlabelled(OutlinedField *field, const QString &name);
    // An always enabled button; `operation` becomes its object name, `name` its
    // accessible name ("Set Serial" where the caption alone says too little).
    ButtonFilledCommon *button(const QString &caption, const char *operation, const QString &name,
                               std::function<void()> action, QWidget *parent = nullptr);

    // A field that takes the remaining width with its button `spacing` px beside it.
    QWidget *beside(QWidget *field, QWidget *button, int spacing = 10);
    // The widgets in one row, centred, `spacing` px apart.
    QWidget *centred(const QList<QWidget *> &widgets, int spacing = 8);
    // A GroupBoxCommon (untitled for an empty title) around a grid the caller fills.
    GroupBoxCommon *box(const QString &title, QGridLayout **grid, QWidget *parent = nullptr);
    // A plain container around a grid the caller fills.
    QWidget *grid(QGridLayout **grid, QWidget *parent = nullptr);

    // The arrangement by the width of the application window: `minimumWidths` ascending;
    // the tier is how many of them the window reaches (0: the narrowest arrangement).
    // `arrange` runs now and whenever the tier changes.
    void setBreakpoints(QList<int> minimumWidths, std::function<void(int tier)> arrange);
    int tier() const { return m_tier; }
    // A grid added to the column and arranged one way from `wideFrom` px of window width,
    // the other way below.
    void gridByWidth(int wideFrom, std::function<void(QGridLayout *grid, bool wide)> arrange);

private:
    QVBoxLayout *m_column;
    QList<QPair<QPointer<QWidget>, std::function<void()>>> m_updates;
    QList<int> m_breakpoints;
    std::function<void(int)> m_arrange;
    int m_tier = -1;
};

// Puts the columns side by side in `grid` (20 px apart, aligned at the top), each
// column's cells one below the other (20 px apart), and `below` under them across all
// columns. The widgets are moved, never deleted.
void placeColumns(QGridLayout *grid, const QList<FormColumn> &columns, const QList<QWidget *> &below = {});

// Empties `grid` (its widgets stay) and sets its spacing to 20 px both ways.
void clearGrid(QGridLayout *grid);
// The widgets in one centred row (a layout to add to a grid).
QLayout *centredRow(const QList<QWidget *> &widgets, int spacing = 8);

// Puts each row of widgets centred in `grid`, the widgets `spacing` px apart and the rows
// 20 px apart (the button rows).
void placeCentredRows(QGridLayout *grid, const QList<QList<QWidget *>> &rows, int spacing = 8);

// The view of a factory form: a ViewModelBuilder over the form's view model whose view is
// the form's body, made new for every showing.
class FactoryFormView : public QWidget {
    Q_OBJECT
public:
    ViewModelBuilderBase *binding() const { return m_binding; }
    // The body once the view model's init has ended.
    FormBody *body() const;

protected:
    explicit FactoryFormView(const QString &objectName, QWidget *parent);
    void setBinding(ViewModelBuilderBase *binding);

private:
    ViewModelBuilderBase *m_binding = nullptr;
};

// The typed form: `VM` a FormVm, `build` the body over it.
template<typename VM>
class FactoryForm : public FactoryFormView {
public:
    VM *viewModel() const { return static_cast<ViewModelBuilder<VM> *>(binding())->viewModel(); }

protected:
    FactoryForm(const QString &objectName, std::function<FormBody *(VM &)> build, QWidget *parent)
        : FactoryFormView(objectName, parent)
    {
        typename ViewModelBuilder<VM>::Spec spec;
        spec.createViewModel = [] { return std::make_shared<VM>(); };
        spec.buildView = [build = std::move(build)](VM &vm) -> QWidget * { return build(vm); };
        spec.updateView = [](QWidget *view, VM &) { static_cast<FormBody *>(view)->refresh(); };
        spec.notify = &FormVm::changed;
        setBinding(new ViewModelBuilder<VM>(spec, this));
    }
};
