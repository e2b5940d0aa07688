#pragma once

#include "modbus_client/modbus_types.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>

// Registers, limits and register images of flash programming over Modbus. The
// operations are members of CommonModbus (connectBtldrSerial, erasePrgMem ...
// writeExtFlash).
namespace modbus_flash {

// One word: erase program memory with that command; two words: erase pages.
inline constexpr quint16 eraseRegister = 61000;
inline constexpr quint16 flashPageRegister = 61010;
inline constexpr quint16 flashPageDataRegister = 61020;
inline constexpr quint16 cmdFlashPageRegister = 61030;
inline constexpr quint16 eraseExtFlashRegister = 3498;
inline constexpr quint16 writeExtFlashRegister = 3500;

inline constexpr std::chrono::milliseconds erasePagesTimeout{10000};
inline constexpr std::chrono::milliseconds flashPageDataTimeout{7000};
inline constexpr std::chrono::milliseconds writeExtFlashTimeout{5000};

// The boot-loader baud rates the serial link can take, ascending.
const QList<int> &bootloaderBaudRates();
// The entry equal to baudRate; 19200 when there is none.
int bootloaderBaudRate(int baudRate);
// CDAB for "CDAB", ABCD for "ABCD" and any other text.
WordOrder bootloaderWordOrder(const QString &wordOrder);

// The erase-pages words: (startPage × pageSize) & 0xFFFF, then
// pageCount & 0xFFFF; the boot loaders take a 16-bit address here.
QByteArray erasePagesImage(int startPage, int pageSize, int pageCount);
// Address, then page count, each 32-bit in the word order (CDAB low word
// first, every other order high word first).
QByteArray eraseExtFlashImage(std::uint32_t address, int pageCount, WordOrder order);
// Address in the word order, then the words, each high byte first.
QByteArray writeExtFlashImage(std::uint32_t address, const QList<quint16> &words, WordOrder order);

} // namespace modbus_flash
