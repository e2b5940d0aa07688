#pragma once

// A FlashDevice that records every call and answers from a script, and a wait
// function that records the durations asked for.

#include "firmware_update/firmware_updater.h"
#include "qr_utils/async.h"

#include <QTimer>

#include <QCoro/QCoroTimer>
#include "qr_utils/errors.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

class RecordingFlashDevice : public FlashDevice {
public:
    // Every call as "name(args)", in order.
    QStringList calls;
    // Pages as programmed: the words sent between setFlashPage and cmdFlashPage, as bytes.
    QMap<int, QByteArray> pages;
    QList<int> chunkSizes; // words of each writeFlashPageData
    QMap<quint32, QByteArray> extFlash;
    QByteArray file;       // the file written through modbusFileWrite, at its offsets
    QList<QPair<quint32, int>> fileWrites; // (offset, size)

    // Answers. Each list is consumed front first; an empty list gives the fallback.
    QList<std::optional<std::uint32_t>> btldrSignatures;
    std::optional<std::uint32_t> btldrSignatureFallback = 0x1234;
    QList<std::optional<std::uint32_t>> appSignatures;
    std::optional<std::uint32_t> appSignatureFallback;
    std::optional<std::uint32_t> softwareVersion;
    QList<bool> connectionStatus;
    bool connectionStatusFallback = false;
    // modbusFileWrite answers min(size, writeLimit) (the padded size when odd and no limit).
    std::optional<int> writeLimit;
    std::optional<int> writeAnswer; // the count modbusFileWrite answers instead (a sensor claiming more)
    std::optional<qint64> reportedSize; // none: the size written
    bool sendFileAccepted = true;
    int fileHandle = 0x11;

    // Raise Exception("<name> failed") when the call of that name comes, for its
    // n-th call (1 = first; 0 = every call).
    QMap<QString, int> failOn;
    // Runs before each call is answered (a test cancels here).
    std::function<void(const QString &name)> onCall;

    QCoro::Task<> setFactoryMode() override { co_await step(QStringLiteral("setFactoryMode")); }
    QCoro::Task<> quitFactoryMode() override { co_await step(QStringLiteral("quitFactoryMode")); }
    QCoro::Task<> resetDeviceToBoot() override { co_await step(QStringLiteral("resetDeviceToBoot"), {}, false); }
    QCoro::Task<> connectBtldrSerial(bool enable, int baudRate, QString wordOrder) override
    {
        co_await step(QStringLiteral("connectBtldrSerial"),
                      QStringLiteral("%1,%2,%3").arg(enable ? "true" : "false").arg(baudRate).arg(wordOrder));
    }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() override
    {
        co_await step(QStringLiteral("getCodeSignatureBtldr"));
        co_return next(btldrSignatures, btldrSignatureFallback);
    }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignature() override
    {
        co_await step(QStringLiteral("getCodeSignature"));
        co_return next(appSignatures, appSignatureFallback);
    }
    QCoro::Task<std::optional<std::uint32_t>> getSoftwareVersion() override
    {
        co_await step(QStringLiteral("getSoftwareVersion"));
        co_return softwareVersion;
    }
    QCoro::Task<bool> getConnectionStatus() override
    {
        co_await step(QStringLiteral("getConnectionStatus"));
        co_return connectionStatus.isEmpty() ? connectionStatusFallback : connectionStatus.takeFirst();
    }
    QCoro::Task<> erasePages(int startPage, int pageSize, int pageCount) override
    {
        co_await step(QStringLiteral("erasePages"), QStringLiteral("%1,%2,%3").arg(startPage).arg(pageSize).arg(pageCount));
    }
    QCoro::Task<> erasePrgMem(int pageCount) override
    {
        co_await step(QStringLiteral("erasePrgMem"), QString::number(pageCount));
    }
    QCoro::Task<> setFlashPage(int page) override
    {
        co_await step(QStringLiteral("setFlashPage"), QString::number(page));
        m_selected = page;
        m_buffer.clear();
    }
    QCoro::Task<> writeFlashPageData(QList<quint16> words) override
    {
        co_await step(QStringLiteral("writeFlashPageData"), QString::number(words.size()));
        chunkSizes.append(static_cast<int>(words.size()));
        for (quint16 w : words) {
            m_buffer.append(static_cast<char>(w >> 8));
            m_buffer.append(static_cast<char>(w & 0xFF));
        }
    }
    QCoro::Task<> cmdFlashPage(int page) override
    {
        co_await step(QStringLiteral("cmdFlashPage"), QString::number(page));
        pages[page] = m_buffer;
    }
    QCoro::Task<> eraseExtFlash(std::uint32_t address, int blockCount) override
    {
        co_await step(QStringLiteral("eraseExtFlash"), QStringLiteral("%1,%2").arg(address).arg(blockCount));
    }
    QCoro::Task<> writeExtFlash(std::uint32_t address, QList<quint16> words) override
    {
        co_await step(QStringLiteral("writeExtFlash"), QStringLiteral("%1,%2").arg(address).arg(words.size()));
        QByteArray bytes;
        for (quint16 w : words) {
            bytes.append(static_cast<char>(w >> 8));
            bytes.append(static_cast<char>(w & 0xFF));
        }
        extFlash[address] = bytes;
    }
    QCoro::Task<> setGatewayMode(int mode) override
    {
        co_await step(QStringLiteral("setGatewayMode"), QString::number(mode));
    }
    QCoro::Task<int> modbusFileOpen(QString fileName, QString mode) override
    {
        co_await step(QStringLiteral("modbusFileOpen"), fileName + QLatin1Char(',') + mode);
        co_return fileHandle;
    }
    QCoro::Task<int> modbusFileWrite(int handle, std::uint32_t offset, QByteArray data) override
    {
        co_await step(QStringLiteral("modbusFileWrite"), QStringLiteral("%1,%2,%3").arg(handle).arg(offset).arg(data.size()));
        QByteArray padded = data;
        if (padded.size() % 2)
            padded.append('\0');
        const int taken = writeLimit ? std::min<int>(*writeLimit, static_cast<int>(data.size()))
                                     : static_cast<int>(padded.size());
        if (file.size() < static_cast<qsizetype>(offset) + taken)
            file.resize(offset + taken);
        file.replace(offset, taken, padded.left(taken));
        fileWrites.append({offset, static_cast<int>(data.size())});
        co_return writeAnswer.value_or(taken);
    }
    QCoro::Task<> modbusFileClose(int handle) override
    {
        co_await step(QStringLiteral("modbusFileClose"), QString::number(handle));
    }
    QCoro::Task<FileStatusMap> modbusFileReadStatus(int handle) override
    {
        co_await step(QStringLiteral("modbusFileReadStatus"), QString::number(handle));
        co_return FileStatusMap{{QStringLiteral("size"), reportedSize.value_or(file.size())}};
    }
    QCoro::Task<bool> startBluetoothUpdate(QString fileName, QByteArray data) override
    {
        co_await step(QStringLiteral("startBluetoothUpdate"), QStringLiteral("%1,%2").arg(fileName).arg(data.size()));
        co_return sendFileAccepted;
    }

    // The call names without their arguments.
    QStringList names() const
    {
        QStringList result;
        for (const QString &call : calls)
            result << call.section(QLatin1Char('('), 0, 0);
        return result;
    }
    int count(const QString &name) const { return static_cast<int>(names().count(name)); }

private:
    template<typename T>
    static T next(QList<T> &answers, const T &fallback)
    {
        return answers.isEmpty() ? fallback : answers.takeFirst();
    }

    // Records the call, lets the event loop run once, then fails it when scripted.
    QCoro::Task<> step(QString name, QString args = {}, bool mayFail = true)
    {
        calls << name + QLatin1Char('(') + args + QLatin1Char(')');
        if (onCall)
            onCall(name);
        // Lets the event loop run once, as a device answer would; not a fixed wait, so
        // it does not go through delay() and is not among the waits asked for.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
        const int nth = ++m_counts[name];
        if (mayFail && failOn.contains(name) && (failOn[name] == 0 || failOn[name] == nth))
            throw Exception(name + QStringLiteral(" failed"));
    }

    QMap<QString, int> m_counts;
    int m_selected = -1;
    QByteArray m_buffer;
};

// The waits an update asked for, taken from the shared DelayRecorder of the test
// support after the run.
struct AskedWaits {
    std::shared_ptr<QList<std::chrono::milliseconds>> asked = std::make_shared<QList<std::chrono::milliseconds>>();
    int count(std::chrono::milliseconds duration) const { return static_cast<int>(asked->count(duration)); }
};

inline void PrintTo(const UpdateProgress &p, std::ostream *os)
{
    *os << "{" << p.percent << ", \"" << p.text.toStdString() << "\", " << (p.isUpdateStarted ? "started" : "idle")
        << ", " << static_cast<int>(p.updateState) << ", \"" << p.sector.toStdString() << "\"}";
}

// Collects the reports of an update.
struct ProgressLog {
    std::shared_ptr<QList<UpdateProgress>> reports = std::make_shared<QList<UpdateProgress>>();

    ProgressCallback callback() const
    {
        return [reports = reports](const UpdateProgress &p) { reports->append(p); };
    }
    const UpdateProgress &last() const { return reports->last(); }
    QList<int> percents() const
    {
        QList<int> result;
        for (const auto &p : *reports)
            result << p.percent;
        return result;
    }
    QStringList texts() const
    {
        QStringList result;
        for (const auto &p : *reports)
            result << p.text;
        return result;
    }
    // Whether running reports never fall.
    bool rises() const
    {
        int highest = 0;
        for (const auto &p : *reports) {
            if (p.updateState != UpdateState::init)
                continue;
            if (p.percent < highest)
                return false;
            highest = p.percent;
        }
        return true;
    }
};
