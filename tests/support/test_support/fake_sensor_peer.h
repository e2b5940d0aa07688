#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The pymodbus fake sensor of tests/peers/fake_sensor.py as a test fixture:
// start() runs it with Debian's python (KELVIO_PEER_PYTHON, else /usr/bin/python3),
// waits until it listens, and bridges a pseudo-terminal to its RTU port with
// socat. The destructor ends both processes; the peer also ends by itself when
// the test process goes away (its stdin closes). All waits are bounded.
class FakeSensorPeer {
public:
    struct Options {
        QString wordOrder = QStringLiteral("ABCD"); // profile: ABCD, CDAB, BADC or DCBA
        bool serviceAdapter = true;                // answer the vendor function 100
        bool rtu = true;                           // bridge a pseudo-terminal with socat
        int unitId = 1;
    };

    FakeSensorPeer();
    explicit FakeSensorPeer(Options options);
    ~FakeSensorPeer();
    FakeSensorPeer(const FakeSensorPeer &) = delete;
    FakeSensorPeer &operator=(const FakeSensorPeer &) = delete;

    // True when the peer listens (and the pseudo-terminal exists); else see error().
    bool start();
    void stop();
    bool isRunning() const;
    const QString &error() const { return m_error; }

    quint16 tcpPort() const { return m_tcpPort; }
    // The pseudo-terminal an RTU client opens (empty without rtu).
    QString rtuPath() const;

    // Sends one control command (see the script) and returns its one-line
    // answer, "ok ..." or "error ..."; empty when the peer did not answer.
    QString command(const QString &line);
    // The text after "ok " of a command that must succeed (empty otherwise).
    QString value(const QString &line);

    // Freezes and thaws the peer process (SIGSTOP / SIGCONT): a sensor that
    // stops answering and comes back.
    bool pause();
    bool resume();
    // Kills the peer process at once (SIGKILL), paused or not: a sensor that dies. Its
    // socat bridge then ends too and the pseudo-terminal hangs up.
    bool killPeer();
    // Kills the socat bridge at once (SIGKILL): the pseudo-terminal hangs up, as a serial
    // port does when its adapter is pulled out, while the sensor runs on.
    bool killBridge();

    // The script's path in the source tree.
    static QString scriptPath();

    // One peer per set of options, shared by the tests of a program: started on
    // first use (a failed start is a test failure), ended with the program.
    static std::shared_ptr<FakeSensorPeer> shared(const Options &options);

    // Back to a plain sensor for the next test: no fault, no answer delay, no failing
    // registers, no recorded commands, and
    // the word-order registers (2004, 3226, 2499) reporting the profile's order
    // (0xCDAB for CDAB, otherwise 0xABCD). False when the peer refuses a step.
    bool resetToProfile();

private:
    Options m_options;
    std::unique_ptr<QProcess> m_peer;
    std::unique_ptr<QProcess> m_socat;
    QTemporaryDir m_dir;
    quint16 m_tcpPort = 0;
    quint16 m_rtuPort = 0;
    bool m_paused = false;
    QString m_error;
};
