#pragma once

// The start-up's marks for --startup-probe: each step's end, in milliseconds since
// main() began, and the resident memory then. When the main window has painted its
// first frame the probe prints
//
//   first-frame-ms <since the process started> rss-kb <resident memory>
//   step <name> <ms since main> <resident kB>      (one line per step, in order)
//
// and quits. Header-only (Qt Core and Gui), so the start-up benchmark's minimal
// window reports in the same form.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <ctime>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

class StartupProbe : public QObject {
public:
    // The process-wide marks; nothing is recorded until start() is called.
    static StartupProbe &marks()
    {
        static StartupProbe probe;
        return probe;
    }

    // The time base of the marks (call first thing in main) and recording on.
    void start()
    {
        m_origin = std::chrono::steady_clock::now();
        m_enabled = true;
    }
    bool enabled() const { return m_enabled; }

    // Ends a step; a no-op while the probe is off.
    void mark(const char *step)
    {
        if (!m_enabled)
            return;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_origin).count();
        m_steps.push_back({step, ms, residentKilobytes()});
    }

    // Reports at the first paint of `window`, then quits the application.
    void watchFirstFrame(QObject *window) { window->installEventFilter(this); }

    static long long residentKilobytes()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    // From the process's start time in /proc (clock ticks since boot) to now.
    static long long millisecondsSinceProcessStart()
    {
        QFile stat(QStringLiteral("/proc/self/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // Fields after the command name (which may hold blanks) start behind ")".
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const long long startTicks = fields.value(19).toLongLong(); // field 22 of the whole line
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        const long long nowMs = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
        return nowMs - startTicks * 1000LL / sysconf(_SC_CLK_TCK);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            // After the paint has ended: the frame is complete.
            QTimer::singleShot(0, qApp, [this] { report(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    StartupProbe() = default;

    void report()
    {
        mark("first-frame");
        std::printf("first-frame-ms %lld rss-kb %lld\n", millisecondsSinceProcessStart(), m_steps.back().residentKb);
        for (const Step &step : m_steps)
            std::printf("step %s %.2f %lld\n", step.name, step.ms, step.residentKb);
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    struct Step {
        const char *name;
        double ms;
        long long residentKb;
    };
    std::chrono::steady_clock::time_point m_origin;
    bool m_enabled = false;
    bool m_reported = false;
    std::vector<Step> m_steps;
};
