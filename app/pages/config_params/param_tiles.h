#pragma once

#include <QWidget>

#include <memory>

class DynamicParamViewModel;
class QLabel;
class QVBoxLayout;

// One parameter of a loaded group as a real widget bound to its entry of the group's
// view model: an editor chosen by value type, its "✓", and a line for why it is
// read-only or why the last save failed. Notifications of the view model update the
// editor in place; the editor keeps what is being typed.
class ParamTile : public QWidget {
    Q_OBJECT
public:
    ~ParamTile() override;
    int index() const { return m_index; }
    // The text under the editor (a failed save, a rule that could not be read).
    QLabel *messageLabel() const { return m_message; }
    // Takes the entry's current state from the view model.
    virtual void refresh();
    // What "✓" does: writes the entry, unless its editor refuses the text shown (then
    // the editor says why and nothing is sent).
    void save();

protected:
    ParamTile(std::shared_ptr<DynamicParamViewModel> vm, int index, QWidget *parent);
    QVBoxLayout *column() const { return m_column; }
    DynamicParamViewModel &vm() const { return *m_vm; }

private:
    std::shared_ptr<DynamicParamViewModel> m_vm;
    int m_index;
    QVBoxLayout *m_column;
    QLabel *m_message;
};

// The tile for the entry's value type: a number field with its unit for the float and
// integer types, a text field, a drop-down for enumerations, and a read-only field with
// the formatted value for the kinds without an editor (version, date, run time, and every
// parameter without write access).
ParamTile *makeParamTile(std::shared_ptr<DynamicParamViewModel> vm, int index, QWidget *parent = nullptr);
