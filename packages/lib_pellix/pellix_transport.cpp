/*
 * Connects the abstract transport to the plug-in host: commands go out as method calls on one
 * channel, and calls arriving on a second channel are passed on as eventReceived.
 */
#include "lib_pellix/pellix_transport.h"

#include "plugin_host/method_channel.h"

ChannelTransport::ChannelTransport(HostMessenger *messenger, QObject *parent)
    : PellixTransport{},
      m_commands(new MethodChannel(messenger, QStringLiteral("pellix/command"), this)),
      m_events(new MethodChannel(messenger, QStringLiteral("pellix/event"), this))
{
    // The base is built without a parent, so the parent is set here, after the channels exist.
    setParent(parent);
    connect(m_events, &MethodChannel::methodCallReceived, this, &PellixTransport::eventReceived);
}

QCoro::Task<QVariant> ChannelTransport::invoke(QString method, QVariant arguments)
{
    const QPointer<MethodChannel> commands = m_commands;
    if (!commands)
        throw MissingPluginException(QStringLiteral("No plug-in channel for method %1").arg(method));
    co_return co_await commands->invokeMethodWithValue(std::move(method), std::move(arguments));
}
