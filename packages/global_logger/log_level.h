#pragma once

#include <QString>

// Numeric levels of the logging framework; the names are the ones written into log lines.
enum class LogLevel : int {
    All = 0,
    Finest = 300,
    Finer = 400,
    Fine = 500,
    Config = 700,
    Info = 800,
    Warning = 900,
    Severe = 1000,
    Shout = 1200,
    Off = 2000,
};

// The upper-case name of a level ("FINE", "INFO", "WARNING", "SEVERE", ...).
QString logLevelName(LogLevel level);
