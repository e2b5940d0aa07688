// Events from the gateway plug-in as they arrive on the event channel (a method call in
// the standard codec) and Modbus answers as the gateway's JSON text, into the gateway
// client. Properties: nothing escapes the client's own error handling, and an answer
// either completes its request or fails it, never both. An answer's input starts after
// its opening '{"reqId":"<id of the request>",'.

#include "../fuzz_support.h"

#include "lib_pellix/pellix.h"
#include "lib_pellix/pellix_modbus.h"
#include "lib_pellix/pellix_transport.h"
#include "plugin_host/standard_codec.h"
#include "plugin_host/variant_conversion.h"
#include "qr_utils/errors.h"

namespace {

class FuzzTransport : public PellixTransport {
public:
    QCoro::Task<QVariant> invoke(QString, QVariant) override { co_return QVariant(QStringLiteral("ok")); }
    void raise(const QString &name, const QVariant &fields) { emit eventReceived(name, fields); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    static const auto transport = [] {
        auto t = std::make_shared<FuzzTransport>();
        Pellix::instance().useTransport(t);
        return t;
    }();
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        if (size < 2)
            return 0;
        // A Modbus answer for a request of the data type the second byte picks.
        static const char *const types[] = {"raw", "uint8", "int16", "uint16", "int32", "uint32", "float", "other", "int8"};
        PellixModbusRegister reg;
        reg.regAddr = 14;
        reg.numRegs = 2;
        reg.endianness = QStringLiteral("ABCD");
        reg.dataType = pellixDataTypeFromName(QLatin1String(types[data[1] % std::size(types)]));
        PellixModbusRequest request(1, 3, reg);
        // The answer names the request just sent (ids count up from run to run), so that
        // the data decoders are reached; the input goes on inside the object. A later
        // "reqId" of the input still replaces it (the last duplicate key wins).
        const QString text = QStringLiteral(R"({"reqId":"%1",)").arg(request.reqId())
                             + QString::fromUtf8(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));
        try {
            request.setResponse(text);
        } catch (const Exception &) {
        }
        return 0;
    }
    try {
        const plugin_api::MethodCallMessage call =
            plugin_api::StandardMethodCodec::instance().decodeMethodCall(data + 1, size - 1);
        transport->raise(QString::fromStdString(call.method), toVariant(call.arguments));
    } catch (const std::exception &) {
        // Bytes the codec or the conversion refuses never reach the client.
    }
    return 0;
}
