#pragma once

#include "shared/page_base.h"

class AppScope;
class FacNormcurveWriterView001;

// The norm-curve writer form as a page of the internal edition: the form over the
// connected sensor, in a scroll area. The form keeps its own view model (it is also
// a section of the factory page); the page only hosts it.
class NormcurveWriterPage : public PageBase {
    Q_OBJECT
public:
    explicit NormcurveWriterPage(AppScope &scope, QWidget *parent = nullptr);

    FacNormcurveWriterView001 *form() const { return m_form; }

private:
    FacNormcurveWriterView001 *m_form;
};
