/*
 * Provides the default wait for updaters and splits firmware bytes into 16-bit words for flash
 * writes.
 */
#include "firmware_update/firmware_updater.h"

#include "qr_utils/async.h"

namespace {

// A plain function whose address is stored in DelayFunction when no recorder is set.
QCoro::Task<> plainDelay(std::chrono::milliseconds duration)
{
    co_await delay(duration);
}

} // namespace

DelayFunction defaultDelay()
{
    return &plainDelay;
}

QCoro::Task<> FirmwareUpdater::wait(std::chrono::milliseconds duration) const
{
    // A copy: the updater may be replaced while this wait runs.
    const DelayFunction delayNow = pause();
    co_await delayNow(duration);
}

std::optional<QList<quint16>> ByteToUint16Converter::convertByteToUint16(const QByteArray &bytes, qsizetype start)
{
    constexpr qsizetype chunkBytes = 246;
    const qsizetype remaining = bytes.size() - start;
    if (start < 0 || remaining < 1)
        return std::nullopt;
    // At most 246 bytes are taken per call: 300 bytes read from start 246 leave 54 bytes, which
    // give 27 words.
    const qsizetype count = std::min(remaining, chunkBytes);
    QList<quint16> words;
    words.reserve((count + 1) / 2);
    for (qsizetype i = 0; i < count; i += 2) {
        const auto high = static_cast<quint8>(bytes[start + i]);
        // With an odd count, the last word has 0 as its low byte, so a final byte 0xAB gives
        // 0xAB00.
        const auto low = i + 1 < count ? static_cast<quint8>(bytes[start + i + 1]) : quint8{0};
        words.append(static_cast<quint16>((high << 8) | low));
    }
    return words;
}
