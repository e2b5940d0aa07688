#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>

// The option record of every drop-down and unit choice: the label is shown, the
// value identifies the option. Two items are equal when their values are equal;
// the label takes no part in equality or hashing.
struct DropDownItem {
    QString label;
    qint64 value = 0;

    friend bool operator==(const DropDownItem &a, const DropDownItem &b) { return a.value == b.value; }
    friend bool operator!=(const DropDownItem &a, const DropDownItem &b) { return !(a == b); }
};

inline size_t qHash(const DropDownItem &item, size_t seed = 0) noexcept
{
    return ::qHash(item.value, seed);
}

using DropDownItems = QList<DropDownItem>;

// Number kind of TextFieldNum.
enum class NumberInputType { intType, doubleType };
// Number kind of TextFieldNumWithUnit2 (same values as NumberInputType).
enum class NumberInputType2 { intType, doubleType };

// Result mark beside a progress bar.
enum class ProgressResultState { ok, nok, unknown };

// Link kind handed to ConnectionStatusIcon; it does not change the look.
enum class ConnProtocolType { Modbus };

Q_DECLARE_METATYPE(DropDownItem)
