#include "lib_pellix/pellix_modbus.h"

#include "lib_pellix/lib_pellix_logger.h"
#include "lib_pellix/pellix_records.h"
#include "qr_utils/json_depth.h"
#include "qr_utils/variant_utils.h"

#include <QByteArray>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

qint64 g_lastRequestId = 0;

// The value in `digits` hexadecimal digits; a negative value as its two's complement of
// that width.
QString hexOf(qint64 value, int digits)
{
    const quint64 mask = digits >= 16 ? ~quint64(0) : (quint64(1) << (4 * digits)) - 1;
    return QStringLiteral("%1").arg(static_cast<quint64>(value) & mask, digits, 16, QLatin1Char('0')).toUpper();
}

QString hexOfFloat(double value)
{
    const float single = static_cast<float>(value);
    quint32 bits;
    std::memcpy(&bits, &single, sizeof bits);
    return hexOf(bits, 8);
}

// A list of integers from a QVariantList of integers (anything else: none).
std::optional<QList<qint64>> integerList(const QVariant &data)
{
    if (data.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<qint64> out;
    for (const QVariant &v : data.toList()) {
        if (!isIntegerVariant(v))
            return std::nullopt;
        out.append(v.toLongLong());
    }
    return out;
}

std::optional<QList<double>> realList(const QVariant &data)
{
    if (data.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<double> out;
    for (const QVariant &v : data.toList()) {
        if (!isRealVariant(v) && !isIntegerVariant(v))
            return std::nullopt;
        out.append(v.toDouble());
    }
    return out;
}

float floatOfBytes(const QByteArray &bytes, qsizetype offset)
{
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype at = offset + i;
        bits = bits << 8 | (at < bytes.size() ? static_cast<quint8>(bytes[at]) : 0u);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The start of a list for a log line: its first elements, each flat, never the whole
// foreign value (which may be large or deeply nested).
QString preview(const json &list)
{
    QString out = QStringLiteral("[");
    for (const json &element : list) {
        if (out.size() > 25)
            break;
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += element.is_structured() ? QStringLiteral("...") : QString::fromStdString(element.dump());
    }
    return out + QLatin1Char(']');
}

QString head25(const QString &text)
{
    return text.left(25) + QStringLiteral("...");
}

} // namespace

PellixModbusException::PellixModbusException(PellixModBusError code) : Exception(pellixText(code)), m_code(code) {}

// ---------------------------------------------------------------------------------------
// Register

QString PellixModbusRegister::valueToHexString() const
{
    const QString type = dataType;
    if (type == QLatin1String("raw") || type == QLatin1String("uint8") || type == QLatin1String("int8")) {
        if (data.typeId() == QMetaType::QByteArray)
            return QString::fromLatin1(data.toByteArray().toHex()).toUpper();
        if (auto list = integerList(data)) {
            QString out;
            for (qint64 v : *list)
                out += hexOf(v, 2);
            return out;
        }
    } else if (type == QLatin1String("float")) {
        if (isRealVariant(data))
            return hexOfFloat(data.toDouble());
        if (auto list = realList(data)) {
            QString out;
            for (double v : *list)
                out += hexOfFloat(v);
            return out;
        }
    } else if (type == QLatin1String("int16") || type == QLatin1String("uint16") || type == QLatin1String("int32") ||
               type == QLatin1String("uint32")) {
        const int digits = type.endsWith(QLatin1String("16")) ? 4 : 8;
        if (isIntegerVariant(data))
            return hexOf(data.toLongLong(), digits);
        if (auto list = integerList(data)) {
            QString out;
            for (qint64 v : *list)
                out += hexOf(v, digits);
            return out;
        }
    }
    if (isIntegerVariant(data)) {
        const qint64 v = data.toLongLong();
        if (v >= 0)
            return QString::number(v, 16).toUpper();
        return hexOf(v, v >= std::numeric_limits<qint32>::min() ? 8 : 16);
    }
    return QString();
}

void PellixModbusRegister::fromJson(const json &answer)
{
    const json *list = pellix_json::find(answer, "data");
    if (!list)
        throw Exception(QStringLiteral("data: missing"));
    if (!list->is_array())
        throw Exception(QStringLiteral("data: not a list"));
    LibPellixLogger::info(QStringLiteral("PellixModbusRegister.fromJson: ") + head25(preview(*list)));

    const bool hexForm = !list->empty() && list->front().is_string();
    const QString type = dataType;

    if (hexForm) {
        QByteArray bytes;
        for (const json &element : *list) {
            QString text;
            if (element.is_null())
                text = QStringLiteral("0");
            else if (element.is_string())
                text = QString::fromStdString(element.get<std::string>());
            else
                throw Exception(QStringLiteral("data: element is not a hexadecimal text"));
            bool ok = false;
            const uint byte = text.toUInt(&ok, 16);
            if (text.isEmpty() || !ok || byte > 0xFF)
                throw Exception(QStringLiteral("data: \"%1\" is not a hexadecimal byte").arg(text));
            bytes.append(static_cast<char>(byte));
        }

        if (type == QLatin1String("raw") || type == QLatin1String("uint8") || type == QLatin1String("int8")) {
            data = bytes;
        } else if (type == QLatin1String("float")) {
            if (bytes.size() < 4) {
                LibPellixLogger::warning(QStringLiteral("Float type requires at least 4 bytes, got %1").arg(bytes.size()));
                data = std::numeric_limits<double>::quiet_NaN();
                return;
            }
            QVariantList values;
            for (qsizetype at = 0; at < bytes.size(); at += 4)
                values.append(static_cast<double>(floatOfBytes(bytes, at)));
            data = values.size() == 1 ? values.first() : QVariant(values);
        } else if (type == QLatin1String("int16") || type == QLatin1String("uint16") ||
                   type == QLatin1String("int32") || type == QLatin1String("uint32")) {
            const int width = type.endsWith(QLatin1String("16")) ? 2 : 4;
            const bool isSigned = type.startsWith(QLatin1String("int"));
            if (bytes.size() < width) {
                LibPellixLogger::warning(QStringLiteral("%1 requires at least %2 bytes, got %3")
                                             .arg(type)
                                             .arg(width)
                                             .arg(bytes.size()));
                data = qint64(0);
                return;
            }
            QVariantList values;
            for (qsizetype at = 0; at < bytes.size(); at += width) {
                const qsizetype end = std::min<qsizetype>(at + width, bytes.size());
                quint64 value = 0;
                for (qsizetype i = at; i < end; ++i)
                    value = value << 8 | static_cast<quint8>(bytes[i]);
                qint64 decoded = static_cast<qint64>(value);
                // A signed register comes back as its two's complement; a full group is
                // read with its sign (a last, short group only as its bytes).
                if (isSigned && end - at == width) {
                    if (width == 2)
                        decoded = static_cast<qint16>(static_cast<quint16>(value));
                    else
                        decoded = static_cast<qint32>(static_cast<quint32>(value));
                }
                values.append(decoded);
            }
            data = values.size() == 1 ? values.first() : QVariant(values);
        } else {
            quint64 value = 0;
            for (char b : bytes)
                value = value << 8 | static_cast<quint8>(b);
            data = static_cast<qint64>(value);
        }
        return;
    }

    // Number form.
    if (list->empty())
        throw Exception(QStringLiteral("data: empty list"));
    auto number = [](const json &element) -> QVariant {
        if (element.is_null())
            return qint64(0);
        if (!element.is_number())
            throw Exception(QStringLiteral("data: element is not a number"));
        return pellix_json::toVariant(element);
    };
    if (type == QLatin1String("raw") || type == QLatin1String("uint8") || type == QLatin1String("int8")) {
        QByteArray bytes;
        for (const json &element : *list)
            bytes.append(static_cast<char>(number(element).toLongLong() & 0xFF));
        data = bytes;
    } else if (type == QLatin1String("float")) {
        QVariantList values;
        for (const json &element : *list)
            values.append(number(element).toDouble());
        data = values.size() == 1 ? values.first() : QVariant(values);
    } else if (type == QLatin1String("int16") || type == QLatin1String("uint16") ||
               type == QLatin1String("int32") || type == QLatin1String("uint32")) {
        // A number the register type cannot hold (NaN, Infinity, 1e300, 70000 for 16 bits)
        // is a bad answer, not a cast.
        const int bits = type.endsWith(QLatin1String("16")) ? 16 : 32;
        const double lowest = type.startsWith(QLatin1String("int")) ? -std::ldexp(1.0, bits - 1) : 0.0;
        const double upper = std::ldexp(1.0, bits); // signed answers may also come as their unsigned form
        QVariantList values;
        for (const json &element : *list) {
            const double v = number(element).toDouble();
            if (!std::isfinite(v) || v < lowest || v >= upper)
                throw Exception(QStringLiteral("data: %1 does not fit %2").arg(v).arg(type));
            values.append(static_cast<qint64>(v));
        }
        data = values.size() == 1 ? values.first() : QVariant(values);
    } else {
        if (list->size() == 1) {
            data = list->front().is_null() ? QVariant(qint64(0)) : pellix_json::toVariant(list->front());
        } else {
            QVariantList values;
            for (const json &element : *list)
                values.append(pellix_json::toVariant(element));
            data = values;
        }
    }
}

QString PellixModbusRegister::valueToString() const
{
    if (dataType == QLatin1String("float") && isRealVariant(data))
        return QString::number(data.toDouble(), 'f', 4);
    if (dataType == QLatin1String("int16") || dataType == QLatin1String("uint16") ||
        dataType == QLatin1String("int32") || dataType == QLatin1String("uint32")) {
        if (isIntegerVariant(data))
            return QString::number(data.toLongLong());
    }
    if (dataType == QLatin1String("raw")) {
        if (data.typeId() == QMetaType::QByteArray)
            return QString::fromLatin1(data.toByteArray().toHex(' '));
        if (auto list = integerList(data)) {
            QStringList parts;
            for (qint64 v : *list)
                parts << hexOf(v, 2).toLower();
            return parts.join(QLatin1Char(' '));
        }
    }
    if (data.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &v : data.toList())
            parts << v.toString();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (!data.isValid())
        return QStringLiteral("null");
    return data.toString();
}

// ---------------------------------------------------------------------------------------
// Request

PellixModbusRequest::PellixModbusRequest(int unitId, int functionCode, PellixModbusRegister reg)
    : id(unitId), fc(functionCode), reg(std::move(reg)), m_reqId(++g_lastRequestId)
{
}

QString PellixModbusRequest::toJson() const
{
    ordered_json out;
    out["reqId"] = std::to_string(m_reqId);
    out["id"] = id;
    out["fc"] = fc;
    out["regAddr"] = reg.regAddr;
    out["numRegs"] = reg.numRegs;
    out["dataType"] = reg.dataType.toStdString();
    out["endianness"] = reg.endianness.toStdString();
    out["data"] = reg.valueToHexString().toStdString();
    out["timeout"] = timeout;
    return QString::fromStdString(out.dump());
}

void PellixModbusRequest::setResponse(const QString &jsonText)
{
    QString why;
    const json answer = parseJsonBoundedOrDiscarded<json>(jsonText.toStdString(), &why);
    if (answer.is_discarded() || !answer.is_object())
        throw Exception(QStringLiteral("Modbus answer is not a JSON object") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    const PellixModBusError outcome = responseFromJson(answer);
    if (outcome == PellixModBusError::noError)
        complete();
    else
        fail(outcome);
}

PellixModBusError PellixModbusRequest::responseFromJson(const json &answer)
{
    const json *answerId = pellix_json::find(answer, "reqId");
    bool ok = false;
    const qint64 reqId = answerId && answerId->is_string()
                             ? QString::fromStdString(answerId->get<std::string>()).toLongLong(&ok)
                             : 0;
    const json *unit = pellix_json::find(answer, "id");
    if (!ok || reqId != m_reqId || !unit || !unit->is_number_integer() || unit->get<qint64>() != id)
        return PellixModBusError::wrongRequest;
    const qint64 answerFc = pellix_json::requireInt(answer, "fc");
    if (answerFc <= 128) {
        reg.fromJson(answer);
        return PellixModBusError::noError;
    }
    return pellixModBusErrorFromInt(pellix_json::intOr(answer, "error", 238));
}

void PellixModbusRequest::settle(PellixModBusError code)
{
    if (m_result)
        return;
    m_result = code;
    emit settled();
}
