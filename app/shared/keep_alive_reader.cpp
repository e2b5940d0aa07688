#include "shared/keep_alive_reader.h"

#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"

KeepAliveReader::KeepAliveReader(CommunicationService &comserv, QObject *parent) : QObject(parent), m_comserv(comserv)
{
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, [this] { runDetached(readOnce()); });
}

void KeepAliveReader::start()
{
    m_timer.start();
}

void KeepAliveReader::stop()
{
    m_timer.stop();
}

QCoro::Task<> KeepAliveReader::readOnce()
{
    // The interface is kept by the read itself; this object may go meanwhile.
    if (m_comserv.isBluetooth().value_or(false))
        co_return;
    const SensorInterfacePtr sensor = m_comserv.currentInterface();
    if (!sensor)
        co_return;
    try {
        co_await sensor->getFloat(address);
    } catch (const std::exception &) {
        // Only keeps the link busy: a failure is of no interest here.
    }
}
