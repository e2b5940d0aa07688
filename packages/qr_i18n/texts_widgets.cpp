/*
 * Supplies the German text of the file chooser's file-type error as a span over one static row.
 */
#include "qr_i18n/text_tables.h"

namespace {

const TextEntry kWidgetTexts[] = {
    // The file chooser.
    {"Invalid file type. Allowed: ", "Ungültiger Dateityp. Erlaubt: "},
};

} // namespace

std::span<const TextEntry> widgetTexts()
{
    return kWidgetTexts;
}
