/*
 * Hosts the register tool form as a page: it builds a service implementation over the scope's
 * communication service and config manager, gives it to the form, and lays the form out with
 * 8-pixel margins.
 */
#include "pages/register_tool/register_tool_page.h"

#include "pages/register_tool/modbus_register_tool_view.h"
#include "shared/app_scope.h"

#include "register_tool/modbus_register_tool_service_impl.h"

#include <QVBoxLayout>

RegisterToolPage::RegisterToolPage(AppScope &scope, QWidget *parent) : PageBase(parent)
{
    setObjectName(QStringLiteral("registerToolPage"));
    m_form = new ModbusRegisterToolView001(
        std::make_shared<ModbusRegisterToolServiceImpl001>(scope.communicationService(), scope.configManager()), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_form);
}
