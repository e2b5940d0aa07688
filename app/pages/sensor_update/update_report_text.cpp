/*
 * Translates an English update report into the UI language. A text the table knows is looked up
 * whole; otherwise the text is matched against templates whose placeholders become captures, and
 * the template's German text is filled with the captured values, each of them translated in turn.
 * The templates' regular expressions are built once, on first use, and shared by every later call.
 */
#include "pages/sensor_update/update_report_text.h"

#include "shared/texts.h"

#include <QList>
#include <QRegularExpression>

namespace {

// The reports that carry values, as the updaters, the service and the gateway fill
// them in. Their German texts are entries of the update texts' table.
constexpr const char *kTemplates[] = {
    "Loading file... %1 KB / %2 KB",
    "File loaded: %1 KB",
    "File opened (handle: 0x%1), starting upload...",
    "Uploading... %1% (%2 KB / %3 KB)",
    "File verification successful: %1 bytes",
    "File size mismatch. Expected: %1, Got: %2",
    "the sensor took no bytes at offset %1",
    "Modbus update failed: %1",
    "Bluetooth update failed: %1",
    "Erasing block %1/%2",
    "Writing firmware: %1%",
    "Waiting for device reboot: %1s/%2 s...",
    "Reconnecting: %1s/%2 s...",
    "Ethernet update failed: the boot-loader definition gives a block size of %1",
    "Ethernet update failed: %1",
    "Writing page %1 of %2 (%3 KB / %4 KB)",
    "Device verification: %1/%2...",
    "Reconnecting: %1/%2...",
    "Error writing page %1: %2",
    "Error writing sector %1: %2",
    "Firmware signature mismatch: File(0x%1) != Device(0x%2)",
    "Update failed: the boot-loader definition gives a page size of %1",
    "Update failed: the flash start address 0x%1 does not fit the boot loader's erase request",
    "Update failed: the sensor came back with code signature 0x%1 instead of 0x%2",
    "Update failed: the sensor runs version %1 instead of %2",
    "Update failed: %1",
    "%1 of %2 kb %3%",
};

// A template's English text, the anchored expression built from it, and its placeholder numbers;
// capture i+1 of the expression holds the value of placeholder placeholders[i].
struct Template {
    QString english;
    QRegularExpression pattern;
    QList<int> placeholders; // the number of each captured value, in capture order
};

const QList<Template> &templates()
{
    // Built once on first use; a function-local static is initialised a single time even when
    // several threads reach it.
    static const QList<Template> list = [] {
        static const QRegularExpression placeholder(QStringLiteral("%(\\d)"));
        QList<Template> built;
        for (const char *english : kTemplates) {
            Template t;
            t.english = QString::fromUtf8(english);
            QString pattern;
            qsizetype from = 0;
            // Each literal stretch between placeholders is escaped, and each placeholder becomes a
            // lazy capture. For "Uploading... %1% (%2 KB / %3 KB)" there are three captures and
            // placeholders is 1, 2, 3; the "%" after %1 stays literal because only a percent sign
            // followed by a digit counts as a placeholder.
            for (auto it = placeholder.globalMatch(t.english); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                pattern += QRegularExpression::escape(t.english.mid(from, match.capturedStart() - from));
                pattern += QStringLiteral("(.*?)");
                t.placeholders << match.captured(1).toInt();
                from = match.capturedEnd();
            }
            pattern += QRegularExpression::escape(t.english.mid(from));
            // Anchoring makes the lazy captures stretch as far as needed to reach the end of the
            // text, and DotMatchesEverything lets a value hold line breaks.
            t.pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                           QRegularExpression::DotMatchesEverythingOption);
            built << t;
        }
        return built;
    }();
    return list;
}

QString shown(const QString &english, int depth)
{
    if (english.isEmpty() || uiLanguageCode() == QLatin1String("en"))
        return english;
    if (hasGermanText(english))
        return textOf(english);
    // A whole-text entry is looked up at any depth, but templates are tried only up to depth 2.
    // Values nested inside values are therefore translated at most three levels down.
    if (depth > 2)
        return english;
    // The first template that matches and has a German text wins, which is why the specific
    // "Update failed: ..." forms come before the bare "Update failed: %1".
    for (const Template &t : templates()) {
        const QRegularExpressionMatch match = t.pattern.match(english);
        if (!match.hasMatch() || !hasGermanText(t.english))
            continue;
        QString german = textOf(t.english);
        // Filled in one pass, so a value holding "%1" is not filled again.
        QStringList values(t.placeholders.size() + 1);
        for (qsizetype i = 0; i < t.placeholders.size(); ++i) {
            const int number = t.placeholders.at(i);
            if (number < values.size())
                values[number] = shown(match.captured(int(i) + 1), depth + 1);
        }
        QString filled;
        // Only a percent sign followed by a digit from 1 up to the last slot is replaced; any
        // other percent sign, including "%0", is copied as it stands.
        for (qsizetype i = 0; i < german.size(); ++i) {
            const QChar c = german.at(i);
            if (c == QLatin1Char('%') && i + 1 < german.size() && german.at(i + 1).isDigit()) {
                const int number = german.at(i + 1).digitValue();
                if (number > 0 && number < values.size()) {
                    filled += values.at(number);
                    ++i;
                    continue;
                }
            }
            filled += c;
        }
        return filled;
    }
    return english;
}

} // namespace

QString shownUpdateText(const QString &english)
{
    return shown(english, 0);
}
