#pragma once

#include "shared/page_view_model.h"

#include "qr_widgets/common/held_choice.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class CommunicationService;

// The gas selection of the Settings tab: the sensor's gas table ("IdGasIdx0" ..
// "IdGasIdx14", empty slots left out, each name with " (real)") followed by the seven
// sub-gases of air (values 101-107), the gas the sensor uses ("IdCalibrGasIdx", and
// "IdGasSubType" while that is the air entry) and writing a new choice.
//
// A real gas is written by the index of its slot in the sensor's table (slots Air, empty,
// Nitrogen: Nitrogen writes 2) and read back through the same mapping; a sub-gas writes
// the air slot's index and its number. A write the sensor refuses or that fails is shown
// and followed by a re-read, so the selection is what the sensor holds.
class GasSetVm : public PageViewModel {
    Q_OBJECT
public:
    static constexpr int gasSlots = 15;
    static constexpr int subGasBase = 100;

    explicit GasSetVm(CommunicationService &comserv, QObject *parent = nullptr);

    // The sub-gases of air, values 101 to 107.
    static DropDownItems subGases();

    const DropDownItems &options() const { return m_options; }
    std::optional<DropDownItem> selected() const { return m_selected; }
    std::optional<DropDownItem> saved() const { return m_saved; }
    // The choice differs from what the sensor holds (no choice differs from any gas).
    bool isDirty() const;
    bool isLoaded() const { return m_loaded; }
    bool isBusy() const { return m_busy; }
    // Why the last load or write did not work, in the UI language; empty when it did.
    QString message() const;
    // What the drop-down shows while the sensor's gas is not known (its read failed, or
    // the sensor's index names no gas of its table, as on a sensor without a gas table):
    // "(not read)" or "Unknown value (<index>)"; none while a gas is selected or before
    // loading. Never one of the options, so nothing can be written from it.
    std::optional<DropDownItem> unknownItem() const;
    static constexpr qint64 unknownValue = notReadValue;
    // The sensor's slot index of the real gas at `position` in options().
    std::optional<int> slotOf(qint64 position) const;

    void choose(qint64 value);
    QCoro::Task<> load();
    // Writes the choice. True when the sensor confirmed both registers.
    QCoro::Task<bool> setGas();

signals:
    void changed();

protected:
    void onStart() override;

private:
    QCoro::Task<> readSelection();
    void setMessage(const char *english, QString arg = {});
    void notify();

    CommunicationService &m_comserv;
    DropDownItems m_options;
    QList<int> m_slots; // slot index per real gas position
    std::optional<int> m_airSlot;
    std::optional<DropDownItem> m_selected;
    std::optional<DropDownItem> m_saved;
    // Why no gas is selected after the last read: it failed, or the value named no gas.
    bool m_selectionNotRead = false;
    std::optional<qint64> m_selectionUnknown;
    const char *m_message = nullptr;
    QString m_messageArg;
    bool m_loaded = false;
    bool m_busy = false;
};
