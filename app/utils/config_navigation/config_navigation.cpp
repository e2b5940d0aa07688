/*
 * Builds, for a device family, one navigation table per configuration page the family offers, plus
 * a state per page keyed by each group's and sub-group's text form. sectionEntries lists a page's
 * groups whose section the state holds. showSectionNavigator opens a sheet of those entries, and a
 * choice on it runs scrollToSection detached. That coroutine expands the section, waits a delay
 * and then a painted frame so the layout is settled, and animates the enclosing scroll area's
 * vertical bar to the section's top.
 */
#include "utils/config_navigation/config_navigation.h"

#include "models/configuration/config_navigation_state.h"
#include "utils/config_navigation/section_sheet.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/one_shot.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace {

using TableMaker = std::function<std::shared_ptr<ConfigNavigator>()>;

// Returns a maker that builds a new Table on each call; the constructor calls each maker once.
template<typename Table>
TableMaker table()
{
    return [] { return std::make_shared<Table>(); };
}

struct FamilyNavigation {
    const char *name;
    // The table of each page the family's navigation offers.
    QMap<ConfigPageEnum, TableMaker> tables;
};

// RQ, RK and RW share one set without a service page, NP has no settings page, and every family in
// none of the named cases gets the Th set.
FamilyNavigation familyNavigationOf(DeviceFamilyEnum family)
{
    using P = ConfigPageEnum;
    switch (family) {
    case DeviceFamilyEnum::RQ:
    case DeviceFamilyEnum::RK:
    case DeviceFamilyEnum::RW:
        return {"RqNavigation",
                {{P::settings, table<RqSettingsNavigation>()},
                 {P::output, table<RqOutputNavigation>()},
                 {P::interface, table<RqInterfaceNavigation>()},
                 {P::expert, table<RqExpertNavigation>()}}};
    case DeviceFamilyEnum::TB:
        return {"TbNavigation",
                {{P::settings, table<TbSettingsNavigation>()},
                 {P::output, table<ThOutputNavigation>()},
                 {P::interface, table<ThInterfaceNavigation>()},
                 {P::service, table<TbServiceNavigation>()},
                 {P::expert, table<RqExpertNavigation>()}}};
    case DeviceFamilyEnum::LW:
        return {"LwNavigation",
                {{P::settings, table<LwSettingsNavigation>()},
                 {P::output, table<ThOutputNavigation>()},
                 {P::interface, table<ThInterfaceNavigation>()},
                 {P::service, table<LwServiceNavigation>()},
                 {P::expert, table<RqExpertNavigation>()}}};
    case DeviceFamilyEnum::NP:
        return {"NpNavigation",
                {{P::output, table<ThOutputNavigation>()},
                 {P::interface, table<ThInterfaceNavigation>()},
                 {P::service, table<NpServiceNavigation>()},
                 {P::expert, table<RqExpertNavigation>()}}};
    default:
        return {"ThNavigation",
                {{P::settings, table<ThSettingsNavigation>()},
                 {P::output, table<ThOutputNavigation>()},
                 {P::interface, table<ThInterfaceNavigation>()},
                 {P::service, table<ThServiceNavigation>()},
                 {P::expert, table<RqExpertNavigation>()}}};
    }
}

// The state's keys of a table: every group's text form and, after it, its sub-groups'.
QStringList tableKeys(const SectionGroups &groups)
{
    // Keys are in display order, for example groups A (subs a1, a2) and B give A, a1, a2, B.
    QStringList keys;
    for (const SectionGroup &group : groups) {
        keys << group.group.textForm();
        for (const SectionValue &sub : group.subGroups)
            keys << sub.textForm();
    }
    return keys;
}

// The scroll area whose content holds `widget`.
QScrollArea *scrollAreaOf(QWidget *widget)
{
    // The walk starts at the parent, so the widget itself is never returned, and the nearest
    // enclosing area is found first. An area counts only when its content widget contains
    // `widget`, not just its frame or scroll bars.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(widget))
            return area;
    }
    return nullptr;
}

// Completes once `widget`'s window has painted the frame asked for here; at the latest
// after `limit` (a window that paints nothing, such as one not on screen).
QCoro::Task<> nextFrame(QWidget *widget, std::chrono::milliseconds limit)
{
    class PaintWatch : public QObject {
    public:
        // The watch is parented to the window, so it dies with the window if the window goes
        // first; the QPointer at its creation then reads null, and the final delete is a no-op.
        PaintWatch(QWidget *window, OneShot<bool> painted) : QObject(window), m_painted(std::move(painted))
        {
            window->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Any paint of the window completes the wait; returning false lets the paint go on as
            // normal.
            if (event->type() == QEvent::Paint)
                m_painted.complete(true);
            return false;
        }

    private:
        OneShot<bool> m_painted;
    };
    OneShot<bool> painted;
    QWidget *window = widget->window();
    QPointer<PaintWatch> watch = new PaintWatch(window, painted);
    // Asks for a repaint so that a paint event is due even when nothing else changed.
    window->update();
    co_await painted.wait(limit);
    delete watch.data();
}

} // namespace

// Each page's state is made from the table's groups for this sensor's info and is owned by this
// object.
ConfigNavigation::ConfigNavigation(DeviceFamilyEnum family, ConfigNavigationSensorSpecificInfo info, QObject *parent)
    : QObject(parent), m_navigSensorSpecificInfo(info)
{
    // _initConfigNavigationManager: the family's tables and a state made from each.
    const FamilyNavigation navigation = familyNavigationOf(family);
    m_familyNavigation = QString::fromLatin1(navigation.name);
    for (auto it = navigation.tables.begin(); it != navigation.tables.end(); ++it) {
        std::shared_ptr<ConfigNavigator> navigator = it.value()();
        m_manager.navigators.insert(it.key(), navigator);
        m_manager.states.insert(it.key(),
                                new ConfigNavigationState(tableKeys(navigator->getSectionGroups(info)), this));
    }
}

ConfigNavigation::~ConfigNavigation() = default;

QList<SectionEntry> ConfigNavigation::sectionEntries(ConfigPageEnum page) const
{
    ConfigNavigator *table = navigator(page);
    ConfigNavigationState *pageState = state(page);
    // A page the family does not offer gives an empty list.
    if (!table || !pageState)
        return {};
    QList<SectionEntry> entries;
    for (const SectionGroup &group : table->getSectionGroups(m_navigSensorSpecificInfo)) {
        // The section of the configuration group named like the entry.
        SectionEntry entry{group.group, table->getGroupName(group.group), {}, {}};
        entry.sectionKey = entry.title;
        // Groups whose section the page state does not return are left out of the sheet, along
        // with their sub-groups.
        if (!pageState->section(entry.sectionKey))
            continue;
        for (const SectionValue &sub : group.subGroups)
            entry.subEntries << SectionEntry{sub, table->getSubGroupName(sub), entry.sectionKey, {}};
        entries << entry;
    }
    return entries;
}

void ConfigNavigation::showSectionNavigator(ConfigPageEnum page, QWidget *context)
{
    if (!context || !navigator(page) || !state(page))
        return;
    auto *sheet = new SectionSheet(sectionEntries(page), context->window());
    // The slot cannot await, so the scroll runs detached and outlives the call.
    connect(sheet, &SectionSheet::chosen, this,
            [this, page](const QString &key) { runDetached(scrollToSection(page, key)); });
    sheet->show();
}

QCoro::Task<> ConfigNavigation::scrollToSection(ConfigPageEnum page, QString key)
{
    ConfigNavigationState *pageState = state(page);
    // Held as a QPointer so each later check sees the section's deletion during the waits.
    QPointer<QWidget> section = pageState ? pageState->section(key) : nullptr;
    if (!section || !section->isVisible())
        co_return;
    ObservableBool *flag = pageState->expandFlag(key);
    // The section opens before the waits, so the measured position includes its expanded content.
    if (!flag->value())
        flag->setValue(true);

    // The opened section lays out before the page scrolls to it. After the waits only the
    // section and its scroll area are used (this navigation may be gone by then).
    auto wait = delay(scrollDelay);
    co_await std::move(wait);
    // The section may have been deleted or hidden during the delay.
    if (!section || !section->isVisible())
        co_return;
    auto frame = nextFrame(section, std::chrono::milliseconds(100));
    co_await std::move(frame);
    QScrollArea *area = section ? scrollAreaOf(section) : nullptr;
    if (!area)
        co_return;
    QScrollBar *bar = area->verticalScrollBar();
    // The section's top in content coordinates equals the bar value that puts it at the top of the
    // viewport.
    const int top = section->mapTo(area->widget(), QPoint(0, 0)).y();
    // One scroll at a time: a later jump takes over from where an earlier one is.
    for (auto *running : bar->findChildren<QPropertyAnimation *>(QStringLiteral("sectionScroll")))
        running->stop();
    auto *scroll = new QPropertyAnimation(bar, "value", bar);
    scroll->setObjectName(QStringLiteral("sectionScroll"));
    scroll->setDuration(scrollDurationMs);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // Control points (0.42, 0) and (0.58, 1) make the scroll start and end slowly.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    scroll->setEasingCurve(easeInOut);
    scroll->setStartValue(bar->value());
    // For example, with a bar range of 0..1200 and a top of 1500, the scroll ends at 1200, with
    // the section as high as the content allows.
    scroll->setEndValue(std::clamp(top, bar->minimum(), bar->maximum()));
    // Parented to the bar and deleted when finished or stopped.
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
}
