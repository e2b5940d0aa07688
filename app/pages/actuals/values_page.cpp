/*
 * Makes the Actuals tab page around a ValuesPageVm built from the application scope's services.
 */
#include "pages/actuals/values_page.h"

#include "pages/actuals/values_page_vm.h"
#include "shared/app_scope.h"

ValuesPage::ValuesPage(AppScope &scope, QWidget *parent)
    : ValueTabPage(std::make_unique<ValuesPageVm>(LiveValueServices::of(scope)), parent)
{
    setObjectName(QStringLiteral("ValuesPage"));
}
