#pragma once

#include "qr_i18n/app_localizations.h"
#include "shared/page_view_model.h"
#include "qr_utils/errors.h"

#include "qr_widgets/helpers/window_watch.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include <QObject>
#include <QVBoxLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// What the controls' view models share: the page view model's lifetime and coroutine
// guard, one notification (nothing after dispose), and the text of the last failed save,
// which the view shows under its buttons (a read that fails ends init with an error,
// which the binding shows with "Retry").
class ControlVm : public PageViewModel {
    Q_OBJECT
public:
    // The last save's failure; empty after a save that went through.
    QString saveError() const { return m_saveError; }

signals:
    void changed();

protected:
    explicit ControlVm(QObject *parent = nullptr) : PageViewModel(parent) {}
    void notify();
    void setSaveError(const QString &text);

private:
    QString m_saveError;
};

// A change-notifying model: setters store and notify only on a change.
class ControlModel : public QObject {
    Q_OBJECT
signals:
    void changed();

protected:
    template<typename T>
    void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }
};

// The red line under a control's buttons that shows its view model's save error.
QLabel *makeSaveErrorLabel(QWidget *parent);
void showSaveError(QLabel *label, const QString &text);

// Turns a failed read into the error init raises: the binding shows it with "Retry".
// `what` is the English name of the value (translated here).
template<typename T>
T requireRead(const std::optional<T> &value, const char *what)
{
    if (!value)
        throw Exception(L("%1 could not be read from the sensor.").arg(L(what)));
    return *value;
}

// Binds a control's body to its view model inside `host` (the control's view): `Body` is
// made over the view model once its init has ended and refreshed in place on every
// notification (its `refresh()`).
template<typename VM, typename Body>
ViewModelBuilder<VM> *bindControl(QWidget *host, std::function<std::shared_ptr<VM>()> create)
{
    typename ViewModelBuilder<VM>::Spec spec;
    spec.createViewModel = std::move(create);
    spec.buildView = [](VM &vm) -> QWidget * { return new Body(vm); };
    spec.updateView = [](QWidget *view, VM &) { static_cast<Body *>(view)->refresh(); };
    spec.notify = &ControlVm::changed;
    auto *binding = new ViewModelBuilder<VM>(spec, host);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(binding);
    return binding;
}
