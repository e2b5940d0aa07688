#pragma once

#include "pages/actuals/value_tab_page.h"

class AppScope;

// The "RAW" tab: the sensor's raw values, with the sensor in factory mode while the
// tab is shown.
class RawValuesPage : public ValueTabPage {
    Q_OBJECT
public:
    explicit RawValuesPage(AppScope &scope, QWidget *parent = nullptr);
};
