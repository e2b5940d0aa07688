/*
 * Supplies the Ethernet, M-Bus and Profibus controls with constant values without contacting any
 * sensor; every getter returns the same literals on each call.
 */
#include "service/interface/fixed_interface_services.h"

QCoro::Task<QString> EthernetIntServiceImpl001::get(Value value)
{
    switch (value) {
    case Value::ipAddress:
        co_return QStringLiteral("192.168.10.50");
    case Value::gateway:
        co_return QStringLiteral("192.168.10.1");
    case Value::subnetMask:
        co_return QStringLiteral("255.255.255.0");
    case Value::dnsServer:
        co_return QStringLiteral("192.168.10.2");
    case Value::hostName:
        // The host name is derived from the MAC constant: its dashes are removed, its letters
        // lowered and the text prefixed with RQ-.
        co_return QStringLiteral("RQ-") + QString::fromLatin1(macAddress).remove(u'-').toLower();
    case Value::macAddress:
        co_return QString::fromLatin1(macAddress);
    }
    // Reached only for a Value outside the listed cases; the caller then gets an empty string.
    co_return QString();
}

QCoro::Task<MbusIntSettings> MbusIntServiceImpl001::getMbusSettings()
{
    co_return MbusIntSettings{1, QStringLiteral("00000000"), QStringLiteral("QRX"), 1, 2, true};
}

QCoro::Task<QList<ValUnit>> MbusIntServiceImpl001::getMbusValues()
{
    co_return defaultValUnits();
}

std::optional<DropDownItems> MbusIntServiceImpl001::getMediumList()
{
    static const char *const media[] = {"Other",        "Oil",         "Electricity",    "Gas",
                                        "Heat",         "Steam",       "Hot Water",      "Water",
                                        "H.C.A",        "Compressed Air", "C.L.M. - in", "C.L.M. - out",
                                        "Hot Water Mode 2", "Water Mode 2", "Bus / System", "Reserved"};
    DropDownItems items;
    // Each medium's drop-down value is its position in the table, from 0 to 15.
    for (int i = 0; i < 16; ++i)
        items << DropDownItem{QString::fromLatin1(media[i]), i};
    return items;
}

std::optional<DropDownItems> MbusIntServiceImpl001::getBaudRatesList()
{
    // The values are indices 0 to 2, not the rates themselves.
    return DropDownItems{{QStringLiteral("2400"), 0}, {QStringLiteral("4800"), 1}, {QStringLiteral("9600"), 2}};
}

QCoro::Task<std::optional<int>> ProfibusIntServiceImpl001::getProfibusSettings()
{
    co_return 1;
}

QCoro::Task<QList<ValUnit>> ProfibusIntServiceImpl001::getProfiValues()
{
    co_return defaultValUnits();
}
