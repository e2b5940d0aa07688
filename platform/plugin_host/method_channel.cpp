/*
 * Connects one named channel to a HostMessenger in both directions. The constructor installs
 * receive() as the channel's handler for messages from the app, and the destructor removes it
 * while the messenger is still set. invokeMethodWithValue encodes a call with the standard codec,
 * sends it, and suspends until the messenger reports an outcome. It then decodes the reply into a
 * value or throws the matching exception. Incoming messages are decoded into a method name and
 * QVariant arguments and emitted as methodCallReceived; malformed ones are logged and dropped.
 */
#include "plugin_host/method_channel.h"

#include "plugin_host/plugin_host.h"
#include "plugin_host/standard_codec.h"
#include "plugin_host/variant_conversion.h"

#include "global_logger/logger.h"
#include "qr_utils/one_shot.h"

#include <memory>
#include <utility>

namespace {

using plugin_api::CodecError;
using plugin_api::ReplyEnvelope;
using plugin_api::StandardMethodCodec;

// An invalid QVariant is shown as "null".
QString detailsText(const QVariant &details)
{
    return details.isValid() ? details.toString() : QStringLiteral("null");
}

} // namespace

// The message reads PlatformException(code, message, details). A null message is printed as
// "null", while an empty one stays empty.
PlatformException::PlatformException(QString code, QString errorMessage, QVariant details)
    : Exception(QStringLiteral("PlatformException(%1, %2, %3)")
                    .arg(code, errorMessage.isNull() ? QStringLiteral("null") : errorMessage, detailsText(details))),
      m_code(std::move(code)), m_errorMessage(std::move(errorMessage)), m_details(std::move(details))
{
}

MethodChannel::MethodChannel(HostMessenger *messenger, const QString &name, QObject *parent)
    : QObject(parent), m_messenger(messenger), m_name(name)
{
    // The handler captures this, so it must be removed before the channel is gone, which the
    // destructor does.
    m_messenger->setAppHandler(m_name, [this](const QByteArray &message) { receive(message); });
}

MethodChannel::~MethodChannel()
{
    if (m_messenger)
        m_messenger->clearAppHandler(m_name);
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariantMap arguments)
{
    return invokeMethodWithValue(std::move(method), QVariant(arguments));
}

QCoro::Task<QVariant> MethodChannel::invokeMethodWithValue(QString method, QVariant arguments)
{
    // The messenger and the name are copied before the first suspension, because the coroutine may
    // resume after this channel is destroyed.
    const QPointer<HostMessenger> messenger = m_messenger;
    const QString channel = m_name;
    if (!messenger)
        throw MissingPluginException(QStringLiteral("No messenger for channel ") + channel);

    plugin_api::ByteArray bytes;
    try {
        bytes = StandardMethodCodec::instance().encodeMethodCall(method.toStdString(), toEncodable(arguments));
    } catch (const CodecError &e) {
        throw CodecException(QString::fromStdString(e.what()));
    }

    // The reply, filled on the UI thread by the messenger.
    OneShot<HostMessenger::CallOutcome> answered;
    // The callback owns its own copy of answered and completes it with whatever the messenger
    // reports: a reply or a failure.
    messenger->sendToPlatform(channel,
                              QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())),
                              [answered](const HostMessenger::CallOutcome &outcome) mutable {
                                  answered.complete(outcome);
                              });
    // From here on only locals are used: the channel may be gone when the reply comes. The
    // messenger answers every call (a reply or a failure), so the wait needs no limit.
    const HostMessenger::CallOutcome outcome = *co_await answered.wait();

    // No reply bytes means delivery failed, so the failure text is reported with the method and
    // channel.
    if (!outcome.reply)
        throw MissingPluginException(outcome.failure + QStringLiteral(" (method ") + method +
                                     QStringLiteral(" on channel ") + channel + QStringLiteral(")"));
    ReplyEnvelope reply;
    try {
        reply = StandardMethodCodec::instance().decodeReply(
            reinterpret_cast<const uint8_t *>(outcome.reply->constData()), size_t(outcome.reply->size()));
    } catch (const CodecError &e) {
        throw CodecException(QStringLiteral("Malformed reply to ") + method + QStringLiteral(": ") +
                             QString::fromStdString(e.what()));
    }
    switch (reply.kind) {
    case ReplyEnvelope::Kind::Success:
        co_return toVariant(reply.value);
    case ReplyEnvelope::Kind::Error:
        throw PlatformException(QString::fromStdString(reply.errorCode),
                                reply.errorMessage ? QString::fromStdString(*reply.errorMessage) : QString(),
                                toVariant(reply.errorDetails));
    // NotImplemented leaves the switch and falls through to the exception below.
    case ReplyEnvelope::Kind::NotImplemented:
        break;
    }
    throw MissingPluginException(QStringLiteral("No implementation found for method ") + method +
                                 QStringLiteral(" on channel ") + channel);
}

// A decoding error from the codec and a CodecException from the conversion are both logged under
// the channel's name. The message is then dropped and no signal is emitted.
void MethodChannel::receive(const QByteArray &message)
{
    try {
        auto call = StandardMethodCodec::instance().decodeMethodCall(
            reinterpret_cast<const uint8_t *>(message.constData()), size_t(message.size()));
        const QString method = QString::fromStdString(call.method);
        const QVariant arguments = toVariant(call.arguments);
        emit methodCallReceived(method, arguments);
    } catch (const CodecError &e) {
        Logger::get(QStringLiteral("PluginHost"))
            .warning(QStringLiteral("Malformed message on channel ") + m_name + QStringLiteral(": ") +
                     QString::fromStdString(e.what()));
    } catch (const CodecException &e) {
        Logger::get(QStringLiteral("PluginHost"))
            .warning(QStringLiteral("Malformed message on channel ") + m_name + QStringLiteral(": ") + e.message());
    }
}
