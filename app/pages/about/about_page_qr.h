#pragma once

#include "shared/page_base.h"

#include <QWidget>

class AboutViewModel;
class AppScope;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The about page: publisher, product and version (with the update status), the
// download and installation-guide links when another version is offered, the
// publisher's address and website, all from the loaded brand. Every opening checks
// the download server again.
class AboutPageQr : public PageBase {
    Q_OBJECT
public:
    // Window width from which the entries are rows (label column beside the value).
    static constexpr int wideLayoutMinWidth = 550;

    explicit AboutPageQr(AppScope &scope, QWidget *parent = nullptr);

    AboutViewModel &viewModel() const { return *m_vm; }
    bool isNarrow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void openLink(const QString &url, const QString &failureMessage);
    QWidget *entry(const QString &label, QWidget *value, bool narrow);

    AppScope &m_scope;
    AboutViewModel *m_vm;
    QScrollArea *m_scroll;
    QWidget *m_card = nullptr;
    std::optional<bool> m_builtNarrow;
};
