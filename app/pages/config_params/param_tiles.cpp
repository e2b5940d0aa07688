#include "pages/config_params/param_tiles.h"

#include "param_config/dynamic_param_view_model.h"

#include "shared/texts.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_fields.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

namespace {

QCoro::Task<> saveEntry(std::shared_ptr<DynamicParamViewModel> vm, int index)
{
    co_await vm->updateParam(index);
}

// Marks a unit choice this file named, so a language change names it again.
constexpr char kNamedUnitChoice[] = "kelvioNamedUnitChoice";

// Names the tile's focusable controls for a screen reader, in the UI language and again
// after each language change: "Save <name>" for its "✓", the parameter's name for its
// editor, "Unit of <name>" for the unit choice. Controls named by their own widget keep
// their names.
void nameControls(QWidget *tile, const QString &name, QAbstractButton *save)
{
    const auto apply = [tile, name, save] {
        if (save)
            save->setAccessibleName(L("Save %1").arg(name));
        for (QWidget *w : tile->findChildren<QWidget *>()) {
            // Editors and buttons, also those that take the focus only once enabled.
            if (w == save || !(qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w)))
                continue;
            if (qobject_cast<IconButton *>(w) && (w->accessibleName().isEmpty() || w->property(kNamedUnitChoice).toBool())) {
                w->setProperty(kNamedUnitChoice, true);
                w->setAccessibleName(L("Unit of %1").arg(name));
            } else if (w->accessibleName().isEmpty()) {
                w->setAccessibleName(name);
            }
        }
    };
    apply();
    onLanguageChanged(tile, apply);
}

// A unit's label as shown now: a unit the options do not know is named in the UI language.
QString unitLabel(const ParamModel &p, const ParamOption &unit)
{
    return p.unitUnknown && p.loadedUnit && unit.value == p.loadedUnit->value
               ? L("unknown unit (%1)").arg(unit.value)
               : unit.label;
}

DropDownItems itemsOf(const QList<ParamOption> &options)
{
    DropDownItems items;
    for (const ParamOption &o : options)
        items << DropDownItem{o.label, o.value};
    return items;
}

// The bounds of an integer editor without limits in the definition.
std::pair<double, double> integerRange(ParaDataType type)
{
    switch (type) {
    case ParaDataType::int16:
        return {-32768, 32767};
    case ParaDataType::uint16:
        return {0, 65535};
    case ParaDataType::int32:
        return {-2147483648.0, 2147483647.0};
    default:
        return {0, 999999999};
    }
}

class NumberTile : public ParamTile {
public:
    NumberTile(std::shared_ptr<DynamicParamViewModel> vm, int index, QWidget *parent) : ParamTile(vm, index, parent)
    {
        const ParamModel &p = this->vm().param(index);
        m_row = new TextFieldNumWithUnit2AndButtonCommon(p.name, {}, QStringLiteral("✓"), this);
        column()->insertWidget(0, m_row);
        connect(m_row->field(), &NumberFieldBase::numberChanged, this,
                [this](double value) { this->vm().setEnteredNumber(this->index(), value); });
        connect(m_row->field(), &TextFieldNumWithUnit2::unitChanged, this,
                [this](const DropDownItem &unit) { this->vm().setSelectedUnit(this->index(), unit.value); });
        connect(m_row, &FieldButtonRow::buttonPressed, this, &ParamTile::save);
        refresh();
        nameControls(this, p.name, m_row->button());
    }

    void refresh() override
    {
        const ParamModel &p = vm().param(index());
        const bool converted = p.selectedUnit && p.loadedUnit && p.selectedUnit->value != p.loadedUnit->value;
        const bool integer = p.isInteger() && !converted;
        TextFieldNumWithUnit2 *field = m_row->field();
        field->setKind(integer ? NumberInputType2::intType : NumberInputType2::doubleType);
        if (integer) {
            const auto [low, high] = integerRange(p.dataType);
            field->setRange(NumberBound(qint64(p.min.value_or(low))), NumberBound(qint64(p.max.value_or(high))));
        } else {
            field->setRange(p.shownMin() ? NumberBound(*p.shownMin()) : NumberBound(0.0),
                            p.shownMax() ? NumberBound(*p.shownMax()) : NumberBound(999999999.0));
        }
        DropDownItems units = itemsOf(p.offeredUnits());
        if (units.isEmpty() && p.loadedUnit)
            units << DropDownItem{unitLabel(p, *p.loadedUnit), p.loadedUnit->value}; // unknown: shown, no choice
        field->setUnits(units);
        field->setSelectedUnit(p.selectedUnit ? std::optional<DropDownItem>(DropDownItem{unitLabel(p, *p.selectedUnit),
                                                                                          p.selectedUnit->value})
                                              : std::nullopt);
        field->setValueText(p.shownText());
        field->setDirty(vm().isDirty(index()));
        m_row->setFieldEnabled(p.enabled && !vm().isSaving(index()));
        m_row->setButtonEnabled(p.enabled && !vm().isSaving(index()));
        ParamTile::refresh();
    }

private:
    TextFieldNumWithUnit2AndButtonCommon *m_row;
};

class TextTile : public ParamTile {
public:
    TextTile(std::shared_ptr<DynamicParamViewModel> vm, int index, QWidget *parent) : ParamTile(vm, index, parent)
    {
        const ParamModel &p = this->vm().param(index);
        m_field = new TextFieldCommon(p.name);
        m_row = new FieldButtonRow(m_field, QStringLiteral("✓"), this);
        column()->insertWidget(0, m_row);
        connect(m_field, &TextFieldCommon::textChanged, this,
                [this](const QString &text) { this->vm().setEnteredText(this->index(), text); });
        connect(m_row, &FieldButtonRow::buttonPressed, this, &ParamTile::save);
        refresh();
        nameControls(this, p.name, m_row->button());
    }

    void refresh() override
    {
        const ParamModel &p = vm().param(index());
        if (p.iLen)
            m_field->setHint(L("Max. %1 characters").arg(*p.iLen));
        m_field->setValueText(p.shownText());
        m_field->setDirty(vm().isDirty(index()));
        m_field->setEnabled(p.enabled && !vm().isSaving(index()));
        m_row->button()->setEnabled(p.enabled && !vm().isSaving(index()));
        ParamTile::refresh();
    }

private:
    TextFieldCommon *m_field;
    FieldButtonRow *m_row;
};

class EnumTile : public ParamTile {
public:
    EnumTile(std::shared_ptr<DynamicParamViewModel> vm, int index, QWidget *parent) : ParamTile(vm, index, parent)
    {
        const ParamModel &p = this->vm().param(index);
        m_row = new DropDownMenuWithButtonCommon(p.name, this);
        column()->insertWidget(0, m_row);
        connect(m_row->dropDown(), &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) {
            if (item.value != notReadValue)
                this->vm().setChosenOption(this->index(), item.value);
        });
        connect(m_row, &FieldButtonRow::buttonPressed, this, &ParamTile::save);
        refresh();
        nameControls(this, p.name, m_row->button());
    }

    void refresh() override
    {
        const ParamModel &p = vm().param(index());
        // A value that could not be read, or that none of the options carries, shows as such.
        const HeldChoice choice =
            heldChoice(itemsOf(p.options), paraInt(p.value), p.value ? AbsentValue::nothing : AbsentValue::notRead);
        if (!m_items || *m_items != choice.items) {
            m_row->dropDown()->setItems(choice.items);
            m_items = choice.items;
        }
        m_row->dropDown()->setInitialItem(choice.shown);
        m_row->dropDown()->setDirty(vm().isDirty(index()));
        m_row->setDropDownEnabled(p.enabled && !vm().isSaving(index()));
        m_row->setButtonEnabled(p.enabled && !vm().isSaving(index()));
        ParamTile::refresh();
    }

private:
    DropDownMenuWithButtonCommon *m_row;
    std::optional<DropDownItems> m_items;
};

class ReadOnlyTile : public ParamTile {
public:
    ReadOnlyTile(std::shared_ptr<DynamicParamViewModel> vm, int index, QWidget *parent) : ParamTile(vm, index, parent)
    {
        const ParamModel &p = this->vm().param(index);
        m_field = new TextFieldWithUnit(p.name, {}, {}, this);
        m_field->setAccessibleName(p.name);
        // The value is reachable by keyboard, so a screen reader can read it out.
        if (auto *edit = m_field->findChild<QLineEdit *>())
            edit->setFocusPolicy(Qt::TabFocus);
        column()->insertWidget(0, m_field);
        refresh();
        nameControls(this, p.name, nullptr);
    }

    void refresh() override
    {
        const ParamModel &p = vm().param(index());
        m_field->setUnitText(p.loadedUnit ? unitLabel(p, *p.loadedUnit) : QString());
        m_field->setValueText(p.readFailed ? L("(not read)") : p.shownText());
        ParamTile::refresh();
    }

private:
    TextFieldWithUnit *m_field;
};

} // namespace

ParamTile::ParamTile(std::shared_ptr<DynamicParamViewModel> vm, int index, QWidget *parent)
    : QWidget(parent), m_vm(std::move(vm)), m_index(index)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    // Red text by the label's palette: a style sheet of its own would give every tile's
    // label a style sheet style to build and polish.
    QPalette red = m_message->palette();
    red.setColor(QPalette::WindowText, QColor(0xd3, 0x2f, 0x2f));
    m_message->setPalette(red);
    m_column->addWidget(m_message);
    m_message->hide();
    setObjectName(m_vm->param(index).id);
    // The messages and the "(not read)" stand-ins are put into the new language.
    onLanguageChanged(this, [this] { refresh(); });
}

ParamTile::~ParamTile() = default;

void ParamTile::refresh()
{
    const ParamModel &p = m_vm->param(m_index);
    QString text = m_vm->message(m_index);
    if (text.isEmpty() && !p.enabled)
        text = p.disabledReason.text();
    if (text.isEmpty() && !p.value && p.readFailed)
        text = L("The value could not be read.");
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
    m_message->setAccessibleName(text);
}

void ParamTile::save()
{
    // A number the editor refuses is never written, nor an older value in its place: the
    // editor says why and nothing is sent.
    if (!NumberFieldBase::acceptForSave(findChildren<NumberFieldBase *>()))
        return;
    runDetached(saveEntry(m_vm, m_index));
}

ParamTile *makeParamTile(std::shared_ptr<DynamicParamViewModel> vm, int index, QWidget *parent)
{
    const ParamModel &p = vm->param(index);
    if (!p.isEditable())
        return new ReadOnlyTile(std::move(vm), index, parent);
    if (p.dataType == ParaDataType::enm)
        return new EnumTile(std::move(vm), index, parent);
    if (p.dataType == ParaDataType::string)
        return new TextTile(std::move(vm), index, parent);
    return new NumberTile(std::move(vm), index, parent);
}
