#pragma once

#include <QString>

// The gateway client's own logger "LibPellixLogger". Its records go to the application's
// log files through the root logger, and each one that passes its level is also printed
// to the console as "<LEVEL>: <local time> - <message>". Nothing is logged before
// install() ran (the client calls it when it is created).
class LibPellixLogger {
public:
    // Takes the framework's logger "LibPellixLogger" and sets its level to INFO.
    static void install();
    static bool isInstalled();

    static void fine(const QString &message);
    static void info(const QString &message);
    static void warning(const QString &message);
    static void severe(const QString &message, const QString &error = {});

    // The first 25 characters of a foreign text and "...", for a log line.
    static QString head25(const QString &text) { return text.left(25) + QStringLiteral("..."); }
};
