#pragma once

// A stand-in for the gateway plug-in's channels: it records every command, answers each
// through a script (which may raise events before its reply, as a busy plug-in does) and
// lets a test raise events.

#include "lib_pellix/pellix.h"
#include "lib_pellix/pellix_transport.h"
#include "qr_utils/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class ScriptedTransport : public PellixTransport {
public:
    struct Call {
        QString method;
        QVariantMap arguments;
    };

    // Answers one command; may raise events first; an Exception thrown here is the call's failure.
    std::function<QVariant(const QString &method, const QVariantMap &arguments)> script;

    QCoro::Task<QVariant> invoke(QString method, QVariant arguments) override
    {
        const QVariantMap map = arguments.toMap();
        calls.append({method, map});
        if (script)
            co_return script(method, map);
        co_return QVariant(QStringLiteral("ok"));
    }

    void raise(const QString &name, const QVariantMap &fields = {})
    {
        emit eventReceived(name, fields.isEmpty() ? QVariant() : QVariant(fields));
    }

    QStringList methods() const
    {
        QStringList out;
        for (const Call &c : calls)
            out << c.method;
        return out;
    }

    QList<Call> calls;
};

// The transport handed to the process-wide client for one test.
inline std::shared_ptr<ScriptedTransport> attachScriptedTransport()
{
    auto transport = std::make_shared<ScriptedTransport>();
    Pellix::instance().useTransport(transport);
    return transport;
}

// The answer event of a gateway Modbus request: the request's own ids and the given data bytes.
inline QVariantMap modbusAnswer(const QVariantMap &requestArguments, const QStringList &hexBytes, int fc = -1)
{
    const QJsonObject request = QJsonDocument::fromJson(requestArguments.value(QStringLiteral("req")).toString().toUtf8()).object();
    QJsonObject answer;
    answer.insert(QStringLiteral("reqId"), request.value(QStringLiteral("reqId")));
    answer.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
    answer.insert(QStringLiteral("fc"), fc >= 0 ? fc : request.value(QStringLiteral("fc")).toInt());
    if (fc < 128)
        answer.insert(QStringLiteral("data"), QJsonArray::fromStringList(hexBytes));
    return {{QStringLiteral("json"), QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))}};
}
