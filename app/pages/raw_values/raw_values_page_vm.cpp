/*
 * Reads the sensor's raw values through the shared value tab logic, switching the sensor into
 * factory mode before the value reads. It switches back when the tab is disposed, or in a bounded
 * blocking way when the application quits. Both exit paths share m_inFactoryMode and
 * m_factoryInterface, and each clears the flag first, so at most one leave is started per entry.
 */
#include "pages/raw_values/raw_values_page_vm.h"

#include "pages/actuals/factory_mode_exit.h"

#include "qr_sensor/qr_sensor.h"
#include "visibility_helper/visibility_helper.h"
#include "qr_utils/async.h"

#include <QCoreApplication>

RawValuesPageVm::RawValuesPageVm(LiveValueServices services, QObject *parent)
    : ValueTabVm(services, services.sensor.rawValues, parent)
{
    // Without a QCoreApplication there is no quit signal to hook, and only disposal leaves factory
    // mode.
    if (qApp)
        connect(qApp, &QCoreApplication::aboutToQuit, this, &RawValuesPageVm::leaveFactoryModeBeforeExit);
}

RawValuesPageVm::~RawValuesPageVm()
{
    // Disposing here, while this object is still a RawValuesPageVm, lets virtual calls made during
    // disposal reach this class's overrides.
    dispose();
}

QCoro::Task<bool> RawValuesPageVm::readVisibility(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    // Visibility is evaluated from the model's visibility dependency using the same interface.
    co_return co_await VisibilityHelper::evaluateDependingOn(model->visibility(), std::move(iface));
}

QCoro::Task<> RawValuesPageVm::preselectUnit(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    co_await preselectByUnitDefinition(std::move(iface), std::move(model));
}

QCoro::Task<> RawValuesPageVm::beforeValueReads(SensorInterfacePtr iface)
{
    // From here on the tab leaves factory mode when it goes, also when the command
    // below fails half-way.
    m_factoryInterface = iface;
    m_inFactoryMode = true;
    co_await iface->setFactoryMode();
}

void RawValuesPageVm::onTabDisposed()
{
    if (!m_inFactoryMode)
        return;
    m_inFactoryMode = false;
    // The interface is moved into the detached leave, so this object keeps none, and disposal does
    // not wait for the command.
    runDetached(FactoryModeExit::leave(std::move(m_factoryInterface)));
}

void RawValuesPageVm::leaveFactoryModeBeforeExit()
{
    if (!m_inFactoryMode)
        return;
    m_inFactoryMode = false;
    // The blocking variant, bounded by exitWaitLimit (3000 ms), because the event loop is about to
    // end.
    FactoryModeExit::leaveBeforeExit(std::move(m_factoryInterface), exitWaitLimit);
}
