#pragma once

#include "param_config/param_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CommunicationService;

// The view model of one loaded parameter group: the entries, the user's edits, the
// baseline of the dirty mark (what was loaded or last saved), and the per-entry save.
// It notifies entry by entry, so a view updates its editors in place.
//
// Saving writes the value in the sensor's unit: a number entered in another unit is
// converted back; for an entry whose unit follows a unit parameter that parameter is
// read again first (another group may have changed it since this one loaded), and the
// limits are checked after converting. A save that cannot be made (nothing read or
// entered, an unknown or unconvertible unit, a value outside the limits, a text longer
// than the register) writes nothing and says why; a refused or failed write keeps the
// input and the dirty mark.
class DynamicParamViewModel : public QObject, public std::enable_shared_from_this<DynamicParamViewModel> {
    Q_OBJECT
public:
    // `definitions`: those the group was loaded with (for the unit and rule parameters).
    DynamicParamViewModel(CommunicationService *comserv, ParamGroupModel group,
                          ParamDefinitions definitions = ParamDefinitions::current(), QObject *parent = nullptr);
    ~DynamicParamViewModel() override;

    const ParamGroupModel &group() const { return m_group; }
    int count() const { return int(m_group.size()); }
    const ParamModel &param(int index) const { return m_group.at(index); }
    int indexOf(const QString &id) const;

    // --- Edits (no device access)
    // A number typed in the selected unit.
    void setEnteredNumber(int index, double entered);
    void setEnteredText(int index, const QString &text);
    void setChosenOption(int index, qint64 value);
    // Shows the value in another unit (one of offeredUnits()); not written.
    void setSelectedUnit(int index, qint64 unitValue);

    // The value differs from what was loaded or last saved.
    bool isDirty(int index) const;
    // The outcome of the entry's last save: an error text, or empty.
    QString message(int index) const { return m_messages.value(index).text(); }
    bool isSaving(int index) const { return m_saving.value(index); }

    // Writes the entry's value to the sensor. True when the sensor confirmed it.
    QCoro::Task<bool> updateParam(int index);

    // Another entry (of this group or another) was saved: the rules and units that name
    // it are evaluated again. Entries being edited keep their input.
    QCoro::Task<> refreshAfterSave(QString savedId);
    // Whether an entry of this group has a rule or unit that names the parameter.
    bool dependsOn(const QString &id) const;

    // Stops all notifications; running operations end without touching the entries.
    void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    // One entry changed (value, unit, dirty mark, message, enabled state).
    void paramChanged(int index);
    // Entries were shown or hidden by their rules.
    void visibilityChanged();
    // A save the sensor confirmed.
    void paramSaved(const QString &id);

private:
    void setMessage(int index, LocalText text);
    void changed(int index);
    // The value to write in the sensor's unit, or a message why none can be written.
    QCoro::Task<std::variant<ParaValue, LocalText>> valueToWrite(int index);

    CommunicationService *m_comserv;
    ParamDefinitions m_definitions;
    ParamGroupModel m_group;
    QList<std::optional<ParaValue>> m_snapshot;
    QList<LocalText> m_messages;
    QList<bool> m_saving;
    bool m_disposed = false;
};
