#pragma once

#include "qr_i18n/app_localizations.h"

#include <span>
#include <vector>

// German texts, one table per area of the application. Each area owns its file.
// Only the few texts with a German wording of their own have a row (the drawer and
// page titles, the language choice, the restart button, the password manager); every
// other text reads English in both languages.
std::span<const TextEntry> shellTexts();    // texts_shell.cpp: main window, menu, connect, settings, about, support
std::span<const TextEntry> widgetTexts();   // texts_widgets.cpp: shared controls
std::span<const TextEntry> valuesTexts();   // texts_values.cpp: actuals, chart, history, analysis
std::span<const TextEntry> configTexts();   // texts_config.cpp: configuration, interface, output, expert controls
std::span<const TextEntry> factoryTexts();  // texts_factory.cpp: factory page and forms
std::span<const TextEntry> updateTexts();   // texts_update.cpp: sensor update
std::span<const TextEntry> interfaceTexts(); // texts_interface.cpp: the Interface tab and its controls
std::span<const TextEntry> expertTexts();    // texts_expert.cpp: the Expert tab and the password control
std::span<const TextEntry> outputTexts();    // texts_output.cpp: the Output tab and its controls

std::vector<std::span<const TextEntry>> allTextTables();
