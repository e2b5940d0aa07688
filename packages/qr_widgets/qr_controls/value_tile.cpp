/*
 * Binds a TextFieldWithUnit to a SensorValueModel in both directions. The constructor seeds the
 * label, unit, value, unit list and visibility from the model. Model changes then flow in through
 * follow, while edits and unit picks flow back through setValue and setSelectedUnitByName.
 */
#include "qr_widgets/qr_controls/value_tile.h"

#include "qr_i18n/app_localizations.h"

#include <QLineEdit>

ValueTile::ValueTile(SensorValueModelPtr model, QWidget *parent)
    : TextFieldWithUnit(model->name(), model->selectedAccessUnit().unit, model->value(), parent), m_model(std::move(model))
{
    QStringList units;
    for (const AccessUnit &unit : m_model->accessUnitList())
        units << unit.unit;
    setUnitTexts(units);
    setVisible(m_model->isVisible());
    setAccessibleName(m_model->name());
    // The unit choice is reachable by keyboard where there is one.
    if (hasUnitMenu()) {
        unitButton()->setFocusPolicy(Qt::StrongFocus);
        // The unit button's accessible name is rebuilt through the localization binding, giving
        // for example "Unit: Flow" in the current language.
        AppLocalizations::instance().bindTexts(unitButton(), [button = unitButton(), name = m_model->name()] {
            button->setAccessibleName(L("Unit") + QStringLiteral(": ") + name);
        });
    }
    // The first QLineEdit child found gets the value's name. Tab-only focus keeps mouse clicks
    // from focusing it.
    if (auto *edit = findChild<QLineEdit *>()) {
        edit->setAccessibleName(m_model->name());
        edit->setFocusPolicy(Qt::TabFocus);
    }

    connect(m_model.get(), &SensorValueModel::changed, this, &ValueTile::follow);
    connect(this, &TextFieldWithUnit::unitSelected, this,
            [this](const QString &unit) { m_model->setSelectedUnitByName(unit); });
    // Text changes feed the model, and the model's change calls follow. Because follow compares
    // before setting, an echoed equal value does not rewrite the field.
    connect(this, &TextFieldWithUnit::textChanged, this, [this](const QString &text) { m_model->setValue(text); });
}

void ValueTile::follow()
{
    // Each part is set only when it differs, so an unchanged field is left as it is.
    if (m_model->value() != text())
        setValueText(m_model->value());
    if (m_model->selectedAccessUnit().unit != shownUnit())
        setUnitText(m_model->selectedAccessUnit().unit);
    // Hidden, the tile takes no place in the grid.
    if (isHidden() == m_model->isVisible())
        setVisible(m_model->isVisible());
}

QString ValueTile::frameLabel() const
{
    // With an empty unit the plain label is used instead of the base label.
    return shownUnit().isEmpty() ? label() : TextFieldWithUnit::frameLabel();
}
