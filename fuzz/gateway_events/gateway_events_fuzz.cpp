// Events from the gateway plug-in as they arrive on the event channel (a method call in
// the standard codec) and Modbus answers as the gateway's JSON text, into the gateway
// client. Properties: nothing escapes the client's own error handling, and an answer
// either completes its request or fails it, never both.
//
// Input: the first byte's lowest bit picks the kind.
// - 1: a Modbus answer. The client sends a request of the data type the second byte picks;
//   the plug-in takes it and raises its answer as the event "onModbusResponseJson", whose
//   "json" is '{"reqId":"<id of the request>",' followed by the rest of the input.
// - 0: one event, the rest of the input as its method call bytes (name and field map).
//   fuzz/gateway_events/gateway_events.dict holds the event and field names.

#include "../fuzz_support.h"

#include "lib_pellix/pellix.h"
#include "lib_pellix/pellix_modbus.h"
#include "lib_pellix/pellix_transport.h"
#include "plugin_host/standard_codec.h"
#include "plugin_host/variant_conversion.h"
#include "qr_utils/errors.h"

namespace {

// The plug-in's side: every command succeeds; a Modbus request is answered at once with
// the answer text set for it, as the event the plug-in raises for the gateway's answer.
class FuzzTransport : public PellixTransport {
public:
    QCoro::Task<QVariant> invoke(QString method, QVariant) override
    {
        if (method == QLatin1String("sendModbusRequestJson") && !answer.isNull())
            raise(QStringLiteral("onModbusResponseJson"), QVariantMap{{QStringLiteral("json"), std::exchange(answer, QString())}});
        co_return QVariant(QStringLiteral("ok"));
    }
    void raise(const QString &name, const QVariant &fields) { emit eventReceived(name, fields); }

    QString answer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    static const auto transport = [] {
        auto t = std::make_shared<FuzzTransport>();
        Pellix::instance().useTransport(t);
        // The client's logger, set up with the client, would print every answer's lines.
        Logger::get(QStringLiteral("LibPellixLogger")).setLevel(LogLevel::Off);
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
        auto request = std::make_shared<PellixModbusRequest>(1, 3, reg);
        int settles = 0;
        QObject::connect(request.get(), &PellixModbusRequest::settled, [&settles] { ++settles; });
        // The answer names the request (ids count up from run to run), so that the data
        // decoders are reached; the input goes on inside the object. A later "reqId" of the
        // input still replaces it (the last duplicate key wins).
        transport->answer = QStringLiteral(R"({"reqId":"%1",)").arg(request->reqId())
                            + QString::fromUtf8(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));
        QCoro::Task<PellixModbusResult> sending = Pellix::instance().sendModbusRequest(request);
        FUZZ_CHECK(settles <= 1);
        if (!sending.isReady()) {
            // The answer did not settle the request (it named another one or could not be
            // read): end the client's wait for it as its time limit would.
            request->fail(PellixModBusError::timeout);
            while (!sending.isReady())
                QCoreApplication::processEvents();
        }
        FUZZ_CHECK(settles == 1);
        // A fresh connection for the next input: no request of this one stays pending.
        Pellix::instance().useTransport(transport);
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
