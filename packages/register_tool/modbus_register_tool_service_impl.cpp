/*
 * Carries out the register tool's operations by sending device calls to the communication
 * service's current sensor interface. It reads and writes the stored list through a fresh
 * RegisterConfigurationStore on each call, and builds templates from the Modbus interface
 * definition of the sensor type loaded in the ConfigManager. Device calls first fetch the
 * interface through _requireSensor, so each call uses whichever interface is current when it
 * starts. Template building has two steps: loadRegisterTemplates finds and parses the definition
 * file, then the free function registerTemplates joins its registers with the loaded parameters by
 * id.
 */
#include "register_tool/modbus_register_tool_service_impl.h"

#include "register_tool/register_access.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/errors.h"
#include "qr_utils/json_depth.h"
#include "sensor_config/asset_bundle.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/json_read.h"

#include <QHash>

#include <algorithm>

// The one-argument form delegates to the two-argument one, with the ConfigManager singleton as the
// source of sensor definitions.
ModbusRegisterToolServiceImpl001::ModbusRegisterToolServiceImpl001(CommunicationService &communication)
    : ModbusRegisterToolServiceImpl001(communication, ConfigManager::instance())
{
}

ModbusRegisterToolServiceImpl001::ModbusRegisterToolServiceImpl001(CommunicationService &communication,
                                                                   ConfigManager &definitions)
    : m_communication(communication), m_definitions(definitions)
{
}

// Looked up anew on each call. Throws StateError when no interface is current, and does so before
// any device traffic; callers keep the returned pointer in a local for the rest of their call.
SensorInterfacePtr ModbusRegisterToolServiceImpl001::_requireSensor() const
{
    SensorInterfacePtr link = m_communication.currentInterface();
    if (!link)
        throw StateError(QStringLiteral("No sensor interface is connected."));
    return link;
}

QCoro::Task<StoredRegisterEntries> ModbusRegisterToolServiceImpl001::loadRegisterConfigurations()
{
    // The body has no await, so the load runs to the end within the call that starts the task.
    co_return RegisterConfigurationStore().load();
}

QCoro::Task<> ModbusRegisterToolServiceImpl001::saveRegisterConfigurations(QList<nlohmann::ordered_json> entries)
{
    // A store that cannot take the list throws here, and the exception reaches whoever awaits the
    // task.
    RegisterConfigurationStore().save(entries);
    co_return;
}

QCoro::Task<QList<ModbusRegisterTemplate001>> ModbusRegisterToolServiceImpl001::loadRegisterTemplates()
{
    // Four cases give an empty list: a missing config or parameter set, no Modbus interface entry,
    // a parsed document that is not an object, and any std::exception thrown on the way.
    try {
        if (!m_definitions.hasConfig() || !m_definitions.hasPara())
            co_return {};
        QString definition;
        // Only the first interface entry of type "Modbus" counts; its definition names a file
        // under assets/data/interfacedef/.
        for (const SensorComInterface &entry : m_definitions.config()->sensorInterface) {
            if (entry.type == QLatin1String("Modbus")) {
                definition = entry.definition;
                break;
            }
        }
        if (definition.isEmpty())
            co_return {};
        const QByteArray bytes = AssetBundle::loadBytes(QStringLiteral("assets/data/interfacedef/") + definition);
        // A file that cannot be loaded or parsed throws, and ends in the catch below.
        const Json document = parseJsonBounded<Json>(bytes.constBegin(), bytes.constEnd());
        if (!document.is_object())
            co_return {};
        co_return registerTemplates(ModbusConfig::fromJson(document), m_definitions.para()->parameters);
    } catch (const std::exception &) {
        // Any failure gives no templates: the form then offers no parameter-id choice.
    }
    co_return {};
}

// The hash maps parameter ids to parameters. insert replaces an earlier entry, so with two
// parameters of id "x" the second decides the template's access and format.
QList<ModbusRegisterTemplate001> registerTemplates(const ModbusConfig &map, const QList<Parameter> &parameters)
{
    QHash<QString, const Parameter *> byId;
    for (const Parameter &p : parameters)
        byId.insert(p.sId, &p);
    QList<ModbusRegisterTemplate001> out;
    for (const ModbusRegisterConfig &reg : map.registers) {
        ModbusRegisterTemplate001 t;
        t.name = reg.id;
        t.description = reg.description;
        t.address = reg.address;
        t.wordCount = reg.len;
        // A datatyp label that modbusDataTypeFromLabel does not know gives uint32 rather than an
        // error.
        t.dataType = modbusDataTypeFromLabel(reg.datatyp).value_or(ModbusDataType::uint32);
        // A register without a parameter of the same id keeps the template's default access and
        // format. So does any access or datatype text other than the four matched here.
        if (const Parameter *p = byId.value(reg.id)) {
            if (p->sAccess == QLatin1String("read"))
                t.access = ModbusRegisterAccess001::read;
            else if (p->sAccess == QLatin1String("write"))
                t.access = ModbusRegisterAccess001::write;
            if (p->sDatatype == QLatin1String("version"))
                t.valueFormat = ModbusRegisterValueFormat001::versionUInt32;
            else if (p->sDatatype == QLatin1String("datetime"))
                t.valueFormat = ModbusRegisterValueFormat001::dateUInt32;
        }
        out.append(t);
    }
    // stable_sort keeps registers of equal name in map order. Upper case sorts before lower case:
    // "Zeta" comes before "alpha", because 'Z' (0x5A) is below 'a' (0x61).
    std::stable_sort(out.begin(), out.end(), [](const ModbusRegisterTemplate001 &a, const ModbusRegisterTemplate001 &b) {
        return a.name < b.name; // QString compares by UTF-16 code units
    });
    return out;
}

QCoro::Task<> ModbusRegisterToolServiceImpl001::setFactoryMode(bool on)
{
    // Fails with StateError before either mode command is sent.
    const SensorInterfacePtr link = _requireSensor();
    if (on)
        co_await link->setFactoryMode();
    else
        co_await link->quitFactoryMode();
}

QCoro::Task<> ModbusRegisterToolServiceImpl001::setGatewayMode(int mode)
{
    // Goes straight to the communication service without _requireSensor, so that service's own
    // check and error apply.
    co_await m_communication.setGatewayMode(mode);
}

QCoro::Task<std::optional<ParaValue>> ModbusRegisterToolServiceImpl001::readRegister(int address, ModbusDataType type,
                                                                                      int wordCount)
{
    const SensorInterfacePtr link = _requireSensor();
    // Gives none when the link delivered no bytes. Decoding errors propagate to the caller.
    co_return co_await readRegisterValue(link, address, type, wordCount);
}

QCoro::Task<> ModbusRegisterToolServiceImpl001::writeRegister(int address, ParaValue value, ModbusDataType type,
                                                              int wordCount, bool secure)
{
    const SensorInterfacePtr link = _requireSensor();
    // The value is moved on; writeRegisterValue validates it before sending anything.
    co_await writeRegisterValue(link, address, std::move(value), type, wordCount, secure);
}
