#pragma once

#include "shared/page_view_model.h"

#include <QCoro/QCoroTask>
#include <QString>

// The state of one opening of the about page: the running version and the outcome
// of the update check. Both look-ups start together when the page is first shown;
// results arriving after dispose are dropped.
class AboutViewModel : public PageViewModel {
    Q_OBJECT
public:
    explicit AboutViewModel(QObject *parent = nullptr);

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

protected:
    void onStart() override;

private:
    QCoro::Task<> readVersion();
    QCoro::Task<> checkForUpdate();

    QString m_appVersion;
    bool m_answered = false;
    bool m_available = false;
    bool m_failed = false;
};
