#pragma once

#include "shared/page_base.h"

#include "sensor_config/catalog_enums.h"

class AppScope;
class DropDownMenuCommon;
class FactoryFormView;
class QVBoxLayout;

// The factory forms as a page of the internal edition, one at a time, chosen in a list,
// until the factory page hosts them by feature id. The forms talk to no device.
class FactoryFormsPage : public PageBase {
    Q_OBJECT
public:
    explicit FactoryFormsPage(AppScope &scope, QWidget *parent = nullptr);

    // Shows a new form for the id (the one shown before goes with its values).
    void showForm(FeatureIdEnum id);
    FeatureIdEnum shownId() const { return m_shown; }
    FactoryFormView *form() const { return m_form; }
    DropDownMenuCommon *picker() const { return m_picker; }

private:
    DropDownMenuCommon *m_picker;
    QVBoxLayout *m_host;
    FactoryFormView *m_form = nullptr;
    FeatureIdEnum m_shown = FeatureIdEnum::undef;
};
