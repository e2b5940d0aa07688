/*
 * Builds the JSON text of a gateway Modbus request and decodes its answer into the request's
 * register. A table of traits per PellixDataType gives each type its name, value kind, width and
 * sign. The kind picks, through kDecoders, one function for answers sent as hexadecimal byte texts
 * and one for answers sent as numbers, and it also picks how values to write become hexadecimal
 * text. Each request takes the next id of a file-wide counter. setResponse checks that an answer
 * names that id and unit before decoding it, then settles the one-shot result at most once.
 */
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

// Last request id given out; the constructor pre-increments it, so the first id is 1 and ids rise
// by one per request within a run.
qint64 g_lastRequestId = 0;

// The value in `digits` hexadecimal digits; a negative value as its two's complement of
// that width.
QString hexOf(qint64 value, int digits)
{
    // From 16 digits up, all 64 bits are kept, since shifting a quint64 by 64 is undefined.
    // Otherwise, for example, 4 digits gives mask 0xFFFF, so -2 prints as FFFE.
    const quint64 mask = digits >= 16 ? ~quint64(0) : (quint64(1) << (4 * digits)) - 1;
    return QStringLiteral("%1").arg(static_cast<quint64>(value) & mask, digits, 16, QLatin1Char('0')).toUpper();
}

QString hexOfFloat(double value)
{
    // The double is narrowed to a four-byte single and its bit pattern copied, not converted, so
    // 1.0 gives 3F800000.
    const float single = static_cast<float>(value);
    quint32 bits;
    std::memcpy(&bits, &single, sizeof bits);
    return hexOf(bits, 8);
}

// A list of integers from a QVariantList of integers (anything else: none).
std::optional<QList<qint64>> integerList(const QVariant &data)
{
    // Only a list qualifies: a lone integer variant gives none, one non-integer element rejects
    // the whole list, and an empty list gives an empty list.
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

// Like integerList, but integer elements are also accepted and widened to double.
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

// Reads four bytes big-endian from offset as an IEEE single; bytes past the end count as zero, so
// a last short group 3F 80 reads as 3F800000, which is 1.0.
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
        // Stops once the text passes 25 characters, so the preview holds about that much plus one
        // more element.
        if (out.size() > 25)
            break;
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += element.is_structured() ? QStringLiteral("...") : QString::fromStdString(element.dump());
    }
    return out + QLatin1Char(']');
}

} // namespace

// ---------------------------------------------------------------------------------------
// Data types

namespace {

// How a data type's values travel: as bytes, as 16- or 32-bit integers, as singles, or
// (other) as one number of all the answer's bytes.
enum class ValueKind { bytes, integer, real, whole };

// Static description of one PellixDataType; traitsOf indexes the table by the enum value, so the
// rows must follow the enum order.
struct DataTypeTraits {
    PellixDataType type;
    const char *name;
    ValueKind kind;
    int width; // bytes of one value (integer and real)
    bool isSigned;
};

constexpr DataTypeTraits kDataTypes[] = {
    {PellixDataType::raw, "raw", ValueKind::bytes, 1, false},
    {PellixDataType::uint8, "uint8", ValueKind::bytes, 1, false},
    {PellixDataType::int8, "int8", ValueKind::bytes, 1, true},
    {PellixDataType::int16, "int16", ValueKind::integer, 2, true},
    {PellixDataType::uint16, "uint16", ValueKind::integer, 2, false},
    {PellixDataType::int32, "int32", ValueKind::integer, 4, true},
    {PellixDataType::uint32, "uint32", ValueKind::integer, 4, false},
    {PellixDataType::float_, "float", ValueKind::real, 4, false},
    {PellixDataType::other, "other", ValueKind::whole, 0, false},
};

// Direct lookup by enum value; the assertion catches a table row out of order in debug builds.
const DataTypeTraits &traitsOf(PellixDataType type)
{
    const auto index = static_cast<std::size_t>(type);
    Q_ASSERT(index < std::size(kDataTypes) && kDataTypes[index].type == type);
    return kDataTypes[index];
}

QString typeName(const DataTypeTraits &traits)
{
    return QLatin1String(traits.name);
}

// One value or a list: a single decoded value stands alone.
QVariant oneOrList(QVariantList values)
{
    // A one-register int16 read thus decodes to a plain qint64 rather than a one-element list.
    return values.size() == 1 ? values.first() : QVariant(values);
}

// --- Values to write, as hexadecimal text (empty: the value does not fit the type)

QString hexOfValues(const DataTypeTraits &traits, const QVariant &data)
{
    // Each kind takes its own shapes. Bytes takes a QByteArray or an integer list, at two digits
    // per value with only the low byte kept. Real takes one number or a list of numbers, as
    // eight-digit singles. Integer takes one number or a list, at two digits per byte of width.
    // Anything else, and every whole-kind value, gives empty text.
    switch (traits.kind) {
    case ValueKind::bytes:
        if (data.typeId() == QMetaType::QByteArray)
            return QString::fromLatin1(data.toByteArray().toHex()).toUpper();
        if (auto list = integerList(data)) {
            QString out;
            for (qint64 v : *list)
                out += hexOf(v, 2);
            return out;
        }
        break;
    case ValueKind::real:
        if (isRealVariant(data))
            return hexOfFloat(data.toDouble());
        if (auto list = realList(data)) {
            QString out;
            for (double v : *list)
                out += hexOfFloat(v);
            return out;
        }
        break;
    case ValueKind::integer:
        // For example, int16 with -2 gives hexOf(-2, 4) = FFFE; uint32 with 10 gives 0000000A.
        if (isIntegerVariant(data))
            return hexOf(data.toLongLong(), 2 * traits.width);
        if (auto list = integerList(data)) {
            QString out;
            for (qint64 v : *list)
                out += hexOf(v, 2 * traits.width);
            return out;
        }
        break;
    case ValueKind::whole:
        break;
    }
    return QString();
}

// --- Answers in hexadecimal form: the bytes, decoded by kind

QVariant bytesFromBytes(const DataTypeTraits &, const QByteArray &bytes)
{
    // The bytes stay as they are for raw, uint8 and int8 alike; no sign is applied.
    return bytes;
}

QVariant realsFromBytes(const DataTypeTraits &, const QByteArray &bytes)
{
    // Fewer than four bytes cannot make one single; the result is NaN as a value, not an
    // exception.
    if (bytes.size() < 4) {
        LibPellixLogger::warning(QStringLiteral("Float type requires at least 4 bytes, got %1").arg(bytes.size()));
        return std::numeric_limits<double>::quiet_NaN();
    }
    QVariantList values;
    // One single per four bytes; floatOfBytes pads a last short group with zero bytes.
    for (qsizetype at = 0; at < bytes.size(); at += 4)
        values.append(static_cast<double>(floatOfBytes(bytes, at)));
    return oneOrList(std::move(values));
}

QVariant integersFromBytes(const DataTypeTraits &traits, const QByteArray &bytes)
{
    const int width = traits.width;
    // Too short for one value: logged, then decoded as 0 rather than raised.
    if (bytes.size() < width) {
        LibPellixLogger::warning(QStringLiteral("%1 requires at least %2 bytes, got %3")
                                     .arg(typeName(traits))
                                     .arg(width)
                                     .arg(bytes.size()));
        return qint64(0);
    }
    QVariantList values;
    // Big-endian groups of width bytes: int16 with bytes FF FE gives 0xFFFE, read with its sign as
    // -2, while uint16 keeps 65534.
    for (qsizetype at = 0; at < bytes.size(); at += width) {
        const qsizetype end = std::min<qsizetype>(at + width, bytes.size());
        quint64 value = 0;
        for (qsizetype i = at; i < end; ++i)
            value = value << 8 | static_cast<quint8>(bytes[i]);
        qint64 decoded = static_cast<qint64>(value);
        // A signed register comes back as its two's complement; a full group is read with
        // its sign (a last, short group only as its bytes).
        if (traits.isSigned && end - at == width)
            decoded = width == 2 ? qint64(static_cast<qint16>(static_cast<quint16>(value)))
                                 : qint64(static_cast<qint32>(static_cast<quint32>(value)));
        values.append(decoded);
    }
    return oneOrList(std::move(values));
}

// Folds every byte into one big-endian number; with more than eight bytes, only the last eight
// remain, since earlier ones are shifted out.
QVariant wholeFromBytes(const DataTypeTraits &, const QByteArray &bytes)
{
    quint64 value = 0;
    for (char b : bytes)
        value = value << 8 | static_cast<quint8>(b);
    return static_cast<qint64>(value);
}

// --- Answers in number form, decoded by kind

QVariant numberOf(const json &element)
{
    // A null element counts as 0; texts, lists and objects raise.
    if (element.is_null())
        return qint64(0);
    if (!element.is_number())
        throw Exception(QStringLiteral("data: element is not a number"));
    return pellix_json::toVariant(element);
}

// A number the type cannot hold (NaN, Infinity, 1e300, 256 or -1 for 8 bits unsigned,
// 70000 for 16 bits, a fraction such as 255.9 or 1.5) is a bad answer, not a cast.
// Signed answers may also come as their unsigned form; a whole real (2.0) is its integer.
qint64 fittingInteger(const DataTypeTraits &traits, const json &element)
{
    // Bounds come from the width. int16 accepts -32768 up to 65535, so a signed value sent in its
    // unsigned form (65534) passes; uint8 accepts 0 up to 255.
    const int bits = 8 * traits.width;
    const double lowest = traits.isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
    const double upper = std::ldexp(1.0, bits);
    const double v = numberOf(element).toDouble();
    // The test against upper is strict, so 2^bits itself fails; v != trunc(v) rejects fractions.
    if (!std::isfinite(v) || v < lowest || v >= upper || v != std::trunc(v))
        throw Exception(QStringLiteral("data: %1 does not fit %2").arg(v).arg(typeName(traits)));
    // An unsigned form is not folded to its signed value here; 65534 for int16 stays 65534.
    return static_cast<qint64>(v);
}

QVariant bytesFromNumbers(const DataTypeTraits &traits, const json &list)
{
    QByteArray bytes;
    for (const json &element : list)
        bytes.append(static_cast<char>(fittingInteger(traits, element) & 0xFF));
    return bytes;
}

QVariant realsFromNumbers(const DataTypeTraits &, const json &list)
{
    QVariantList values;
    // No range check: any number passes as a double, and a null passes as 0.
    for (const json &element : list)
        values.append(numberOf(element).toDouble());
    return oneOrList(std::move(values));
}

QVariant integersFromNumbers(const DataTypeTraits &traits, const json &list)
{
    QVariantList values;
    for (const json &element : list)
        values.append(fittingInteger(traits, element));
    return oneOrList(std::move(values));
}

QVariant wholeFromNumbers(const DataTypeTraits &, const json &list)
{
    // One element stands alone as its variant, with null as 0. With several elements, each is
    // taken unchecked, and a null becomes an invalid variant.
    if (list.size() == 1)
        return list.front().is_null() ? QVariant(qint64(0)) : pellix_json::toVariant(list.front());
    QVariantList values;
    for (const json &element : list)
        values.append(pellix_json::toVariant(element));
    return values;
}

// One pair per ValueKind, in enum order: the first member decodes answers whose data are
// hexadecimal byte texts, the second answers whose data are numbers.
struct AnswerDecoder {
    QVariant (*fromBytes)(const DataTypeTraits &, const QByteArray &);
    QVariant (*fromNumbers)(const DataTypeTraits &, const json &);
};

// By ValueKind.
constexpr AnswerDecoder kDecoders[] = {
    {bytesFromBytes, bytesFromNumbers},
    {integersFromBytes, integersFromNumbers},
    {realsFromBytes, realsFromNumbers},
    {wholeFromBytes, wholeFromNumbers},
};

// Each element must be the hexadecimal text of one byte, such as "1f" (31) or "FF"; null counts as
// "0". Any other element raises, so a mixed list fails at its first number.
QByteArray hexBytesOf(const json &list)
{
    QByteArray bytes;
    for (const json &element : list) {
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
    return bytes;
}

} // namespace

QString pellixDataTypeName(PellixDataType type)
{
    return typeName(traitsOf(type));
}

// Linear search by exact, case-sensitive name; an unknown name gives other, as does "other"
// itself.
PellixDataType pellixDataTypeFromName(const QString &name)
{
    for (const DataTypeTraits &traits : kDataTypes)
        if (name == QLatin1String(traits.name))
            return traits.type;
    return PellixDataType::other;
}

// The message is built from the code, so message() and code() agree.
PellixModbusException::PellixModbusException(PellixModBusError code) : Exception(pellixText(code)), m_code(code) {}

void PellixModbusResult::raiseIfRefused() const
{
    // Timeout and unknown errors are not refused, so they return quietly here.
    if (refused)
        throw PellixModbusException(code);
}

// ---------------------------------------------------------------------------------------
// Register

QString PellixModbusRegister::valueToHexString() const
{
    // The typed encoding wins. When it is empty (a whole-kind type, or data of a shape the kind
    // does not take), an integer falls back to unpadded hex: 255 gives FF, -1 gives FFFFFFFF, and
    // a value below the int32 range gives sixteen digits. Other data gives empty text.
    const QString typed = hexOfValues(traitsOf(dataType), data);
    if (!typed.isEmpty())
        return typed;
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
    LibPellixLogger::info(QStringLiteral("PellixModbusRegister.fromJson: ") + LibPellixLogger::head25(preview(*list)));

    const DataTypeTraits &traits = traitsOf(dataType);
    const AnswerDecoder &decoder = kDecoders[static_cast<std::size_t>(traits.kind)];
    // The first element picks the form: a text means the whole list is decoded as hexadecimal
    // bytes by the kind's byte function. An empty list fails this test and reaches the empty-list
    // error below.
    if (!list->empty() && list->front().is_string()) {
        data = decoder.fromBytes(traits, hexBytesOf(*list));
        return;
    }
    if (list->empty())
        throw Exception(QStringLiteral("data: empty list"));
    // data is assigned only after the decoder returns, so an element that raises leaves the
    // previous data in place.
    data = decoder.fromNumbers(traits, *list);
}

// The first matching shape wins: reals get four decimals (1.5 gives 1.5000), integers decimal, and
// raw bytes lower-case hex pairs split by spaces. Other lists go in brackets, an invalid value is
// null, and anything else uses QVariant's own text.
QString PellixModbusRegister::valueToString() const
{
    const DataTypeTraits &traits = traitsOf(dataType);
    if (traits.kind == ValueKind::real && isRealVariant(data))
        return QString::number(data.toDouble(), 'f', 4);
    if (traits.kind == ValueKind::integer && isIntegerVariant(data))
        return QString::number(data.toLongLong());
    if (dataType == PellixDataType::raw) {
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

// reqId goes as a decimal text, the form answerId parses back; ordered_json keeps the keys in
// insertion order.
QString PellixModbusRequest::toJson() const
{
    ordered_json out;
    out["reqId"] = std::to_string(m_reqId);
    out["id"] = id;
    out["fc"] = fc;
    out["regAddr"] = reg.regAddr;
    out["numRegs"] = reg.numRegs;
    out["dataType"] = pellixDataTypeName(reg.dataType).toStdString();
    out["endianness"] = reg.endianness.toStdString();
    out["data"] = reg.valueToHexString().toStdString();
    out["timeout"] = timeout;
    return QString::fromStdString(out.dump());
}

void PellixModbusRequest::setResponse(const QString &jsonText)
{
    QString why;
    const json answer = parseJsonBoundedOrDiscarded<json>(jsonText.toStdString(), &why);
    // Text that does not parse, or parses to something other than an object, raises; a non-empty
    // reason is appended to the message.
    if (answer.is_discarded() || !answer.is_object())
        throw Exception(QStringLiteral("Modbus answer is not a JSON object") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    setResponse(answer);
}

void PellixModbusRequest::setResponse(const json &answer)
{
    // An exception from decoding passes through without settling, so a request whose answer could
    // not be read stays unsettled.
    const PellixModBusError outcome = responseFromJson(answer);
    if (outcome == PellixModBusError::noError)
        complete();
    else
        fail(outcome);
}

PellixModBusError PellixModbusRequest::responseFromJson(const json &answer)
{
    const std::optional<qint64> reqId = answerId(answer);
    const json *unit = pellix_json::find(answer, "id");
    // Both the request id and the unit id must match; an id sent as a JSON number, or a
    // non-integer unit, gives wrongRequest rather than an exception.
    if (reqId != m_reqId || !unit || !unit->is_number_integer() || unit->get<qint64>() != id)
        return PellixModBusError::wrongRequest;
    // fc is read only after the ids match; a missing or non-integer fc raises.
    const qint64 answerFc = pellix_json::requireInt(answer, "fc");
    // A function code above 128 marks an exception answer; up to 128, the answer's data is decoded
    // into reg.
    if (answerFc <= 128) {
        reg.fromJson(answer);
        return PellixModBusError::noError;
    }
    // A present but non-integer "error" raises instead of taking the fallback.
    return pellixModBusErrorFromInt(pellix_json::intOr(answer, "error", 238));
}

std::optional<qint64> PellixModbusRequest::answerId(const json &answer)
{
    const json *reqId = pellix_json::find(answer, "reqId");
    if (!reqId || !reqId->is_string())
        return std::nullopt;
    bool ok = false;
    // Only a decimal text counts: "7" gives 7, while "x7" or "" gives none.
    const qint64 value = QString::fromStdString(reqId->get<std::string>()).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

void PellixModbusRequest::settle(PellixModBusError code)
{
    // The first outcome wins; later complete or fail calls, such as for a second answer, change
    // nothing and emit no second settled.
    if (m_result)
        return;
    m_result = code;
    emit settled();
}
