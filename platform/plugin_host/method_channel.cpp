#include "plugin_host/method_channel.h"

#include "plugin_host/plugin_host.h"
#include "plugin_host/standard_codec.h"
#include "plugin_host/variant_conversion.h"

#include "global_logger/logger.h"

#include <coroutine>
#include <memory>
#include <utility>

namespace {

using plugin_api::CodecError;
using plugin_api::ReplyEnvelope;
using plugin_api::StandardMethodCodec;

// The reply of one call, filled on the UI thread by the messenger.
struct PendingReply {
    bool done = false;
    HostMessenger::CallOutcome outcome;
    std::coroutine_handle<> waiter;
};

class ReplyAwaiter {
public:
    explicit ReplyAwaiter(std::shared_ptr<PendingReply> pending) : m_pending(std::move(pending)) {}
    ReplyAwaiter(ReplyAwaiter &&other) noexcept : m_pending(std::move(other.m_pending)) {}
    ReplyAwaiter &operator=(ReplyAwaiter &&) = delete;
    // A caller destroyed while it waits must not be resumed later.
    ~ReplyAwaiter()
    {
        if (m_pending && !m_pending->done)
            m_pending->waiter = {};
    }

    bool await_ready() const noexcept { return m_pending->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_pending->waiter = waiter; }
    HostMessenger::CallOutcome await_resume() { return std::move(m_pending->outcome); }

private:
    std::shared_ptr<PendingReply> m_pending;
};

QString detailsText(const QVariant &details)
{
    return details.isValid() ? details.toString() : QStringLiteral("null");
}

} // namespace

PlatformException::PlatformException(QString code, QString errorMessage, QVariant details)
    : Exception(QStringLiteral("PlatformException(%1, %2, %3)")
                    .arg(code, errorMessage.isNull() ? QStringLiteral("null") : errorMessage, detailsText(details))),
      m_code(std::move(code)), m_errorMessage(std::move(errorMessage)), m_details(std::move(details))
{
}

MethodChannel::MethodChannel(HostMessenger *messenger, const QString &name, QObject *parent)
    : QObject(parent), m_messenger(messenger), m_name(name)
{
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

    auto pending = std::make_shared<PendingReply>();
    messenger->sendToPlatform(channel,
                              QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())),
                              [pending](const HostMessenger::CallOutcome &outcome) {
                                  pending->done = true;
                                  pending->outcome = outcome;
                                  if (auto waiter = std::exchange(pending->waiter, {}))
                                      waiter.resume();
                              });
    // From here on only locals are used: the channel may be gone when the reply comes.
    const HostMessenger::CallOutcome outcome = co_await ReplyAwaiter(pending);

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
    case ReplyEnvelope::Kind::NotImplemented:
        break;
    }
    throw MissingPluginException(QStringLiteral("No implementation found for method ") + method +
                                 QStringLiteral(" on channel ") + channel);
}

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
