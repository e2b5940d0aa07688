#pragma once

#include "pages/actuals/value_tab_page.h"

class AppScope;

// The "Actuals" tab: the sensor's display values.
class ValuesPage : public ValueTabPage {
    Q_OBJECT
public:
    explicit ValuesPage(AppScope &scope, QWidget *parent = nullptr);
};
