/*
 * Collects each area's text table into one list; where an English key is duplicated, later tables
 * win.
 */
#include "qr_i18n/text_tables.h"

std::vector<std::span<const TextEntry>> allTextTables()
{
    return {shellTexts(), widgetTexts(), valuesTexts(), configTexts(), factoryTexts(), updateTexts(), interfaceTexts(),
            expertTexts(), outputTexts()};
}
