/*
 * Decides the entries and the shown entry of a sensor drop-down; a value that no option carries
 * gets its own entry, offered first.
 */
#include "qr_widgets/common/held_choice.h"

#include "qr_i18n/app_localizations.h"

QString unknownValueLabel(qint64 value)
{
    return L("Unknown value (%1)").arg(value);
}

DropDownItem unknownValueItem(qint64 value)
{
    return DropDownItem{unknownValueLabel(value), value};
}

DropDownItem notReadItem()
{
    return DropDownItem{L("(not read)"), notReadValue};
}

HeldChoice heldChoice(const DropDownItems &options, std::optional<qint64> value, AbsentValue absent)
{
    HeldChoice choice{options, std::nullopt};
    // With no value, only AbsentValue::notRead adds an entry: the not-read item, both shown and
    // offered first.
    if (!value) {
        if (absent == AbsentValue::notRead) {
            choice.shown = notReadItem();
            choice.items.prepend(*choice.shown);
        }
        return choice;
    }
    const qsizetype at = options.indexOf(DropDownItem{QString(), *value});
    if (at >= 0) {
        choice.shown = options.at(at);
    } else {
        choice.shown = unknownValueItem(*value);
        choice.items.prepend(*choice.shown);
    }
    return choice;
}
