#pragma once

#include "shared/page_base.h"

class AppScope;
class ModbusRegisterToolView001;

// The register tool's form as a page of the internal edition: the form over the
// connected sensor and the stored definitions. The form keeps its own view model (it
// is also a section of the factory page); the page only hosts it.
class RegisterToolPage : public PageBase {
    Q_OBJECT
public:
    explicit RegisterToolPage(AppScope &scope, QWidget *parent = nullptr);

    ModbusRegisterToolView001 *form() const { return m_form; }

private:
    ModbusRegisterToolView001 *m_form;
};
