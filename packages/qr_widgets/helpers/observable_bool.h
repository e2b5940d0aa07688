#pragma once

#include <QObject>

// A boolean that tells its listeners when it changes: the expand flags that pages,
// their sections and the main window's "Expand All" share. Setting the same value
// again notifies nobody.
class ObservableBool : public QObject {
    Q_OBJECT
public:
    explicit ObservableBool(bool value = false, QObject *parent = nullptr) : QObject(parent), m_value(value) {}

    bool value() const { return m_value; }
    void setValue(bool value)
    {
        if (value == m_value)
            return;
        m_value = value;
        emit changed(value);
    }

signals:
    void changed(bool value);

private:
    bool m_value;
};
