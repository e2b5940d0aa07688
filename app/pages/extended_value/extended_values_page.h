#pragma once

#include "pages/actuals/value_tab_page.h"

class AppScope;

// The "Values" tab: the sensor's actual values.
class ExtendedValuesPage : public ValueTabPage {
    Q_OBJECT
public:
    explicit ExtendedValuesPage(AppScope &scope, QWidget *parent = nullptr);
};
