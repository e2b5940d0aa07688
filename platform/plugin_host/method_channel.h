#pragma once

#include "qr_utils/errors.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

class HostMessenger;

// The plug-in answered a call with an error.
class PlatformException : public Exception {
public:
    PlatformException(QString code, QString errorMessage, QVariant details);
    const QString &code() const { return m_code; }
    const QString &errorMessage() const { return m_errorMessage; }
    const QVariant &details() const { return m_details; }

private:
    QString m_code;
    QString m_errorMessage;
    QVariant m_details;
};

// No plug-in implements the method (or none handles the channel, or it was unloaded).
class MissingPluginException : public Exception {
public:
    using Exception::Exception;
};

// A value that the standard method codec cannot carry, or a malformed message.
class CodecException : public Exception {
public:
    using Exception::Exception;
};

// A named method channel on the application side (UI thread only).
//  - invokeMethod calls a method of the plug-in and gives its success value; an error
//    answer throws PlatformException, a missing implementation MissingPluginException.
//  - Calls that the plug-in makes on this channel (events) are emitted as
//    methodCallReceived, on the UI thread, in the order in which each plug-in thread
//    sent them. The plug-in expects no answer.
class MethodChannel : public QObject {
    Q_OBJECT
public:
    MethodChannel(HostMessenger *messenger, const QString &name, QObject *parent = nullptr);
    ~MethodChannel() override;

    const QString &name() const { return m_name; }

    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {});
    // The same with any argument value (a map, null, a list, a number ...).
    QCoro::Task<QVariant> invokeMethodWithValue(QString method, QVariant arguments);

signals:
    void methodCallReceived(const QString &method, const QVariant &arguments);

private:
    void receive(const QByteArray &message);

    QPointer<HostMessenger> m_messenger;
    QString m_name;
};
