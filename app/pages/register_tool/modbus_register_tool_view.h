#pragma once

#include "register_tool/modbus_register_tool_vm.h"
#include "register_tool/register_editor_state.h"

#include "qr_widgets/common/dialogs.h"

#include <QDialog>
#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class BusySpinner;
class DropDownMenuCommon;
class GroupBoxCommon;
class ButtonFilledCommon;
class CheckboxCommon;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TextFieldCommon;
class TextFieldNum;

// The picker of a parameter id: a search field and the templates whose name contains it.
class RegisterTemplatePicker : public FramedDialog {
    Q_OBJECT
public:
    RegisterTemplatePicker(QList<ModbusRegisterTemplate001> templates, QWidget *parent);
    std::optional<ModbusRegisterTemplate001> picked() const { return m_picked; }
    TextFieldCommon *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    void search(const QString &text);

private:
    QList<ModbusRegisterTemplate001> m_templates;
    QList<ModbusRegisterTemplate001> m_shown;
    std::optional<ModbusRegisterTemplate001> m_picked;
    TextFieldCommon *m_search;
    QListWidget *m_list;
    QLabel *m_none;
};

// The editor of one definition ("Add register" / "Edit register"). It works on its own
// state; the list changes only when "Save" gives a result. "Save" is refused while a field
// shows an error.
class RegisterEditorDialog : public FramedDialog {
    Q_OBJECT
public:
    RegisterEditorDialog(std::optional<ModbusRegisterDefinition001> definition,
                         QList<ModbusRegisterTemplate001> templates, QWidget *parent);

    RegisterEditorState &state() { return m_state; }
    // The definition to store once the dialog was accepted.
    std::optional<ModbusRegisterDefinition001> result() const { return m_result; }
    void save();
    // Opens the picker of parameter ids (the tool shows it on top of the editor).
    QCoro::Task<> pickParameterId();

private:
    void rebuild();

    RegisterEditorState m_state;
    QList<ModbusRegisterTemplate001> m_templates;
    std::optional<ModbusRegisterDefinition001> m_result;
    QWidget *m_body = nullptr;
    QList<TextFieldNum *> m_numberFields;
    QLabel *m_saveError = nullptr;
};

// The register tool's form: the stored definitions as cards, each to read, write, edit and
// delete, and "Add register". Creates its view model over the service it is given and
// loads it when first shown.
class ModbusRegisterToolView001 : public QWidget {
    Q_OBJECT
public:
    explicit ModbusRegisterToolView001(std::shared_ptr<ModbusRegisterToolService001> service,
                                       QWidget *parent = nullptr);
    ~ModbusRegisterToolView001() override;

    ModbusRegisterToolVm001 *viewModel() const { return m_vm; }
    ButtonFilledCommon *addButton() const { return m_add; }

    // The actions as the buttons start them.
    QCoro::Task<> showRegisterEditor(std::optional<int> index);
    // "Write" of a card: refused while its value field shows an error.
    void writeShownValue(int index);
    QCoro::Task<> deleteRegister(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Card {
        GroupBoxCommon *box = nullptr;
        QLabel *info = nullptr;
        QLabel *valueText = nullptr;
        TextFieldCommon *textField = nullptr;
        TextFieldNum *numberField = nullptr;
        ButtonFilledCommon *read = nullptr;
        ButtonFilledCommon *write = nullptr;
        QToolButton *edit = nullptr;
        QToolButton *remove = nullptr;
        BusySpinner *busy = nullptr;
        QLabel *status = nullptr;
    };

    void rebuild();
    Card buildRegisterCard(int index);
    void updateCard(int index);
    void showFailure(const QString &message);

    ModbusRegisterToolVm001 *m_vm;
    bool m_started = false;
    ButtonFilledCommon *m_add;
    QLabel *m_warnings;
    QVBoxLayout *m_list;
    QList<Card> m_cards;
};
