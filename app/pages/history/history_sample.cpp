/*
 * Builds a fixed history listing and a synthetic data log, then hands both to a history page's
 * view model. historySampleLog parses the listing, takes the entry at index 1 with its channel
 * layout, and fills the bytes with 72 big-endian groups of four floats, a four-byte runtime and a
 * two-byte value, 22 bytes each, followed by four stray bytes. showHistorySample shows the listing
 * and charts that log.
 */
#include "pages/history/history_sample.h"

#include "pages/history/history_page.h"

#include <QDateTime>
#include <bit>

#include <cmath>

namespace {

// Writes the low `width` bytes of value, most significant first; value 5 with width 2 gives 0x00
// then 0x05.
void appendBigEndian(QByteArray &bytes, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

void appendFloat(QByteArray &bytes, float value)
{
    // The float's raw bit pattern is written, not a rounded integer.
    appendBigEndian(bytes, std::bit_cast<quint32>(value), 4);
}

} // namespace

QString historySampleText()
{
    return QStringLiteral("History.log|SN:24051234,SW:0x10005\r\n"
                          "D1.log|SN:24051234,SW:65541,D:1|T:F32:4:1,P:F32:4:0,RT:U32:4:0,ERR:U16:2:0\r\n"
                          "D2.log|SN:24051234,SW:65541,D:2|T:F32:4:1,RT:U32:4:0\r\n");
}

LoadedDataLog historySampleLog()
{
    LoadedDataLog log;
    log.entry = parseHistoryEntries(historySampleText()).at(1);
    log.fileName = log.entry.name;
    log.layout = makeDataLogLayout(parseFieldDefs(log.entry.channels));
    // Six hours, one record every five minutes, and four bytes of an unfinished record.
    for (int i = 0; i < 72; ++i) {
        const double t = 21.0 + 3.0 * std::sin(i / 9.0);
        appendFloat(log.bytes, float(t));
        appendFloat(log.bytes, float(t - 0.6 - 0.2 * std::cos(i / 4.0)));
        appendFloat(log.bytes, float(t + 0.7));
        appendFloat(log.bytes, float(6.8 + 0.4 * std::cos(i / 7.0)));
        // The runtime starts at 360000 and rises 300 per group, so group 71 holds 381300.
        appendBigEndian(log.bytes, 3600u * 100 + 300u * quint32(i), 4);
        // Non-zero only for i = 7, 32 and 57.
        appendBigEndian(log.bytes, (i % 25 == 7) ? 0x0005 : 0, 2);
    }
    log.bytes.append("\x01\x02\x03\x04", 4);
    return log;
}

void showHistorySample(HistoryPage *page)
{
    HistoryPageVm *vm = page->viewModel();
    vm->showHistoryText(historySampleText());
    const LoadedDataLog log = historySampleLog();
    // The sensor's runtime a minute after the last record.
    vm->addDataLogToChart(log, QDateTime(QDate(2025, 1, 31), QTime(14, 0)).toMSecsSinceEpoch(),
                          3600 * 100 + 300 * 71 + 60);
}
