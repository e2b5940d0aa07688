/*
 * Builds the writer page by placing the writer form in a frameless, resizable scroll area. The
 * form sits with 16 px margins and a stretch below it, so it keeps its natural height and the page
 * scrolls when the window is shorter.
 */
#include "pages/factory/normcurve_writer_page.h"

#include "pages/factory/fac_normcurve_writer_view001.h"
#include "shared/app_scope.h"

#include <QScrollArea>
#include <QVBoxLayout>

NormcurveWriterPage::NormcurveWriterPage(AppScope &scope, QWidget *parent) : PageBase(parent)
{
    setObjectName(QStringLiteral("normcurveWriterPage"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The host is created without a parent; setWidget then gives it to the scroll area, which owns
    // it from then on.
    auto *host = new QWidget;
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    m_form = new FacNormcurveWriterView001(scope.communicationService(), host);
    hostLayout->addWidget(m_form);
    hostLayout->addStretch(1);
    scroll->setWidget(host);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}
