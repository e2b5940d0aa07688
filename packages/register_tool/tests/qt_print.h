/*
 * GoogleTest PrintTo overloads that show a QString in quotes, a QStringList in brackets joined by
 * vertical bars, and a ParaValue as its paraValueText.
 */
#pragma once

// Readable failure messages for Qt texts and register values.

#include "sensor_interface/para_value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << "[" << texts.join(QStringLiteral(" | ")).toStdString() << "]";
}

inline void PrintTo(const ParaValue &value, std::ostream *out)
{
    *out << paraValueText(value).toStdString();
}
