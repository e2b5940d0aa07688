/*
 * Holds the editor dialog's working definition and derives the one to save. The constructor copies
 * a definition, pickTemplate and setDataType rewrite fields of the working copy, setFieldError
 * collects the failing fields, and result() combines the working copy with the chosen name only
 * while no field is marked. The free functions supply the form's format choices, its search list
 * and the card titles.
 */
#include "register_tool/register_editor_state.h"

RegisterEditorState::RegisterEditorState(std::optional<ModbusRegisterDefinition001> definition)
    : m_working(definition ? definition->copy() : ModbusRegisterDefinition001()), m_typedName(m_working.name)
{
}

void RegisterEditorState::setUseParameterId(bool on)
{
    m_useParameterId = on;
    if (!on)
        m_selected.reset();
}

void RegisterEditorState::pickTemplate(const ModbusRegisterTemplate001 &picked)
{
    m_selected = picked;
    applyTemplate(m_working, picked);
    // Keeping the typed name in step means that unticking Use Parameter ID afterwards still shows
    // the template's name.
    m_typedName = m_working.name;
}

void RegisterEditorState::setDataType(ModbusDataType type)
{
    // Picking the same type again returns here, so a chosen value format such as versionUInt32
    // survives.
    if (type == m_working.dataType)
        return;
    m_working.dataType = type;
    if (!lengthEnabled())
        m_working.wordCount = 2;
    m_working.valueFormat = ModbusRegisterValueFormat001::standard;
}

bool RegisterEditorState::lengthEnabled() const
{
    return m_working.dataType == ModbusDataType::string || m_working.dataType == ModbusDataType::raw;
}

void RegisterEditorState::setFieldError(const QString &field, bool hasError)
{
    if (hasError)
        m_fieldErrors.insert(field);
    else
        m_fieldErrors.remove(field);
}

std::optional<ModbusRegisterDefinition001> RegisterEditorState::result() const
{
    if (!canSave())
        return std::nullopt;
    ModbusRegisterDefinition001 out = m_working;
    out.name = m_useParameterId && m_selected ? m_selected->name : m_typedName.trimmed();
    return out;
}

QList<ModbusRegisterValueFormat001> valueFormatsFor(ModbusDataType type)
{
    using F = ModbusRegisterValueFormat001;
    switch (type) {
    case ModbusDataType::uint32: return {F::standard, F::versionUInt32, F::dateUInt32};
    case ModbusDataType::float_: return {F::standard, F::lockedFloat};
    default: return {F::standard};
    }
}

QList<ModbusRegisterTemplate001> matchingTemplates(const QList<ModbusRegisterTemplate001> &templates,
                                                   const QString &search)
{
    const QString needle = search.toLower();
    QList<ModbusRegisterTemplate001> out;
    for (const ModbusRegisterTemplate001 &t : templates)
        if (t.name.toLower().contains(needle))
            out.append(t);
    return out;
}

QString registerTitle(const ModbusRegisterDefinition001 &definition, int index)
{
    // The index counts from zero, so index 0 gives Register 1.
    return definition.name.isEmpty() ? QStringLiteral("Register %1").arg(index + 1) : definition.name;
}
