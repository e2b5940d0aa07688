#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Settings of the Modbus link, kept in the preference store (QSettings,
// organisation "Halvenit", application "Kelvio") so that a sensor generation
// with other values can be served without a new build.
namespace modbus_settings {

// The identification text that switches the maker's service adapter into its
// connection mode (data of the vendor function 100).
inline constexpr char serviceAdapterIdentificationKey[] = "modbus/serviceAdapterIdentification";
inline constexpr char defaultServiceAdapterIdentification[] = "Halvenit Werke";

// The 32-bit guard mask of the guarded write; the sensor expects the same mask,
// and every transport that builds a guarded write takes it from here.
inline constexpr char secureWriteGuardMaskKey[] = "modbus/secureWriteGuardMask";
inline constexpr std::uint32_t defaultSecureWriteGuardMask = 0x5AA5C33Cu;

// The stored text as ASCII bytes; the default when none is stored or the stored
// one is empty or not plain ASCII (logged).
QByteArray serviceAdapterIdentification();

// The stored mask (a number, decimal or "0x" hexadecimal, 32 bits); the default
// when none is stored or it cannot be read (logged).
std::uint32_t secureWriteGuardMask();

} // namespace modbus_settings
