#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

// The state of one opening of the about page: the running version and the outcome
// of the update check. Both look-ups start together in start(); results arriving
// after dispose() are dropped.
class AboutViewModel : public QObject {
    Q_OBJECT
public:
    explicit AboutViewModel(QObject *parent = nullptr);
    ~AboutViewModel() override;

    void start();
    void dispose();

    QString appVersion() const { return m_appVersion; }
    // The server answered (true or false).
    bool answered() const { return m_answered; }
    // Its answer was true.
    bool available() const { return m_available; }
    // The check gave no answer or raised an error.
    bool failed() const { return m_failed; }
    // Whether the status icon beside the version is shown, and the update block.
    bool showStatusIcon() const { return m_answered && !m_failed; }
    bool showUpdateBlock() const { return m_answered && m_available; }

signals:
    void changed();

private:
    QCoro::Task<> readVersion();
    QCoro::Task<> checkForUpdate();

    QString m_appVersion;
    bool m_answered = false;
    bool m_available = false;
    bool m_failed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
