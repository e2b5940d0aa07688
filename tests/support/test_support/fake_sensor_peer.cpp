/*
 * Runs the fake sensor script as a child process, reads its READY line for the TCP and RTU ports,
 * and, when rtu is set, starts socat to link a pseudo-terminal in a temporary folder to that RTU
 * port. Each control command goes as one line to the child's stdin, and its answer is one line
 * read back from its stdout. stop() thaws a paused peer and then ends socat before the peer.
 * start() always begins with stop(), so the same object can be started again. shared() keeps one
 * peer per option set for the whole program.
 */
#include "test_support/fake_sensor_peer.h"

#include "test_support/test_support.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

// Bounds the process start, the wait for the READY line and the wait for socat's link, each
// counted on its own deadline, in milliseconds.
constexpr int startLimitMs = 15000;
// Bounds both the write of a command and the wait for its one-line answer.
constexpr int commandLimitMs = 10000;

// Closes the process's stdin first and kills it only if it has not finished within two seconds,
// then waits two more seconds; a null or already ended process is skipped.
void endProcess(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->closeWriteChannel();
    if (!process->waitForFinished(2000)) {
        process->kill();
        process->waitForFinished(2000);
    }
}

} // namespace

FakeSensorPeer::FakeSensorPeer() : FakeSensorPeer(Options{}) {}

FakeSensorPeer::FakeSensorPeer(Options options) : m_options(std::move(options)) {}

FakeSensorPeer::~FakeSensorPeer()
{
    stop();
}

QString FakeSensorPeer::scriptPath()
{
    return sourceDir() + QStringLiteral("/tests/peers/fake_sensor.py");
}

QString FakeSensorPeer::rtuPath() const
{
    // m_dir is made with the object, so the link path stays the same across restarts of this peer;
    // the link itself exists only once start() has seen it.
    return m_options.rtu ? m_dir.filePath(QStringLiteral("ttyFakeSensor")) : QString();
}

bool FakeSensorPeer::isRunning() const
{
    return m_peer && m_peer->state() == QProcess::Running;
}

bool FakeSensorPeer::start()
{
    // Ends any earlier peer and bridge and zeroes the ports, and each failing step below calls
    // stop() again, so a failed start leaves no child process running.
    stop();
    m_error.clear();
    QString python = qEnvironmentVariable("KELVIO_PEER_PYTHON");
    if (python.isEmpty())
        python = QStringLiteral("/usr/bin/python3");
    QStringList args{scriptPath(), QStringLiteral("--word-order"), m_options.wordOrder, QStringLiteral("--unit-id"),
                     QString::number(m_options.unitId)};
    if (!m_options.serviceAdapter)
        args << QStringLiteral("--no-service-adapter");

    m_peer = std::make_unique<QProcess>();
    // stdout carries the READY line and the answers; stderr goes to the null device so the
    // script's diagnostics never mix with them.
    m_peer->setProcessChannelMode(QProcess::SeparateChannels);
    m_peer->setStandardErrorFile(QProcess::nullDevice());
    m_peer->start(python, args);
    if (!m_peer->waitForStarted(startLimitMs)) {
        m_error = QStringLiteral("Cannot start %1: %2").arg(python, m_peer->errorString());
        stop();
        return false;
    }
    // One deadline covers the whole wait for the first full line, so several partial reads cannot
    // stretch it past the limit.
    QDeadlineTimer deadline(startLimitMs);
    QByteArray line;
    while (!m_peer->canReadLine()) {
        if (deadline.hasExpired() || !m_peer->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            m_error = QStringLiteral("The fake sensor did not report ready");
            stop();
            return false;
        }
    }
    line = m_peer->readLine().trimmed();
    // For example "READY tcp=40123 rtu=40124" gives TCP port 40123 and RTU port 40124; any other
    // text, extra words included, fails the start.
    const auto match = QRegularExpression(QStringLiteral("^READY tcp=(\\d+) rtu=(\\d+)$")).match(QString::fromUtf8(line));
    if (!match.hasMatch()) {
        m_error = QStringLiteral("Unexpected first line of the fake sensor: %1").arg(QString::fromUtf8(line));
        stop();
        return false;
    }
    m_tcpPort = static_cast<quint16>(match.captured(1).toUInt());
    m_rtuPort = static_cast<quint16>(match.captured(2).toUInt());

    if (m_options.rtu) {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("No temporary folder for the pseudo-terminal");
            stop();
            return false;
        }
        m_socat = std::make_unique<QProcess>();
        m_socat->setStandardOutputFile(QProcess::nullDevice());
        m_socat->setStandardErrorFile(QProcess::nullDevice());
        // socat creates the pseudo-terminal, links it at rtuPath() and relays its bytes, raw and
        // without echo, to the peer's RTU port on the loopback address.
        m_socat->start(QStringLiteral("socat"),
                       {QStringLiteral("pty,raw,echo=0,link=%1").arg(rtuPath()),
                        QStringLiteral("tcp:127.0.0.1:%1").arg(m_rtuPort)});
        if (!m_socat->waitForStarted(startLimitMs)) {
            m_error = QStringLiteral("Cannot start socat: %1").arg(m_socat->errorString());
            stop();
            return false;
        }
        QDeadlineTimer linkDeadline(startLimitMs);
        // A started socat has not yet made the link, so this polls every 2 ms and gives up when
        // the deadline passes or socat has exited.
        while (!QFileInfo::exists(rtuPath())) {
            if (linkDeadline.hasExpired() || m_socat->state() != QProcess::Running) {
                m_error = QStringLiteral("socat did not create %1").arg(rtuPath());
                stop();
                return false;
            }
            QThread::msleep(2);
        }
    }
    return true;
}

void FakeSensorPeer::stop()
{
    // A stopped process cannot finish after its stdin closes, so it is thawed before endProcess
    // waits for it.
    if (m_paused)
        resume();
    endProcess(m_socat.get());
    m_socat.reset();
    endProcess(m_peer.get());
    m_peer.reset();
    m_tcpPort = m_rtuPort = 0;
}

QString FakeSensorPeer::command(const QString &line)
{
    // A paused peer cannot answer, so the call returns empty at once instead of waiting out the
    // ten-second limit.
    if (!isRunning() || m_paused)
        return {};
    m_peer->write(line.toUtf8() + '\n');
    m_peer->waitForBytesWritten(commandLimitMs);
    // Returns empty when no full line arrives before the deadline or the read wait fails.
    QDeadlineTimer deadline(commandLimitMs);
    while (!m_peer->canReadLine()) {
        if (deadline.hasExpired() || !m_peer->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return {};
    }
    return QString::fromUtf8(m_peer->readLine()).trimmed();
}

QString FakeSensorPeer::value(const QString &line)
{
    const QString answer = command(line);
    // A bare "ok" and any answer not starting with "ok " both give an empty string; "ok 42" gives
    // "42".
    if (answer == QLatin1String("ok"))
        return QString();
    if (!answer.startsWith(QLatin1String("ok ")))
        return QString();
    return answer.mid(3);
}

std::shared_ptr<FakeSensorPeer> FakeSensorPeer::shared(const Options &options)
{
    // Static for the whole program: a peer whose start failed is still stored, so later calls with
    // the same four options get that same peer back without another start.
    static QMap<QString, std::shared_ptr<FakeSensorPeer>> peers;
    const QString key = QStringLiteral("%1 %2 %3 %4")
                            .arg(options.wordOrder)
                            .arg(options.serviceAdapter)
                            .arg(options.rtu)
                            .arg(options.unitId);
    if (!peers.contains(key)) {
        auto peer = std::make_shared<FakeSensorPeer>(options);
        if (!peer->start())
            ADD_FAILURE() << peer->error().toStdString();
        peers.insert(key, peer);
    }
    return peers.value(key);
}

bool FakeSensorPeer::resetToProfile()
{
    QStringList steps = {QStringLiteral("fault none"), QStringLiteral("commandsclear"), QStringLiteral("delay 0"),
                         QStringLiteral("failregs off")};
    const QString reported =
        m_options.wordOrder == QLatin1String("CDAB") ? QStringLiteral("0xCDAB") : QStringLiteral("0xABCD");
    for (int reg : {2004, 3226, 2499})
        steps << QStringLiteral("put hr uint16 %1 %2").arg(reg).arg(reported);
    // Each step must answer exactly "ok"; the first refusal or silence stops the reset and returns
    // false.
    for (const QString &step : steps) {
        if (command(step) != QLatin1String("ok"))
            return false;
    }
    return true;
}

bool FakeSensorPeer::pause()
{
    if (!isRunning() || m_paused)
        return false;
    // SIGSTOP goes straight to the child's process id; m_paused is set only when the signal was
    // sent.
    m_paused = ::kill(static_cast<pid_t>(m_peer->processId()), SIGSTOP) == 0;
    return m_paused;
}

bool FakeSensorPeer::killPeer()
{
    if (!isRunning())
        return false;
    // SIGKILL also ends a stopped process, so m_paused is cleared; m_peer is kept, isRunning()
    // turns false and a later stop() only drops it.
    m_peer->kill();
    m_peer->waitForFinished(2000);
    m_paused = false;
    return m_peer->state() == QProcess::NotRunning;
}

bool FakeSensorPeer::killBridge()
{
    if (!m_socat || m_socat->state() == QProcess::NotRunning)
        return false;
    // Only the bridge is killed; the peer runs on and m_socat stays until the next stop().
    m_socat->kill();
    m_socat->waitForFinished(2000);
    return m_socat->state() == QProcess::NotRunning;
}

bool FakeSensorPeer::resume()
{
    if (!m_peer || !m_paused)
        return false;
    // Cleared before signalling, so a failed SIGCONT still leaves the peer counted as not paused.
    m_paused = false;
    return ::kill(static_cast<pid_t>(m_peer->processId()), SIGCONT) == 0;
}
