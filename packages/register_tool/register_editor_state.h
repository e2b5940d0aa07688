#pragma once

#include "register_tool/register_definition.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The state of the register editor dialog while it is open: a working copy of the
// definition, the typed name, the parameter-id choice and the fields that show an error.
// Nothing reaches the list before result() is taken on "Save".
class RegisterEditorState {
public:
    // A new definition with the defaults (add), or a copy of `definition` (edit).
    explicit RegisterEditorState(std::optional<ModbusRegisterDefinition001> definition = std::nullopt);

    const ModbusRegisterDefinition001 &working() const { return m_working; }
    ModbusRegisterDefinition001 &working() { return m_working; }
    const QString &typedName() const { return m_typedName; }
    void setTypedName(const QString &name) { m_typedName = name; }

    bool useParameterId() const { return m_useParameterId; }
    // Unticking also forgets the selected template; values it copied stay.
    void setUseParameterId(bool on);
    const std::optional<ModbusRegisterTemplate001> &selectedTemplate() const { return m_selected; }
    // Applies the template to the working copy; its name becomes the typed name.
    void pickTemplate(const ModbusRegisterTemplate001 &picked);

    // Sets the type. The word count becomes 2 unless the type is string or raw, and the value
    // format goes back to "Standard" when the type changes.
    void setDataType(ModbusDataType type);
    // Whether "Length (words)" applies: string and raw only.
    bool lengthEnabled() const;

    // The fields the form marks as wrong, by name; "Save" is refused while one is.
    void setFieldError(const QString &field, bool hasError);
    bool canSave() const { return m_fieldErrors.isEmpty(); }

    // The definition to save: named after the selected template while "Use Parameter ID" is
    // ticked and one is picked, else by the typed name without surrounding blanks. None while
    // a field shows an error.
    std::optional<ModbusRegisterDefinition001> result() const;

private:
    ModbusRegisterDefinition001 m_working;
    QString m_typedName;
    bool m_useParameterId = false;
    std::optional<ModbusRegisterTemplate001> m_selected;
    QSet<QString> m_fieldErrors;
};

// The value formats offered for a data type: uint32 the standard, version and date formats,
// float the standard and locked formats, every other type the standard one.
QList<ModbusRegisterValueFormat001> valueFormatsFor(ModbusDataType type);

// The templates whose name contains the search text, both in lower case; all for an empty
// text; in template order.
QList<ModbusRegisterTemplate001> matchingTemplates(const QList<ModbusRegisterTemplate001> &templates,
                                                   const QString &search);

// The card title: the name, or "Register <index + 1>" when it is empty.
QString registerTitle(const ModbusRegisterDefinition001 &definition, int index);
