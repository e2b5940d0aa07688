#pragma once

#include "qr_widgets/common/drop_down_item.h"

#include <limits>
#include <optional>

// What a drop-down over a sensor's options offers and shows for the value the sensor holds.
// A value none of the options carries is shown as what it is, "Unknown value (n)", offered
// before the options: the drop-down never shows another option in its place, and choosing
// that entry again gives the value back, so a save writes it unchanged.
struct HeldChoice {
    DropDownItems items;               // the entries to offer
    std::optional<DropDownItem> shown; // the entry to show; none for an absent value
};

// The value of the "(not read)" entry: no sensor value has it.
inline constexpr qint64 notReadValue = std::numeric_limits<qint64>::min();

// "Unknown value (n)": the text of a value none of the options carries.
QString unknownValueLabel(qint64 value);
// The entry of a value none of the options carries, with that value.
DropDownItem unknownValueItem(qint64 value);
// "(not read)", for owners that show a value that could not be read as such.
DropDownItem notReadItem();

// How an absent value shows: as no entry, or as "(not read)" offered before the options.
enum class AbsentValue { nothing, notRead };

HeldChoice heldChoice(const DropDownItems &options, std::optional<qint64> value,
                      AbsentValue absent = AbsentValue::nothing);
