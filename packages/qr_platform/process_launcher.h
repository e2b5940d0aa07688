#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Starts another program, detached from this one (a file manager, the remote-support
// tool). The program is started directly with its argument list, never through a
// shell, so no argument can change what is run.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // True when the program was started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;

    static ProcessLauncher &instance();
    static void setInstance(std::unique_ptr<ProcessLauncher> launcher);
};

class LinuxProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString &program, const QStringList &arguments) override;
};

// Records every request and answers with a preset result.
class FakeProcessLauncher : public ProcessLauncher {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        calls.append({program, arguments});
        return result;
    }
    QList<Call> calls;
    bool result = true;
};
