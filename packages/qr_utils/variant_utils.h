#pragma once

#include <QMetaType>
#include <QVariant>

// What kind of value a QVariant holds, by its stored type (no conversion is tried:
// the text "12" is text, not an integer).

// Any of the built-in integer types.
inline bool isIntegerVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// A floating-point number (double or float).
inline bool isRealVariant(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A text (QString).
inline bool isTextVariant(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}
