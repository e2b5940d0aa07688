/*
 * Builds the RAW tab as the shared value tab page driven by a RawValuesPageVm over the scope's
 * live value services.
 */
#include "pages/raw_values/raw_values_page.h"

#include "pages/raw_values/raw_values_page_vm.h"
#include "shared/app_scope.h"

RawValuesPage::RawValuesPage(AppScope &scope, QWidget *parent)
    : ValueTabPage(std::make_unique<RawValuesPageVm>(LiveValueServices::of(scope)), parent)
{
    setObjectName(QStringLiteral("RawValuesPage"));
}
