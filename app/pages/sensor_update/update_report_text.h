#pragma once

#include <QString>

// The text of an update report (or of an error a start raised) in the UI language.
// The updaters, the update service and the gateway report in English, and their log
// lines stay so; the page shows the German text of the table where there is one. A
// text filled in from a template (a percent, a size, an error's own text) is shown
// through the template's German text with the same values, each value that is a
// text of the table translated as well. A text the table does not know stays English.
QString shownUpdateText(const QString &english);
