#pragma once

#include "app_menu/menu_pages.h"
#include "utils/config_navigation/section_tables.h"

#include "sensor_config/sensor_type.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class ConfigNavigationState;
class QWidget;

// The section tables and navigation states of the configuration pages, by page.
struct ConfigNavigationManager {
    QMap<ConfigPageEnum, std::shared_ptr<ConfigNavigator>> navigators;
    QMap<ConfigPageEnum, ConfigNavigationState *> states;
};

// One entry of the "Jump To Section" sheet: its title, the key of the page section it
// opens, and its sub-entries (which open the same section: their group's).
struct SectionEntry {
    SectionValue value;
    QString title;
    QString sectionKey;
    QList<SectionEntry> subEntries;
};

// The section navigation of one connection: per configuration page of the sensor's family
// the section table and the navigation state (expand flags, the sections shown). The main
// window makes one for each connection; the configuration page and its tabs use its states.
// Whoever holds it last releases it, so it outlives the pages that use it.
//
// Which tables a family uses (its family navigation):
//   RqNavigation (RQ, RK, RW): RQ settings, output, interface and expert tables, no service page;
//   ThNavigation (TH and every family not named here): TH settings, output, interface and
//     service tables, the RQ expert table;
//   TbNavigation (TB), LwNavigation (LW): their own settings and service tables, the TH output
//     and interface tables, the RQ expert table;
//   NpNavigation (NP): no settings page; the NP service table, otherwise as TB.
//
// A table entry stands for the page section whose configuration group is named like the
// entry's title ("Pulse / Alarm"); a sub-entry for its group's section. An entry whose
// section the page does not show is left out of the sheet.
class ConfigNavigation : public QObject {
    Q_OBJECT
public:
    // The wait before scrolling (then one frame more) and the scroll's duration.
    static constexpr std::chrono::milliseconds scrollDelay{200};
    static constexpr int scrollDurationMs = 200;

    ConfigNavigation(DeviceFamilyEnum family, ConfigNavigationSensorSpecificInfo info, QObject *parent = nullptr);
    ~ConfigNavigation() override;

    // "RqNavigation", "ThNavigation", "TbNavigation", "LwNavigation" or "NpNavigation".
    QString familyNavigation() const { return m_familyNavigation; }
    const ConfigNavigationManager &configNavigationManager() const { return m_manager; }
    // The page's table and state; nullptr for a page the family's navigation lacks.
    ConfigNavigator *navigator(ConfigPageEnum page) const { return m_manager.navigators.value(page).get(); }
    ConfigNavigationState *state(ConfigPageEnum page) const { return m_manager.states.value(page); }

    // The sheet's entries for the page: the table's groups in order, each with its
    // sub-groups, leaving out every group whose section the page does not show now.
    QList<SectionEntry> sectionEntries(ConfigPageEnum page) const;

    // Opens the "Jump To Section" sheet for the page over the window of `context`; a tap
    // on an entry closes it and scrolls to the entry's section. Nothing for a page
    // without table or state.
    void showSectionNavigator(ConfigPageEnum page, QWidget *context);

    // Opens the section that carries `key` on the page and, after scrollDelay and the next
    // frame, scrolls its scroll area so that the section is at the top (as far as the area
    // scrolls), animated over scrollDurationMs with an ease-in-out curve. Nothing when no
    // section shown carries the key. Completes when the scroll has started.
    QCoro::Task<> scrollToSection(ConfigPageEnum page, QString key);

private:
    ConfigNavigationSensorSpecificInfo m_navigSensorSpecificInfo;
    QString m_familyNavigation;
    ConfigNavigationManager m_manager;
};
