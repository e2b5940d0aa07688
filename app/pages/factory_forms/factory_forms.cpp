/*
 * A single static table maps each factory form's feature id to a short stable name and to a
 * function that creates its view. The id list, makeFactoryForm and factoryFormName all read this
 * table. Lookups scan it in order; an id that is not in the table gives nullptr or an empty
 * string.
 */
#include "pages/factory_forms/factory_forms.h"

#include "pages/factory_forms/basic_data_form.h"
#include "pages/factory_forms/cal_data_form.h"
#include "pages/factory_forms/calibration_forms.h"
#include "pages/factory_forms/identification_forms.h"
#include "pages/factory_forms/sensor_data_forms.h"
#include "pages/factory_forms/settings_forms.h"

#include <functional>

namespace {

// One row of the table: the feature id, its short name and the creator of its view.
struct FormEntry {
    FeatureIdEnum id;
    const char *name;
    std::function<FactoryFormView *(QWidget *)> make;
};

template<typename View>
FormEntry entry(FeatureIdEnum id, const char *name)
{
    // The lambda captures nothing; it creates the view with the given parent, which then owns it
    // when the parent is not null.
    return {id, name, [](QWidget *parent) -> FactoryFormView * { return new View(parent); }};
}

// In the order of the feature ids.
const QList<FormEntry> &entries()
{
    using F = FeatureIdEnum;
    // A function-local static is built on the first call and shared afterwards. Its order is the
    // order of factoryFormIds, and therefore of the page's picker.
    static const QList<FormEntry> table{
        entry<FacBasicDataView001>(F::featureFacBasicDataView001, "basic-data"),
        entry<FacSoftwareOptionsView001>(F::featureFacSoftwareOptionsView001, "software-options"),
        entry<FacLockStateView001>(F::featureFacLockStateView001, "lock-states"),
        entry<FacPtr0SelectionView001>(F::featureFacPtr0SelectionView001, "pt-r0-selection"),
        entry<FacControllerSettView001>(F::featureFacControllerSettView001, "controller-settings"),
        entry<FacCalDataView001>(F::featureFacCalDataView001, "calibration-data"),
        entry<FacVenturiDataView001>(F::featureFacVenturiDataView001, "venturi-data"),
        entry<FacFactoryDefaultsView001>(F::featureFacFactoryDefaultsView001, "factory-defaults"),
        entry<FacZeroPointCalibrView001>(F::featureFacZeroPointCalibrView001, "zero-point"),
        entry<Fac420mACalibrView001>(F::featureFac420mACalibrView001, "4-20ma-calibration"),
        entry<FacPressCalibrView001>(F::featureFacPressCalibrView001, "pressure-offset"),
        entry<FacSensTempCalibrView001>(F::featureFacSensTempCalibrView001, "sensor-temperature"),
        entry<FacDirectionCalibrView001>(F::featureFacDirectionCalibrView001, "direction"),
        entry<FacIoLinkView001>(F::featureFacIoLinkView001, "io-link"),
        entry<FacThirdPartySensorView001>(F::featureFacThirdPartySensorView001, "attached-sensor"),
        entry<FacSpecificSensorDataView001>(F::featureFacSpecificSensorDataView001, "pressure-sensor-data"),
        entry<FacDeltaPressLifetimeValuesView001>(F::featureFacDeltaPressLifetimeValuesView001, "lifetime-values"),
    };
    return table;
}

const FormEntry *find(FeatureIdEnum id)
{
    // Returns the first matching row. The pointer refers to the static table and stays valid for
    // the program's lifetime.
    for (const FormEntry &e : entries()) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

} // namespace

const QList<FeatureIdEnum> &factoryFormIds()
{
    // The ids are copied from the table once, in table order, on the first call.
    static const QList<FeatureIdEnum> ids = [] {
        QList<FeatureIdEnum> list;
        for (const FormEntry &e : entries())
            list << e.id;
        return list;
    }();
    return ids;
}

FactoryFormView *makeFactoryForm(FeatureIdEnum id, QWidget *parent)
{
    const FormEntry *e = find(id);
    // An unknown id creates nothing, and the caller receives nullptr.
    return e ? e->make(parent) : nullptr;
}

QString factoryFormName(FeatureIdEnum id)
{
    const FormEntry *e = find(id);
    return e ? QLatin1String(e->name) : QString();
}
