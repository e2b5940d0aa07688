/*
 * Test helper that appends integers big-endian, most significant byte first, and floats by their
 * IEEE 754 bit patterns, each call returning the builder for chaining. Example: u(0x0102, 3)
 * appends 00 01 02.
 */
#pragma once

#include <QByteArray>

#include <bit>
#include <cstdint>

// Builds data-log bytes: big-endian integers and IEEE 754 values.
class LogBytes {
public:
    LogBytes &u(std::uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            m_bytes.append(char((value >> (8 * i)) & 0xFF));
        return *this;
    }
    LogBytes &f32(float value) { return u(std::bit_cast<std::uint32_t>(value), 4); }
    LogBytes &f64(double value) { return u(std::bit_cast<std::uint64_t>(value), 8); }
    LogBytes &raw(const char *bytes, int n)
    {
        m_bytes.append(bytes, n);
        return *this;
    }
    const QByteArray &bytes() const { return m_bytes; }
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
