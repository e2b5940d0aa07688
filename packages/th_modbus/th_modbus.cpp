/*
 * Builds ThModbus on FamilyModbus. disconnect starts closing the inner CommonModbus in a detached
 * coroutine and returns at once.
 */
#include "th_modbus/th_modbus.h"

#include "qr_utils/async.h"

ThModbus::ThModbus(ConnectionParamsPtr params, QString definitionPath, bool useServiceAdapter)
    : FamilyModbus<ThInterface>(std::move(params), std::move(definitionPath), useServiceAdapter)
{
}

ThModbus::~ThModbus() = default;

namespace {

// The task holds its own shared_ptr, which keeps the object alive until its disconnect ends.
QCoro::Task<> closeInner(std::shared_ptr<CommonModbus> cm)
{
    co_await cm->disconnect();
}

} // namespace

QCoro::Task<> ThModbus::disconnect()
{
    // Without an inner object, there is nothing to close.
    if (std::shared_ptr<CommonModbus> cm = commonModbus())
        runDetached(closeInner(std::move(cm)));
    co_return;
}

QString ThModbus::interfaceName() const
{
    return QStringLiteral("ThModbus");
}
