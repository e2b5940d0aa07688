#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

// Binds a control's view to its view model: makes the view model once per place on
// screen, starts its `init` (onReady) right after, builds the view when `init` has
// ended, and on every notification of the view model lets the view update its widgets
// in place (so text being typed survives a poll). When the binding leaves the screen
// the view model is disposed.
//
// A failed `init` is a state of its own: the failure is shown with "Retry" instead of
// the view, so no control offers to save the defaults of a model that was never read.
class ViewModelBuilderBase : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, ready, failed };

    ~ViewModelBuilderBase() override;

    State state() const { return m_state; }
    QString failure() const { return m_failure; }
    QWidget *view() const { return m_view; }
    QPushButton *retryButton() const { return m_retry; }
    // Makes a new view model and runs its init again (what "Retry" does).
    void retry();

signals:
    void stateChanged(ViewModelBuilderBase::State state);

protected:
    explicit ViewModelBuilderBase(QWidget *parent);

    // Filled by the typed front below.
    std::function<QObject *()> m_create;               // makes the view model, returns it
    std::function<QCoro::Task<>()> m_ready;           // init of the current view model
    std::function<QWidget *()> m_build;               // the view over the current view model
    std::function<void()> m_update;                   // updates the view in place
    std::function<void()> m_dispose;                  // disposes the current view model
    std::function<void(std::function<void()>)> m_listen; // connects the notifications

    void begin();

private:
    static QCoro::Task<> runReady(QPointer<ViewModelBuilderBase> self, QCoro::Task<> ready, int generation);
    void setState(State state);
    void clearView();

    State m_state = State::loading;
    QString m_failure;
    int m_generation = 0;
    QVBoxLayout *m_layout;
    QWidget *m_view = nullptr;
    QLabel *m_busy;
    QWidget *m_failureBox;
    QLabel *m_failureText;
    QPushButton *m_retry;
};

// The typed front: `VM` is a QObject with `QCoro::Task<> init()`, `void dispose()` and a
// notification signal without arguments (or any signal the caller names).
template<typename VM>
class ViewModelBuilder : public ViewModelBuilderBase {
public:
    struct Spec {
        std::function<std::shared_ptr<VM>()> createViewModel;
        std::function<QWidget *(VM &)> buildView;
        std::function<void(QWidget *view, VM &)> updateView;
        // Runs the view model's init; the default calls vm->init().
        std::function<QCoro::Task<>(std::shared_ptr<VM>)> onReady;
        // The view model's notification.
        void (VM::*notify)() = nullptr;
    };

    ViewModelBuilder(Spec spec, QWidget *parent = nullptr) : ViewModelBuilderBase(parent), m_spec(std::move(spec))
    {
        m_create = [this]() -> QObject * {
            if (m_vm)
                m_vm->dispose();
            m_vm = m_spec.createViewModel();
            return m_vm.get();
        };
        m_ready = [this]() -> QCoro::Task<> {
            if (m_spec.onReady)
                return m_spec.onReady(m_vm);
            return callInit(m_vm);
        };
        m_build = [this]() { return m_spec.buildView(*m_vm); };
        m_update = [this]() {
            if (m_spec.updateView && view())
                m_spec.updateView(view(), *m_vm);
        };
        m_dispose = [this]() {
            if (m_vm)
                m_vm->dispose();
        };
        m_listen = [this](std::function<void()> onNotify) {
            if (m_spec.notify)
                QObject::connect(m_vm.get(), m_spec.notify, this, std::move(onNotify));
        };
        begin();
    }
    ~ViewModelBuilder() override
    {
        if (m_vm)
            m_vm->dispose();
    }

    VM *viewModel() const { return m_vm.get(); }

private:
    static QCoro::Task<> callInit(std::shared_ptr<VM> vm) { co_await vm->init(); }

    Spec m_spec;
    std::shared_ptr<VM> m_vm;
};
