#pragma once

#include "qr_widgets/helpers/observable_bool.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

// The expand flags of one configuration page's sections, by section key (the group
// names of the sensor configuration). A flag, once made, lives as long as the state.
class ConfigNavigationState : public QObject {
    Q_OBJECT
public:
    explicit ConfigNavigationState(QObject *parent = nullptr) : QObject(parent) {}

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
        if (!flag)
            flag = new ObservableBool(false, this);
        return flag;
    }
    bool hasFlag(const QString &key) const { return m_flags.contains(key); }
    QList<ObservableBool *> flags() const { return m_flags.values(); }

private:
    QMap<QString, ObservableBool *> m_flags;
};
