#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

class HostMessenger;
class MethodChannel;

// The two gateway channels as the client sees them: method calls on "pellix/command"
// and the events the plug-in raises on "pellix/event". UI thread only.
class PellixTransport : public QObject {
    Q_OBJECT
public:
    // The plug-in's reply value. A failed call raises an Exception (an error reply, a
    // method the plug-in does not implement, no plug-in, a value the codec cannot carry).
    // A null `arguments` sends the call without an argument map.
    virtual QCoro::Task<QVariant> invoke(QString method, QVariant arguments) = 0;

signals:
    // One event: its name and its map of fields (invalid for an event without fields).
    void eventReceived(const QString &name, const QVariant &arguments);
};

// The channels of the plug-in host.
class ChannelTransport : public PellixTransport {
    Q_OBJECT
public:
    explicit ChannelTransport(HostMessenger *messenger, QObject *parent = nullptr);

    QCoro::Task<QVariant> invoke(QString method, QVariant arguments) override;

private:
    QPointer<MethodChannel> m_commands;
    MethodChannel *m_events;
};
