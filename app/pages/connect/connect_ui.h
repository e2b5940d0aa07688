#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// What the connect procedure needs of the screen: whether its page is still shown,
// the busy dialog and the information dialog. The Connect page implements it over
// LoadingDialog and AlertInfo; tests record the calls.
class ConnectUi {
public:
    virtual ~ConnectUi() = default;

    virtual bool isShown() const = 0;
    virtual void showLoading(const QString &text) = 0;
    virtual void hideLoading() = 0;
    // Completes when the user has closed the dialog.
    virtual QCoro::Task<> showAlert(QString title, QString text) = 0;
};
