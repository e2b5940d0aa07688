/*
 * Samples live sensor values on a repeating timer and keeps, for each chart value key, a list of
 * time-stamped points that the plot reads. Each tick makes sure the link is connected, runs a
 * one-time setup of visibility and units, reads every enabled value, and appends a point or a NaN
 * gap, trimming points before the previous window start. It then moves the x window and cursor and
 * emits changed and tickCompleted. The model's chart value list is rebuilt from the sensor's
 * visible values whenever the two key sets differ, keeping colours and enabled flags of known
 * keys. computeLayout splits enabled values onto two axes by unit, and a run of read time-outs
 * stops the timer and asks through the prompt whether to disconnect.
 */
#include "pages/chart/chart_page_vm.h"

#include "shared/texts.h"

#include "visibility_helper/visibility_helper.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/parameter_lookup.h"

#include <QDateTime>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// NaN marks a gap: axisRange and findNearestSpotsForX skip points whose y is NaN.
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// One query shared by all view models; an empty function means the lock counts as closed.
ChartPageVm::AccessQuery &accessQuery()
{
    static ChartPageVm::AccessQuery query;
    return query;
}

// The value lists of QrSensor in category order; raw only while the lock is open.
QList<std::pair<ChartValueCategory, std::shared_ptr<SensorValueModelList>>> chartableLists(const QrSensor &sensor)
{
    // The order matters: colour numbering and chart value order in initializeChartValues follow
    // it.
    QList<std::pair<ChartValueCategory, std::shared_ptr<SensorValueModelList>>> lists{
        {ChartValueCategory::actuals, sensor.displayValues},
        {ChartValueCategory::valuesTab, sensor.actualValues},
    };
    if (ChartPageVm::privilegedAccessOpen())
        lists.append({ChartValueCategory::raw, sensor.rawValues});
    return lists;
}

std::shared_ptr<SensorValueModelList> listOf(const QrSensor &sensor, ChartValueCategory category)
{
    switch (category) {
    case ChartValueCategory::actuals: return sensor.displayValues;
    case ChartValueCategory::valuesTab: return sensor.actualValues;
    case ChartValueCategory::raw: return sensor.rawValues;
    }
    // For any category not handled above the list is null, which updateChartValues treats like a
    // missing value and clears its series.
    return {};
}

} // namespace

// Raised by a read after which the link reports a run of time-outs: ends the sampling.
class ChartPageVm::TimeoutException : public std::exception {
public:
    // Caught in updateChartValues without a log line, since onTimeoutDetected has already started
    // the handling.
    const char *what() const noexcept override { return "read time-out"; }
};

ChartPageVm::ChartPageVm(LiveValueServices services, ChartModel &model, QObject *parent)
    : PageViewModel(parent), m_comserv(services.comserv), m_sensor(services.sensor), m_catalogue(services.catalogue),
      m_model(&model), m_timer(new QTimer(this))
{
    m_timer->setInterval(tickPeriod());
    connect(m_timer, &QTimer::timeout, this, &ChartPageVm::onTimer);
    // Both window bounds start at the current time, so the window is empty until the first tick
    // moves it.
    m_windowStart = m_windowEnd = double(now());
    // The language is one of the view's dependencies: the list is checked again.
    onLanguageChanged(this, [this] { resolveDependencies(); });
    // Applied settings (colours, axes) show at once, not only at the next tick.
    auto redraw = [this] {
        if (!isDisposed())
            emit changed();
    };
    connect(&model, &ChartModel::chartSettingsChanged, this, redraw);
    connect(&model, &ChartModel::chartValuesChanged, this, redraw);
}

ChartPageVm::~ChartPageVm()
{
    dispose();
}

void ChartPageVm::setPrivilegedAccessQuery(AccessQuery query)
{
    accessQuery() = std::move(query);
}

bool ChartPageVm::privilegedAccessOpen()
{
    const AccessQuery &query = accessQuery();
    // With no query set the lock counts as closed.
    return query && query();
}

void ChartPageVm::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // The window is reset to the new clock's time so points from two time bases are not compared.
    m_windowStart = m_windowEnd = double(now());
}

void ChartPageVm::setTimeoutPrompt(TimeoutPrompt prompt)
{
    m_timeoutPrompt = std::move(prompt);
}

std::chrono::milliseconds ChartPageVm::tickPeriod()
{
    // A delay scale of 0.5 gives 500 ms; a scale small enough to round to 0, or a negative one,
    // gives the 1 ms minimum.
    return std::chrono::milliseconds(std::max<qint64>(1, std::llround(1000.0 * delayScale())));
}

void ChartPageVm::onStart()
{
    m_timer->start();
    // The timer is already running; the dependency check runs once the current event has finished.
    QTimer::singleShot(0, this, &ChartPageVm::resolveDependencies);
}

void ChartPageVm::onDispose()
{
    m_timer->stop();
}

bool ChartPageVm::isTimerActive() const
{
    return m_timer->isActive();
}

int ChartPageVm::timerInterval() const
{
    return m_timer->interval();
}

qint64 ChartPageVm::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void ChartPageVm::onTimer()
{
    // The timer does not wait for the coroutine; a tick that fires while one is still running is
    // refused inside tick().
    runDetached(tick());
}

bool ChartPageVm::needsChartValuesRefresh() const
{
    QSet<QString> visible;
    for (const auto &[category, list] : chartableLists(m_sensor))
        for (qsizetype i = 0; i < list->size(); ++i)
            if (list->at(i)->isVisible())
                visible.insert(ChartValue::chartValueKey(category, int(i)));
    QSet<QString> charted;
    for (const ChartValuePtr &value : m_model->chartValues())
        charted.insert(value->key());
    // Equal sizes plus containment mean equal sets; visible {a, b} against charted {a, c} has
    // equal sizes but fails containment, so a refresh is needed.
    return visible.size() != charted.size() || !visible.contains(charted);
}

void ChartPageVm::resolveDependencies()
{
    if (isDisposed() || !m_model)
        return;
    if (needsChartValuesRefresh())
        QTimer::singleShot(0, this, &ChartPageVm::initializeChartValues);
}

void ChartPageVm::initializeChartValues()
{
    if (isDisposed() || !m_model)
        return;
    try {
        // Previous values by key, so a value that stays visible keeps its colour and enabled flag.
        QHash<QString, ChartValuePtr> old;
        for (const ChartValuePtr &value : m_model->chartValues())
            old.insert(value->key(), value);

        ChartValueList next;
        int n = 0;
        for (const auto &[category, list] : chartableLists(m_sensor)) {
            for (qsizetype i = 0; i < list->size(); ++i) {
                const SensorValueModelPtr &model = list->at(i);
                if (!model->isVisible())
                    continue;
                auto value = std::make_shared<ChartValue>();
                value->name = model->name();
                value->unit = model->selectedAccessUnit().unit;
                value->category = category;
                value->index = int(i);
                const ChartValuePtr previous = old.value(value->key());
                // n counts all visible values across every category, so a new value's colour
                // depends on its position in the whole list.
                value->color = previous ? previous->color : chartSeriesColor(n);
                value->enabled =
                    previous ? previous->enabled : (category == ChartValueCategory::actuals && (i == 0 || i == 1));
                next.append(value);
                ++n;
            }
        }

        QSet<QString> keys;
        for (const ChartValuePtr &value : next)
            keys.insert(value->key());
        const qsizetype before = m_series.size();
        // Series whose key is no longer charted are dropped, and the revision moves so the plot
        // notices.
        m_series.removeIf([&keys](const Series &series) { return !keys.contains(series.key); });
        if (m_series.size() != before)
            ++m_seriesRevision;

        m_model->setChartValues(next);
        emit changed();
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Error initializing the chart values: "), errorText(e));
    }
}

QCoro::Task<> ChartPageVm::tick()
{
    // A tick refused here is not made up later; the next timer tick samples normally.
    if (m_tickRunning || m_timeoutHandling || isDisposed())
        co_return;
    QPointer<ChartPageVm> self(this);
    m_tickRunning = true;
    try {
        co_await updateChartValues();
        // The view model was destroyed during the reads; no member may be touched.
        if (!self)
            co_return;
        if (isDisposed()) {
            // Disposed during the reads: the flag is cleared but neither the x axis nor the
            // signals are updated.
            m_tickRunning = false;
            co_return;
        }
        // The window moves only after all reads, so appendPoint in this tick trimmed with the
        // previous window start.
        updateXAxis();
        ++m_tickCounter;
        m_tickRunning = false;
        emit changed();
        emit tickCompleted(m_tickCounter);
    } catch (...) {
        if (self)
            m_tickRunning = false;
        // The running flag is cleared before the exception goes on, so the next tick is not
        // blocked.
        throw;
    }
}

QCoro::Task<std::optional<ParaValue>> ChartPageVm::getParaWithTimeoutCheck(Parameter parameter)
{
    QPointer<ChartPageVm> self(this);
    SensorInterfacePtr iface = m_comserv.currentInterface();
    if (!iface)
        throw Exception(QStringLiteral("Sensor is not selected."));
    std::optional<ParaValue> value = co_await iface->getPara(std::move(parameter));
    // Checked after every read; the first read that reports time-outs starts the handling and the
    // throw ends the rest of the tick.
    if (self && m_comserv.isTimeoutDetected()) {
        onTimeoutDetected();
        throw TimeoutException();
    }
    co_return value;
}

QCoro::Task<> ChartPageVm::firstTickSetup()
{
    QPointer<ChartPageVm> self(this);
    const std::shared_ptr<SensorValueModelList> displayValues = m_sensor.displayValues;
    // A copy, so changes to the shared list during the awaits below do not disturb this loop.
    const SensorValueModelList models = *displayValues;
    for (const SensorValueModelPtr &model : models) {
        if (model->visibility()) {
            // Only models with a visibility rule are evaluated; each result emits changed so the
            // view updates at once.
            const bool visible = co_await VisibilityHelper::evaluateDependingOn(model->visibility(), m_comserv);
            if (!self || isDisposed())
                co_return;
            model->setVisible(visible);
            emit changed();
        }
        const std::optional<Parameter> selector = getParameterById(model->accessUnitIndex());
        if (!selector) {
            // A missing selector only skips this model's unit selection.
            GlobalLogger::error(QStringLiteral("Parameter mit ID %1 nicht gefunden").arg(model->accessUnitIndex()));
            continue;
        }
        const std::optional<ParaValue> answer = co_await getParaWithTimeoutCheck(*selector);
        if (!self || isDisposed())
            co_return;
        if (!answer)
            continue;
        const std::optional<qint64> number = paraInt(answer);
        // A non-integer answer ends the whole setup by exception; m_firstTick then stays true, so
        // the setup runs again on the next tick.
        if (!number)
            throw Exception(QStringLiteral("Unit selection %1 is not an integer: %2")
                                .arg(selector->sId, paraValueText(answer)));
        const std::shared_ptr<const UnitConfig> units = m_catalogue.units();
        const QList<AccessUnit> &accessUnits = model->accessUnitList();
        int match = -1;
        // The last access unit whose name is found in the catalogue with a value equal to the
        // answer wins; for example units "A" with value 1 and "B" with value 2 and an answer of 2
        // select "B". Without a catalogue nothing matches.
        for (qsizetype i = 0; units && i < accessUnits.size(); ++i) {
            const QString &name = accessUnits.at(i).unit;
            if (name.isEmpty())
                continue;
            const auto unit = std::find_if(units->units.cbegin(), units->units.cend(),
                                           [&name](const Unit &u) { return u.unit == name; });
            if (unit != units->units.cend() && unit->value == *number)
                match = int(i);
        }
        if (match >= 0)
            model->setSelectedAccessUnitId(match);
    }
    // Reached only when every model was handled without an exception or early return.
    m_firstTick = false;
}

QCoro::Task<> ChartPageVm::updateChartValues()
{
    QPointer<ChartPageVm> self(this);
    // Taken once before any read, so every point of one tick shares the same x.
    const qint64 t = now();
    if (isDisposed() || !m_model)
        co_return;
    // Every enabled value that gets no number at this tick gets a gap instead, so
    // its line is never drawn straight across a failed read.
    QSet<QString> sampled;
    bool changedSeries = false;
    try {
        if (!co_await m_comserv.isConnected()) {
            if (!self)
                co_return;
            co_await m_comserv.connect(false);
        }
        if (!self || isDisposed())
            co_return;
        if (m_firstTick) {
            co_await firstTickSetup();
            if (!self || isDisposed())
                co_return;
        }

        const ChartValueList values = m_model->chartValues();
        for (const ChartValuePtr &value : values) {
            const QString key = value->key();
            // A disabled value keeps its series entry but loses its points.
            if (!value->enabled) {
                clearSeries(key);
                continue;
            }
            const std::shared_ptr<SensorValueModelList> list = listOf(m_sensor, value->category);
            // An index outside the list, for example after the list shrank, clears the series
            // instead of reading.
            if (!list || value->index < 0 || value->index >= list->size()) {
                clearSeries(key);
                continue;
            }
            const SensorValueModelPtr model = list->at(value->index);
            const int selected = model->selectedAccessUnitId();
            const QList<AccessUnit> &units = model->accessUnitList();
            if (selected < 0 || selected >= units.size()) {
                clearSeries(key);
                continue;
            }
            const std::optional<Parameter> parameter = getParameterById(units.at(selected).uid);
            if (!parameter) {
                clearSeries(key);
                continue;
            }
            const std::optional<ParaValue> answer = co_await getParaWithTimeoutCheck(*parameter);
            if (!self || isDisposed())
                co_return;
            // A non-numeric answer ends the remaining reads; those values get gaps in the loop
            // below. A missing answer is stored as NaN and appended as a gap here.
            if (answer && !paraReal(answer))
                throw Exception(QStringLiteral("%1 is not a number: %2").arg(parameter->sId, paraValueText(answer)));
            value->value = answer ? *paraReal(answer) : noValue;
            const QString unit = model->selectedAccessUnit().unit;
            // A unit change clears the history, so points in the old unit are never drawn on the
            // new scale.
            if (unit != value->unit) {
                value->unit = unit;
                clearSeries(key);
            }
            appendPoint(key, QPointF(double(t), value->value));
            sampled.insert(key);
            changedSeries = true;
        }
    } catch (const TimeoutException &) {
        // The time-out handling has started; no log line.
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("_updateChartValues: ") + errorText(e));
    }
    // Runs after either catch as well, so a tick cut short by a time-out or error still leaves
    // gaps.
    if (!self || isDisposed() || !m_model)
        co_return;
    for (const ChartValuePtr &value : m_model->chartValues()) {
        const QString key = value->key();
        // Only keys that already have a series get a gap; a key never sampled gets no series
        // created here.
        if (!value->enabled || sampled.contains(key) || !findSeries(key))
            continue;
        value->value = noValue;
        appendPoint(key, QPointF(double(t), noValue));
        changedSeries = true;
    }
    if (changedSeries)
        ++m_seriesRevision;
}

const ChartPageVm::Series *ChartPageVm::findSeries(const QString &key) const
{
    for (const Series &series : m_series)
        if (series.key == key)
            return &series;
    return nullptr;
}

ChartPageVm::Series &ChartPageVm::seriesFor(const QString &key)
{
    for (Series &series : m_series)
        if (series.key == key)
            return series;
    // New series go to the end; computeLayout orders the left axis by this creation order.
    m_series.append(Series{key, {}});
    return m_series.last();
}

void ChartPageVm::clearSeries(const QString &key)
{
    for (Series &series : m_series) {
        // The revision moves only when points were actually removed.
        if (series.key == key && !series.points.isEmpty()) {
            series.points.clear();
            ++m_seriesRevision;
        }
    }
}

void ChartPageVm::appendPoint(const QString &key, QPointF point)
{
    QList<QPointF> &points = seriesFor(key).points;
    // Trimmed with the window start of the tick before.
    const auto firstInside = std::find_if(points.cbegin(), points.cend(),
                                          [this](const QPointF &p) { return p.x() >= m_windowStart; });
    points.erase(points.cbegin(), firstInside);
    points.append(point);
}

void ChartPageVm::updateXAxis()
{
    const int timespan = m_model ? m_model->chartSettings()->timespan : 60;
    m_windowEnd = double(now());
    // The timespan is multiplied by 1000 to reach the clock's milliseconds: 60 gives a window of
    // 60000 ms ending now.
    m_windowStart = m_windowEnd - double(timespan) * 1000.0;
    // A cursor that fell outside the new window is dropped with its points.
    if (m_cursorX && (*m_cursorX < m_windowStart || *m_cursorX > m_windowEnd)) {
        m_cursorX.reset();
        m_cursorPoints.clear();
    }
    // A following cursor moves to the newest time each tick.
    if (m_cursorEnabled && m_cursorFollows)
        m_cursorX = m_windowEnd;
    refreshCursorForCurrentData();
}

void ChartPageVm::refreshCursorForCurrentData()
{
    if (!m_cursorX)
        return;
    m_cursorPoints = findNearestSpotsForX(*m_cursorX);
    // A cursor with no point to show is removed.
    if (m_cursorPoints.isEmpty())
        m_cursorX.reset();
}

ChartPageVm::Layout ChartPageVm::computeLayout()
{
    Layout layout;
    if (!m_model)
        return layout;
    const ChartValueList &values = m_model->chartValues();
    QHash<QString, ChartValuePtr> byKey;
    ChartValueList candidates;
    for (const ChartValuePtr &value : values) {
        byKey.insert(value->key(), value);
        // Candidates are enabled values that have a series, even an emptied one, in model order.
        if (value->enabled && findSeries(value->key()))
            candidates.append(value);
    }
    QList<QPointF> leftPoints;
    QList<QPointF> rightPoints;
    if (!candidates.isEmpty()) {
        // The left axis takes the first candidate's unit; the right axis takes the first different
        // unit, and values of any third unit appear on neither.
        layout.left.unit = candidates.first()->unit;
        // Left: in the order in which the series were first created.
        for (const Series &series : m_series) {
            const ChartValuePtr value = byKey.value(series.key);
            if (value && value->enabled && value->unit == layout.left.unit) {
                layout.left.values.append(value);
                leftPoints += series.points;
            }
        }
        for (const ChartValuePtr &value : candidates) {
            if (value->unit != layout.left.unit) {
                layout.right.unit = value->unit;
                break;
            }
        }
        if (!layout.right.unit.isNull()) {
            for (const ChartValuePtr &value : candidates) {
                if (value->unit == layout.right.unit) {
                    layout.right.values.append(value);
                    // findSeries cannot return null here, since every candidate passed that test
                    // above.
                    rightPoints += findSeries(value->key())->points;
                }
            }
        }
    }
    const ChartSettingsPtr settings = m_model->chartSettings();
    auto fill = [](AxisLines &axis, AxisYSettings &axisSettings, const QList<QPointF> &points) {
        const auto [min, max] = axisRange(axisSettings, points);
        // With auto-scaling the computed range is written back into the shared settings object.
        if (axisSettings.autoScale) {
            axisSettings.min = min;
            axisSettings.max = max;
        }
        axis.min = min;
        axis.max = max;
        // For example a range of 12 to 18 spans 6 and gets 2 decimals.
        axis.decimals = labelDecimals(max - min);
        axis.horizontalGridLines = axisSettings.horizontalGridLines;
        axis.verticalGridLines = axisSettings.verticalGridLines;
    };
    fill(layout.left, *settings->axisYLeftSettings, leftPoints);
    fill(layout.right, *settings->axisYRightSettings, rightPoints);
    return layout;
}

std::pair<double, double> ChartPageVm::axisRange(const AxisYSettings &settings, const QList<QPointF> &points)
{
    if (!settings.autoScale) {
        // Limits that were never set are drawn as the empty axis is.
        return {std::isnan(settings.min) ? 0.0 : settings.min, std::isnan(settings.max) ? 100.0 : settings.max};
    }
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const QPointF &p : points) {
        if (std::isnan(p.y()))
            continue;
        any = true;
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    // Auto-scaling pads 5 units each way: readings from 20 to 30 give 15 to 35; with no valid
    // reading the axis is 0 to 100.
    const double max = (!any || std::isinf(high)) ? 100.0 : high + 5.0;
    const double min = (!any || std::isinf(low)) ? 0.0 : low - 5.0;
    return {min, max};
}

int ChartPageVm::labelDecimals(double span)
{
    if (std::isnan(span))
        return 0;
    // Spans below 10 get 2 decimals, below 100 one, and 100 or more none; NaN gets none.
    if (span < 10)
        return 2;
    if (span < 100)
        return 1;
    return 0;
}

void ChartPageVm::toggleCursor()
{
    if (isDisposed())
        return;
    m_cursorEnabled = !m_cursorEnabled;
    if (m_cursorEnabled) {
        // Turning the cursor on starts it following the window end.
        m_cursorFollows = true;
        m_cursorX = m_windowEnd;
        m_cursorPoints = findNearestSpotsForX(m_windowEnd);
    } else {
        m_cursorX.reset();
        m_cursorPoints.clear();
    }
    emit changed();
}

void ChartPageVm::placeCursorFromLocalDx(double dx, double width)
{
    if (!m_cursorEnabled || isDisposed())
        return;
    // Any placement attempt stops following, even one rejected by the checks below.
    m_cursorFollows = false;
    if (width <= 0 || m_windowEnd <= m_windowStart)
        return;
    // dx is clamped to the widget; for a window of 0 to 60000, a width of 300 and dx 150, x is
    // 30000.
    const double x = m_windowStart + (m_windowEnd - m_windowStart) * std::clamp(dx, 0.0, width) / width;
    QHash<QString, QPointF> spots = findNearestSpotsForX(x);
    // Without any point nearby the cursor stays where it was and nothing is emitted.
    if (spots.isEmpty())
        return;
    m_cursorX = x;
    m_cursorPoints = std::move(spots);
    emit changed();
}

QHash<QString, QPointF> ChartPageVm::findNearestSpotsForX(double x) const
{
    QHash<QString, QPointF> spots;
    if (!m_model)
        return spots;
    QSet<QString> enabled;
    for (const ChartValuePtr &value : m_model->chartValues())
        if (value->enabled)
            enabled.insert(value->key());
    for (const Series &series : m_series) {
        if (!enabled.contains(series.key))
            continue;
        const QPointF *best = nullptr;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const QPointF &p : series.points) {
            if (std::isnan(p.y()))
                continue;
            // Nearest by x among non-NaN points; on a tie the earlier point is kept.
            const double distance = std::fabs(p.x() - x);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = &p;
            }
        }
        if (best)
            spots.insert(series.key, *best);
    }
    return spots;
}

QList<ChartPageVm::CursorEntry> ChartPageVm::cursorEntries() const
{
    QList<CursorEntry> entries;
    if (!m_cursorEnabled || !m_model)
        return entries;
    for (const ChartValuePtr &value : m_model->chartValues()) {
        const auto spot = m_cursorPoints.constFind(value->key());
        if (spot != m_cursorPoints.cend())
            entries.append({value, *spot});
    }
    // Stable sort by unit, then name; values with equal unit and name keep their model order.
    std::stable_sort(entries.begin(), entries.end(), [](const CursorEntry &a, const CursorEntry &b) {
        if (a.value->unit != b.value->unit)
            return a.value->unit < b.value->unit;
        return a.value->name < b.value->name;
    });
    return entries;
}

void ChartPageVm::onTimeoutDetected()
{
    // The flag keeps a second time-out from starting a second question.
    if (isDisposed() || m_timeoutHandling)
        return;
    m_timeoutHandling = true;
    m_timer->stop();
    // Queued, so the handling starts after the read that detected the time-out has unwound.
    QTimer::singleShot(0, this, [this] { runDetached(handleTimeout()); });
}

QCoro::Task<> ChartPageVm::handleTimeout()
{
    const Guard guard = this->guard();
    // When the guard fails at once, only the flag is reset.
    if (!guard) {
        m_timeoutHandling = false;
        co_return;
    }
    bool disconnect = false;
    try {
        // Without a prompt the answer is to keep sampling.
        disconnect = m_timeoutPrompt ? co_await m_timeoutPrompt() : false;
    } catch (...) {
        // Sampling must not stay stopped because the question failed.
        if (guard) {
            m_timer->start(tickPeriod());
            m_timeoutHandling = false;
        }
        throw;
    }
    if (!guard)
        co_return;
    if (disconnect) {
        // On disconnect the timer stays stopped and the connect page is requested.
        co_await m_comserv.disconnect();
        if (!guard)
            co_return;
        emit connectPageRequested();
    } else {
        m_timer->start(tickPeriod());
    }
    // Cleared last, so ticks stay refused for the whole question and disconnect.
    m_timeoutHandling = false;
}
