#pragma once

// Byte-level fake devices for the client tests: each request is answered with
// exactly the bytes a script returns, so a test can send any broken answer.

#include "modbus_client/testing/pty_serial_port.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// A request as the device received it.
struct ScriptedRequest {
    int index = 0;              // 0 for the first request of the device
    quint16 transactionId = 0;  // TCP only
    quint8 unitId = 0;
    QByteArray pdu;
    quint16 address() const;
    quint16 quantity() const;
};

// What the device does with a request.
struct ScriptedAction {
    QList<QByteArray> chunks;   // written one after another, chunkGapMs apart; none: stay silent
    int delayMs = 0;            // before the first chunk
    int chunkGapMs = 1;
    bool close = false;         // TCP: close the connection instead of answering
    static ScriptedAction reply(QByteArray bytes, int delayMs = 0);
    static ScriptedAction silent();
    static ScriptedAction closeConnection();
};

// The normal answer PDU: reads give register i the value address + i (bits
// alternate starting with 1), writes echo.
QByteArray normalAnswerPdu(const ScriptedRequest &request);
QByteArray tcpAnswer(const ScriptedRequest &request, const QByteArray &pdu);
QByteArray rtuAnswer(const ScriptedRequest &request, const QByteArray &pdu);

class ScriptedTcpDevice : public QObject {
public:
    using Script = std::function<ScriptedAction(const ScriptedRequest &)>;
    explicit ScriptedTcpDevice(Script script);

    quint16 port() const { return m_server.serverPort(); }
    const QList<ScriptedRequest> &received() const { return m_received; }
    // True once a request arrived while an earlier one still waited for its answer.
    bool overlapped() const { return m_overlapped; }
    int answersSent() const { return m_answersSent; }

private:
    void onData(QTcpSocket *socket);
    void perform(QPointer<QTcpSocket> socket, ScriptedAction action, int step);

    Script m_script;
    QTcpServer m_server;
    QByteArray m_buffer;
    QList<ScriptedRequest> m_received;
    int m_unanswered = 0;
    int m_answersSent = 0;
    bool m_overlapped = false;
};

class ScriptedRtuDevice : public QObject {
public:
    using Script = std::function<ScriptedAction(const ScriptedRequest &)>;
    explicit ScriptedRtuDevice(Script script);

    bool isValid() const { return m_pty.isValid(); }
    const QString &path() const { return m_pty.slavePath(); }
    const QList<ScriptedRequest> &received() const { return m_received; }
    // Microseconds between the end of each answer and the start of the next request.
    const QList<qint64> &gapsUs() const { return m_gaps; }
    bool overlapped() const { return m_overlapped; }
    int answersSent() const { return m_answersSent; }

private:
    void onReadable();
    void perform(ScriptedAction action, int step);

    Script m_script;
    PtyPair m_pty;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_buffer;
    QList<ScriptedRequest> m_received;
    QList<qint64> m_gaps;
    QElapsedTimer m_clock;
    qint64 m_lastAnswerEndNs = -1;
    int m_unanswered = 0;
    int m_answersSent = 0;
    bool m_overlapped = false;
};
