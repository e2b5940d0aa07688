#pragma once

#include "pages/actuals/live_value_services.h"
#include "shared/page_view_model.h"

#include "models/chart/chart_model.h"

#include "sensor_config/parameter_config.h"
#include "sensor_interface/para_value.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class CommunicationService;
class QrSensor;
class QTimer;

// The state of the live chart without any widget: it samples the enabled chart
// values once per period on its own timer (beside the live-value worker of the
// value tabs), keeps one series of (time, value) points per chart value, keeps
// ChartModel's list in step with the values the sensor shows, and computes what
// the chart draws (axes, ranges, cursor). A point's x is the sampling instant in
// milliseconds since the epoch, its y the value read, NaN where none was read
// (the line shows a gap there).
//
// A series belongs to the chart value's key, not to its position in the list, so
// a rebuilt list never shows one value's history under another value's name.
class ChartPageVm : public PageViewModel {
    Q_OBJECT
public:
    // Milliseconds since the epoch; the system clock unless a test sets another.
    using Clock = std::function<qint64()>;
    // Asks whether to disconnect after read time-outs; true: disconnect.
    using TimeoutPrompt = std::function<QCoro::Task<bool>()>;
    // Whether the privileged-access lock is open.
    using AccessQuery = std::function<bool()>;

    struct Series {
        QString key;
        QList<QPointF> points;
    };

    // The lines of one Y axis and its range as drawn at the last redraw.
    struct AxisLines {
        QString unit;
        ChartValueList values; // in drawing order
        double min = 0;
        double max = 100;
        int decimals = 0;
        bool horizontalGridLines = false;
        bool verticalGridLines = false;
    };
    struct Layout {
        AxisLines left;
        AxisLines right;
    };

    // One line of the cursor box.
    struct CursorEntry {
        ChartValuePtr value;
        QPointF point;
    };

    ChartPageVm(LiveValueServices services, ChartModel &model, QObject *parent = nullptr);
    ~ChartPageVm() override;

    // The run-wide privileged-access query of every chart; locked until one is set.
    static void setPrivilegedAccessQuery(AccessQuery query);
    static bool privilegedAccessOpen();

    void setClock(Clock clock);
    void setTimeoutPrompt(TimeoutPrompt prompt);

    // The sampling period: 1 s at the delay time base (shortened in tests).
    static std::chrono::milliseconds tickPeriod();
    bool isTimerActive() const;
    int timerInterval() const;

    // Whether the visible values differ (by key) from ChartModel's list.
    bool needsChartValuesRefresh() const;
    // Rebuilds ChartModel's list from the visible values, keeping colour and enabled
    // flag of every key that stays; drops the series of keys that left the list.
    void initializeChartValues();
    // The list is rebuilt when needed: at creation and when the language changes.
    void resolveDependencies();

    // One timer period: sampling, then the window moves and the cursor follows.
    // Does nothing while a tick runs or a time-out is being handled.
    QCoro::Task<> tick();
    bool isTickRunning() const { return m_tickRunning; }
    bool isTimeoutHandling() const { return m_timeoutHandling; }
    int tickCounter() const { return m_tickCounter; }
    // Counts the ticks that changed the series: the chart sets its points once per revision.
    int seriesRevision() const { return m_seriesRevision; }

    double windowStart() const { return m_windowStart; }
    double windowEnd() const { return m_windowEnd; }

    // The series in the order they were first created.
    const QList<Series> &series() const { return m_series; }
    const Series *findSeries(const QString &key) const;

    // Which values go to which axis, and the axis ranges. With automatic scaling the
    // range is written into ChartModel's axis settings.
    Layout computeLayout();
    // The range of one axis: the stored limits, or with automatic scaling the points'
    // extremes widened by 5 (0 to 100 without numbers).
    static std::pair<double, double> axisRange(const AxisYSettings &settings, const QList<QPointF> &points);
    // Decimals of the Y labels for the axis span: 2 below 10, 1 below 100, else 0.
    static int labelDecimals(double span);

    // --- Cursor
    bool cursorEnabled() const { return m_cursorEnabled; }
    bool cursorFollows() const { return m_cursorFollows; }
    std::optional<double> cursorX() const { return m_cursorX; }
    const QHash<QString, QPointF> &cursorPoints() const { return m_cursorPoints; }
    void toggleCursor();
    // A tap or drag at dx of a plot `width` wide (0 = window start).
    void placeCursorFromLocalDx(double dx, double width);
    // Per enabled series: its point with a number nearest to x (the earlier on a tie).
    QHash<QString, QPointF> findNearestSpotsForX(double x) const;
    // The cursor box lines, by unit, then by name.
    QList<CursorEntry> cursorEntries() const;

protected:
    // Starts the timer (first tick one period from now) and schedules the first
    // check of the chart-value list after the current event.
    void onStart() override;
    // Stops the timer; nothing is sampled or notified afterwards.
    void onDispose() override;

signals:
    // Something the chart shows changed: redraw.
    void changed();
    // A tick ended (the fullscreen view redraws).
    void tickCompleted(int counter);
    // The user chose to disconnect after read time-outs.
    void connectPageRequested();

private:
    class TimeoutException;

    void onTimer();
    qint64 now() const;
    QCoro::Task<> updateChartValues();
    QCoro::Task<> firstTickSetup();
    QCoro::Task<std::optional<ParaValue>> getParaWithTimeoutCheck(Parameter parameter);
    void updateXAxis();
    void refreshCursorForCurrentData();
    Series &seriesFor(const QString &key);
    void clearSeries(const QString &key);
    void appendPoint(const QString &key, QPointF point);
    void onTimeoutDetected();
    QCoro::Task<> handleTimeout();

    CommunicationService &m_comserv;
    QrSensor &m_sensor;
    const ConfigManager &m_catalogue;
    QPointer<ChartModel> m_model;
    QTimer *m_timer;
    Clock m_clock;
    TimeoutPrompt m_timeoutPrompt;
    bool m_tickRunning = false;
    bool m_timeoutHandling = false;
    bool m_firstTick = true;
    int m_tickCounter = 0;
    int m_seriesRevision = 0;
    double m_windowStart = 0;
    double m_windowEnd = 0;
    QList<Series> m_series;

    bool m_cursorEnabled = false;
    bool m_cursorFollows = true;
    std::optional<double> m_cursorX;
    QHash<QString, QPointF> m_cursorPoints;
};
