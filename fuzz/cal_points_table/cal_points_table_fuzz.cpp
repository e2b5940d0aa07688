// Fuzzes the advanced service menu's paste parser: clipboard text as UTF-8. Besides crashes
// it checks properties: a table that parses has at least one point, every value finite and
// points numbered by position; copying it and pasting the copy gives the same points.

#include "../fuzz_support.h"

#include "pages/advanced_service/cal_points_text.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzSetUp();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const CalPointsParse parsed = parseCalPointsText(text);
    FUZZ_CHECK(parsed.points.has_value() == parsed.error.isEmpty());
    if (!parsed.points)
        return 0;
    FUZZ_CHECK(!parsed.points->isEmpty());
    for (qsizetype i = 0; i < parsed.points->size(); ++i) {
        const CalPoint &p = parsed.points->at(i);
        FUZZ_CHECK(p.iNr == i && std::isfinite(p.dfRaw) && std::isfinite(p.dfRef));
    }
    const CalPointsParse again = parseCalPointsText(calPointsToText(*parsed.points));
    FUZZ_CHECK(again.points.has_value());
    FUZZ_CHECK(again.points->size() == parsed.points->size());
    for (qsizetype i = 0; i < again.points->size(); ++i) {
        FUZZ_CHECK(again.points->at(i).dfRaw == parsed.points->at(i).dfRaw);
        FUZZ_CHECK(again.points->at(i).dfRef == parsed.points->at(i).dfRef);
    }
    return 0;
}
