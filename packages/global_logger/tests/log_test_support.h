#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <optional>

// A point in local time with microseconds, as the clock would give it.
inline std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                       int second, int micros = 0)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(micros);
}

// Points LOCALAPPDATA at a fresh temporary folder while it lives and restores the
// previous value afterwards.
class TemporaryLocalAppData {
public:
    TemporaryLocalAppData()
    {
        if (qEnvironmentVariableIsSet("LOCALAPPDATA"))
            m_previous = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", m_dir.path().toLocal8Bit());
    }
    ~TemporaryLocalAppData()
    {
        if (m_previous)
            qputenv("LOCALAPPDATA", *m_previous);
        else
            qunsetenv("LOCALAPPDATA");
    }
    QString base() const { return m_dir.path(); }
    QString logs() const { return m_dir.path() + QStringLiteral("/Halvenit/Kelvio/logs"); }

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_previous;
};

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A file of the given size (sparse, so 100 MiB cost nothing) modified at `modified`.
inline bool makeFile(const QString &path, qint64 size, const QDateTime &modified)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (!file.resize(size))
        return false;
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}
