#pragma once

#include "qr_widgets/helpers/observable_bool.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// The expand flags of one configuration page's sections, by section key (the group
// names of the sensor configuration). A flag, once made, lives as long as the state.
//
// Each key can be carried by the section shown for it (attachSection): that is how
// "Jump To Section" finds the section to open and scroll to. A key is never removed;
// a section that is gone carries nothing.
class ConfigNavigationState : public QObject {
    Q_OBJECT
public:
    explicit ConfigNavigationState(QObject *parent = nullptr) : QObject(parent) {}
    // A state with a key and a flag (false) for each of `keys`, in order (a page's
    // section table: every group and, after it, its sub-groups).
    ConfigNavigationState(const QStringList &keys, QObject *parent) : QObject(parent) { setNavigationGroupNames(keys); }

    // Adds a flag (false) for every name that has none yet; present ones keep their state.
    void setNavigationGroupNames(const QStringList &names)
    {
        for (const QString &name : names)
            expandFlag(name);
    }
    // The flag of a key, made (false) when missing.
    ObservableBool *expandFlag(const QString &key)
    {
        ObservableBool *&flag = m_flags[key];
        if (!flag) {
            flag = new ObservableBool(false, this);
            m_keys << key;
        }
        return flag;
    }
    bool hasFlag(const QString &key) const { return m_flags.contains(key); }
    QList<ObservableBool *> flags() const { return m_flags.values(); }
    // The keys in the order they were made.
    QStringList keys() const { return m_keys; }

    // `section` is the widget shown for `key` (made with its flag when missing).
    void attachSection(const QString &key, QWidget *section)
    {
        expandFlag(key);
        m_sections.insert(key, section);
    }
    // The section that carries `key`; nullptr when none does or it is gone.
    QWidget *section(const QString &key) const { return m_sections.value(key); }

private:
    QMap<QString, ObservableBool *> m_flags;
    QStringList m_keys;
    QHash<QString, QPointer<QWidget>> m_sections;
};
