#pragma once

#include "modbus_client/modbus_client.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

// Modbus TCP: MBAP header with a transaction id per request. Answers with
// another transaction id (late answers to earlier requests) are dropped; a
// stream that stops making sense is discarded up to the next request.
//
// QTcpSocket makes the connection (name lookup, connect time-out); the requests
// and answers then go over the connected descriptor itself, watched by one read
// notifier that stays on for the connection's life: per request one send, one
// wake-up and one receive, without the socket object's per-read bookkeeping.
class ModbusClientTcp : public ModbusClient {
public:
    static constexpr std::chrono::milliseconds defaultConnectTimeout{3000};

    static std::shared_ptr<ModbusClientTcp> create(QString host, quint16 port,
                                                   std::chrono::milliseconds connectTimeout = defaultConnectTimeout,
                                                   std::chrono::milliseconds responseTimeout = defaultResponseTimeout);
    ~ModbusClientTcp() override;

    QCoro::Task<bool> connect() override;
    QCoro::Task<> disconnect() override;
    bool isConnected() const override;

    const QString &host() const { return m_host; }
    quint16 port() const { return m_port; }
    std::chrono::milliseconds connectTimeout() const { return m_connectTimeout; }

protected:
    ModbusClientTcp(QString host, quint16 port, std::chrono::milliseconds connectTimeout,
                    std::chrono::milliseconds responseTimeout);
    QCoro::Task<ModbusResponseCode> transact(ModbusRequest request) override;

private:
    struct Pending;
    void onReadable();
    void processFrames();
    // The socket failed with `error` (errno): the link ends with its cause.
    void onLinkLost(int error);
    // The cause a user reads for a link that ended with `error` (errno).
    QString lossCause(int error) const;
    void takeOverDescriptor();
    void onTimeout();
    void closeSocket();
    void completePending(ModbusResponseCode code, QByteArray answer = {});

    QString m_host;
    quint16 m_port;
    std::chrono::milliseconds m_connectTimeout;
    std::unique_ptr<QTcpSocket, ModbusDeleteLater> m_socket; // while connecting
    int m_fd = -1;                                            // the connection, once made
    std::unique_ptr<QSocketNotifier, ModbusDeleteLater> m_readNotifier;
    std::unique_ptr<QTimer, ModbusDeleteLater> m_timer;
    QByteArray m_rx;
    quint16 m_transactionId = 0;
    Pending *m_pending = nullptr;
    // The pending request's time-out. The timer is not restarted per request:
    // when it fires early for a later request it is set again to the rest.
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_timerDue; // when the running timer fires
    bool m_traceWire = false;  // FINE enabled when the request went out
    bool m_traceValue = false; // INFO enabled when the request went out
    ModbusCompletion<bool> *m_connecting = nullptr;
};
