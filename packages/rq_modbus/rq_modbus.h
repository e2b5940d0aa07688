#pragma once

#include "rq_interface/rq_blocks.h"
#include "rq_interface/rq_interface.h"
#include "common_modbus/family_modbus.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

// The device interface of the RQ, RW and RK families over Modbus RTU or TCP: the
// operations of SensorInterface on an inner CommonModbus (see FamilyModbus), and
// the family's register blocks ("IdAnalogSettings", "IdRelaisSettings", "IdRotateLcd",
// "IdBacklightSet"; their layouts in rq_interface/rq_blocks.h). 32-bit fields are laid
// out in the connection's word order, floats as IEEE 754 single precision. The status
// word is the u32 holding-register pair at 1018.
//
// A register missing from the map is neither read nor written (the getters answer
// their defaults); a block shorter than its layout fails the read with Exception.
class RqModbus : public FamilyModbus<RqInterface> {
public:
    static constexpr int statusWordAddress = 1018;
    static constexpr int analogBlockSize = kRqAnalogBlockSize;
    static constexpr int relaisBlockSize = kRqRelaisBlockSize;
    static constexpr int displayBlockSize = kRqDisplayBlockSize;

    RqModbus(ConnectionParamsPtr params, QString definitionPath, bool useServiceAdapter);
    ~RqModbus() override;

    // Closes the link and waits for it.
    QCoro::Task<> disconnect() override;

    // Never none: without the register or an answer the record keeps channel count 0
    // and empty channels.
    QCoro::Task<std::optional<mA4_20>> get4_20mASettings() override;
    // Channel 1 must hold values (Exception otherwise). An empty channel 2 (a
    // one-channel sensor) is written as a copy of channel 1; a half-filled one is refused.
    QCoro::Task<> set4_20mASettings(mA4_20 settings) override;
    // Without the register: mode 0, the unit numbers of "m³" and "m³/h" and NaN
    // values. Exception when the unit definition lacks either unit or the block
    // cannot be read.
    QCoro::Task<std::optional<SRelaisSettings>> getRelaisSettings() override;
    QCoro::Task<> setRelaisSettings(SRelaisSettings settings) override;
    // A register that is missing or does not answer leaves its fields at 0 / false.
    QCoro::Task<std::optional<displaySetting>> getDisplaySet() override;
    // Flags and dim time-out, 1 s pause, then the brightness. A failed first write
    // raises and skips the rest.
    QCoro::Task<> setDisplaySet(displaySetting settings) override;
    QCoro::Task<std::optional<std::uint32_t>> getErrorcode() override;

    // The byte images, in the word order of `cm`'s connection.
    static QByteArray analogBlock(const CommonModbus &cm, const mA4_20 &settings);
    static mA4_20 analogFromBlock(const CommonModbus &cm, const QByteArray &bytes);
    static QByteArray relaisBlock(const CommonModbus &cm, const SRelaisSettings &settings);
    static void relaisFromBlock(const CommonModbus &cm, const QByteArray &bytes, SRelaisSettings &settings);

protected:
    QString interfaceName() const override;
};
