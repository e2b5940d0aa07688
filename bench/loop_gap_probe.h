/*
 * Measures how long the event loop is held up. A precise 1 ms timer appends the time between its
 * ticks to a vector, and finish() stops the timer and reduces those gaps to their maximum, 99th
 * percentile and mean. start() clears the previous gaps, so one probe can serve several runs.
 */
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

// How long the event loop is held up: a 1 ms timer on the loop records the gaps
// between its ticks from start() to finish().
class LoopGapProbe {
public:
    struct Figures {
        double seconds = 0; // from start() to finish()
        double maxGapMs = 0;
        double p99GapMs = 0;
        double meanGapMs = 0;
    };

    LoopGapProbe()
    {
        m_gaps.reserve(8192);
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // The first gap counts from start(), because start() resets m_lastTick to 0 as the
            // clock restarts.
            m_gaps.push_back(now - m_lastTick);
            m_lastTick = now;
        });
    }

    void start()
    {
        m_gaps.clear();
        m_lastTick = 0;
        m_clock.start();
        m_ticker.start();
    }

    Figures finish()
    {
        m_ticker.stop();
        Figures f;
        f.seconds = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
        // If the timer never ticked, all gap figures stay 0.
        if (!m_gaps.empty()) {
            qint64 sum = 0;
            for (qint64 g : m_gaps)
                sum += g;
            f.meanGapMs = static_cast<double>(sum) / 1e6 / static_cast<double>(m_gaps.size());
            std::sort(m_gaps.begin(), m_gaps.end());
            f.maxGapMs = static_cast<double>(m_gaps.back()) / 1e6;
            // This index is taken on the sorted gaps: with 1000 gaps it is 990.
            f.p99GapMs = static_cast<double>(m_gaps[m_gaps.size() * 99 / 100]) / 1e6;
        }
        return f;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    std::vector<qint64> m_gaps;
};
