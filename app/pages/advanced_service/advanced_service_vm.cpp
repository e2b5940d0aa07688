/*
 * Implements the advanced service menu's view model and the point calibration view model that
 * works on one row of its table. The menu's init fills every list with fixed values, and each
 * setter stores its value and then notifies. Gas selections hold gas numbers, which are found by
 * searching the list. Calibration points are renumbered after each structural change, and the
 * clipboard buttons convert the table to and from text. CalibratePointVm reaches its row through a
 * guarded pointer to the menu and runs its calibration as a timer-driven progress count.
 */
#include "pages/advanced_service/advanced_service_vm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

AdvancedServiceVm::AdvancedServiceVm() = default;

// Resets all state to fixed contents, so a second call discards every edit. For example, the
// points get row numbers 0..4, ref values 10..14 and raw values 1..5, and numberOfPoints is set to
// 5.
QCoro::Task<> AdvancedServiceVm::init()
{
    m_gases.clear();
    for (int i = 0; i < 5; ++i)
        m_gases << GasAdv{i, QStringLiteral("Gas %1").arg(i)};
    m_gasIndex = 0;
    m_gasCpIndex = 0;
    m_points.clear();
    for (int i = 0; i < 5; ++i)
        m_points << CalPoint{i, double(i + 10), double(i + 1)};
    m_conditions = CalConditions{1013.25, 20, 50, 1000, 25, int(m_points.size()), 0, 10, QString()};
    m_parameters = GasParameters{0.8, 1.2, 0, 1, 0, 200};
    m_types = {DropDownItem{QStringLiteral("Flow"), 1}, DropDownItem{QStringLiteral("Velocity"), 2}};
    m_media = {DropDownItem{QStringLiteral("Gas"), 1}, DropDownItem{QStringLiteral("Steam"), 2},
               DropDownItem{QStringLiteral("Liquid"), 3}};
    m_medium = m_media.first();
    m_type = m_types.first();
    // Passes false so that init notifies only once, at its end.
    updateUnitsForType(m_type->value, false);
    m_initialised = true;
    notify();
    co_return;
}

void AdvancedServiceVm::setGasIndex(std::optional<int> number)
{
    // An empty optional leaves the selection as it was.
    if (!number)
        return;
    m_gasIndex = *number;
    notify();
}

void AdvancedServiceVm::setGasCopyIndex(int number)
{
    m_gasCpIndex = number;
    notify();
}

namespace {

// Searches linearly by gas number and returns the list position, or -1 if no gas has that number.
qsizetype positionOf(const QList<GasAdv> &gases, int number)
{
    for (qsizetype i = 0; i < gases.size(); ++i)
        if (gases[i].iNr == number)
            return i;
    return -1;
}

} // namespace

void AdvancedServiceVm::deleteGas()
{
    // The selection is a gas number, so its list position is looked up first; an unknown number
    // leaves everything unchanged.
    const qsizetype at = positionOf(m_gases, m_gasIndex);
    if (at < 0)
        return;
    m_gases.removeAt(at);
    notify();
    if (!m_gases.isEmpty())
        m_gasIndex = m_gases[std::min(at, m_gases.size() - 1)].iNr;
    // The copy selection falls back to the first gas if it pointed at the deleted one, or to 0
    // when no gas is left.
    if (positionOf(m_gases, m_gasCpIndex) < 0)
        m_gasCpIndex = m_gases.isEmpty() ? 0 : m_gases.first().iNr;
    notify();
}

void AdvancedServiceVm::copyGas()
{
    const qsizetype at = positionOf(m_gases, m_gasIndex);
    if (at < 0)
        return;
    // Uses one more than the largest number, so the new number is unique even after deletions. For
    // example, gases 0 and 3 give 4.
    int next = 0;
    for (const GasAdv &gas : m_gases)
        next = std::max(next, gas.iNr + 1);
    m_gases << GasAdv{next, m_gases[at].sName + QStringLiteral("_copy")};
    notify();
}

void AdvancedServiceVm::setGasName(const QString &name)
{
    m_gasName = name;
    notify();
}

DropDownItem AdvancedServiceVm::selectedType() const
{
    // An unset selection is reported as an empty label with value 0.
    return m_type.value_or(DropDownItem{QString(), 0});
}

DropDownItem AdvancedServiceVm::selectedUnit() const
{
    return m_unit.value_or(DropDownItem{QString(), 0});
}

void AdvancedServiceVm::onValueChanged(const DropDownItem &type)
{
    m_type = type;
    notify();
    // Notifies once for the new type, then again once the unit list is rebuilt; the unit always
    // resets to the first entry of the new list.
    updateUnitsForType(type.value, true);
}

void AdvancedServiceVm::updateUnitsForType(qint64 type, bool notifyAfter)
{
    // The values 1 and 2 are those that init gives "Flow" and "Velocity"; any other value gives a
    // single "-" unit with value 0.
    if (type == 1)
        m_units = {DropDownItem{QStringLiteral("l/min"), 1}, DropDownItem{QStringLiteral("m³/h"), 2}};
    else if (type == 2)
        m_units = {DropDownItem{QStringLiteral("m/s"), 1}, DropDownItem{QStringLiteral("ft/s"), 2}};
    else
        m_units = {DropDownItem{QStringLiteral("-"), 0}};
    m_unit = m_units.first();
    if (notifyAfter)
        notify();
}

void AdvancedServiceVm::setSelectedUnit(const DropDownItem &unit)
{
    m_unit = unit;
    notify();
}

void AdvancedServiceVm::setSelectedMedium(const DropDownItem &medium)
{
    m_medium = medium;
    notify();
}

QString AdvancedServiceVm::refValueLabel() const
{
    // For example, "Flow [l/min]" right after init.
    return QStringLiteral("%1 [%2]").arg(m_type ? m_type->label : QString(), m_unit ? m_unit->label : QString());
}

void AdvancedServiceVm::selectCalPoint(int row)
{
    m_selectedPoint = row;
    notify();
}

void AdvancedServiceVm::addCalPointUnderSelected()
{
    // Needs a selected row in range. The new zero point goes directly below it: with row 1
    // selected it is inserted at 2, and the old rows 2..4 become 3..5 once renumbered.
    if (!m_selectedPoint || *m_selectedPoint < 0 || *m_selectedPoint >= m_points.size())
        return;
    const int at = *m_selectedPoint + 1;
    m_points.insert(at, CalPoint{at, 0.0, 0.0});
    notify();
    updateCalPointNumbers();
}

void AdvancedServiceVm::deleteSelectedCalPoint()
{
    if (!m_selectedPoint || *m_selectedPoint < 0 || *m_selectedPoint >= m_points.size())
        return;
    m_points.removeAt(*m_selectedPoint);
    notify();
    // Cleared because the selected row no longer exists.
    m_selectedPoint.reset();
    updateCalPointNumbers();
}

void AdvancedServiceVm::updateCalPointNumbers()
{
    // Keeps each point's number equal to its row, and numberOfPoints equal to the list size.
    for (int i = 0; i < m_points.size(); ++i)
        m_points[i].iNr = i;
    m_conditions.numberOfPoints = int(m_points.size());
    notify();
}

void AdvancedServiceVm::setPointRef(int row, double value)
{
    if (row >= 0 && row < m_points.size())
        m_points[row].dfRef = value;
}

void AdvancedServiceVm::setPointRaw(int row, double value)
{
    if (row >= 0 && row < m_points.size())
        m_points[row].dfRaw = value;
}

void AdvancedServiceVm::updatePoint(int row, std::optional<double> ref, std::optional<double> raw)
{
    if (row < 0 || row >= m_points.size())
        return;
    if (ref)
        m_points[row].dfRef = *ref;
    if (raw)
        m_points[row].dfRaw = *raw;
    notify();
}

void AdvancedServiceVm::setSensorSpecificValue1(double value)
{
    m_specific1 = value;
    notify();
}

QString AdvancedServiceVm::pasteTableText(const QString &text)
{
    // On a parse failure the table is untouched and the parser's error text is returned.
    const CalPointsParse parsed = parseCalPointsText(text);
    if (!parsed.points)
        return parsed.error;
    m_points = *parsed.points;
    // Old selections may point past the end of the pasted table.
    m_selectedPoint.reset();
    updateCalPointNumbers();
    return {};
}

QString AdvancedServiceVm::copyTableToClipboard()
{
    QGuiApplication::clipboard()->setText(tableText());
    return QStringLiteral("Table copied");
}

QString AdvancedServiceVm::pasteTable()
{
    const QString failure = pasteTableText(QGuiApplication::clipboard()->text());
    // An empty string from pasteTableText means success.
    return failure.isEmpty() ? QStringLiteral("Table pasted") : QStringLiteral("Error: ") + failure;
}

QString AdvancedServiceVm::save()
{
    notify();
    return QStringLiteral("Kept in this table only: nothing is sent to the sensor.");
}

QString AdvancedServiceVm::updateSensor()
{
    // Flushed so the line appears at once even when stdout is buffered.
    std::printf("Updating sensor with %d points...\n", int(m_points.size()));
    std::fflush(stdout);
    notify();
    return QStringLiteral("Nothing was sent to the sensor: this table cannot be written to it.");
}

// --- point calibration ----------------------------------------------------------------------

CalibratePointVm::CalibratePointVm(AdvancedServiceVm &menu, int row, QObject *parent)
    : QObject(parent), m_menu(&menu), m_row(row)
{
    // Parented to this object, so Qt deletes the timer together with the view model.
    m_timer = new QTimer(this);
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, &CalibratePointVm::tick);
}

CalibratePointVm::~CalibratePointVm()
{
    // Stops the timer and silences any further changed signals.
    dispose();
}

void CalibratePointVm::dispose()
{
    m_disposed = true;
    m_timer->stop();
}

void CalibratePointVm::notify()
{
    if (!m_disposed)
        emit changed();
}

QCoro::Task<> CalibratePointVm::init()
{
    m_progress = 0;
    m_result = CalibResult::init;
    m_status = QStringLiteral("Waiting…");
    notify();
    co_return;
}

std::optional<CalPoint> CalibratePointVm::point() const
{
    // Reads the row afresh on each call, so menu edits show up here. Returns nothing if the menu
    // object is gone or the row no longer exists after points were deleted.
    if (!m_menu || m_row < 0 || m_row >= m_menu->calPoints().size())
        return std::nullopt;
    return m_menu->calPoints()[m_row];
}

QString CalibratePointVm::sRefValueLabel() const
{
    return m_menu ? m_menu->refValueLabel() : QString();
}

void CalibratePointVm::startCalibration()
{
    if (m_running || m_disposed)
        return;
    m_running = true;
    m_result = CalibResult::init;
    m_progress = 0;
    // Falls back to the row index when the point cannot be read.
    m_status = QStringLiteral("Calibrating point %1…").arg(point() ? point()->iNr : m_row);
    notify();
    // One timer per view model: a canceled run's timer cannot add to the new one.
    m_timer->start();
}

void CalibratePointVm::cancelCalibration()
{
    if (!m_running)
        return;
    m_running = false;
    m_timer->stop();
    m_status = QStringLiteral("Calibration canceled");
    m_result = CalibResult::nok;
    notify();
}

void CalibratePointVm::tick()
{
    // Catches a timeout that is already queued after the run has ended.
    if (!m_running) {
        m_timer->stop();
        return;
    }
    // At +5 per tick the run ends after 20 ticks, about 6 seconds. The final tick notifies twice,
    // once for the progress and once for the result.
    m_progress += 5;
    notify();
    if (m_progress >= 100) {
        m_timer->stop();
        m_running = false;
        m_status = QStringLiteral("Calibration finished");
        m_result = CalibResult::ok;
        notify();
    }
}

void CalibratePointVm::updateRawValue(double value)
{
    // Writes only the raw value. The menu notifies its own listeners, then this object notifies
    // for the dialog.
    if (m_menu)
        m_menu->updatePoint(m_row, std::nullopt, value);
    notify();
}

void CalibratePointVm::updateRefValue(double value)
{
    if (m_menu)
        m_menu->updatePoint(m_row, value, std::nullopt);
    notify();
}

void CalibratePointVm::updateTimeout(int seconds)
{
    // The time is kept only here; the menu is told of the change but stores nothing.
    m_time = seconds;
    if (m_menu)
        m_menu->calibrationTimeChanged();
    notify();
}
