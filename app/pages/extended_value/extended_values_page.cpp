/*
 * Builds the values tab by giving ValueTabPage a new ExtendedValuesPageVm over the scope's live
 * value services.
 */
#include "pages/extended_value/extended_values_page.h"

#include "pages/extended_value/extended_values_page_vm.h"
#include "shared/app_scope.h"

ExtendedValuesPage::ExtendedValuesPage(AppScope &scope, QWidget *parent)
    : ValueTabPage(std::make_unique<ExtendedValuesPageVm>(LiveValueServices::of(scope)), parent)
{
    setObjectName(QStringLiteral("ExtendedValuesPage"));
}
