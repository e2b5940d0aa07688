#include "pages/config_interface/controls/control_base.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

void ControlVm::notify()
{
    if (!isDisposed())
        emit changed();
}

void ControlVm::setSaveError(const QString &text)
{
    if (m_saveError == text)
        return;
    m_saveError = text;
    notify();
}

int appWindowWidth(const QWidget *widget)
{
    if (widget && widget->window() && widget->window() != widget)
        return widget->window()->width();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().width();
    return 1024;
}

namespace {

// Watches the window's resizes for one owner; lives as the owner's child.
class WindowWidthFilter : public QObject {
public:
    WindowWidthFilter(QWidget *owner, std::function<void()> relayout)
        : QObject(owner), m_owner(owner), m_relayout(std::move(relayout))
    {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_owner && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
            QWidget *window = m_owner->window();
            if (window != m_window) {
                if (m_window)
                    m_window->removeEventFilter(this);
                m_window = window;
                if (m_window && m_window != m_owner)
                    m_window->installEventFilter(this);
            }
            changed();
        } else if (watched == m_window && event->type() == QEvent::Resize) {
            changed();
        }
        return false;
    }

private:
    void changed()
    {
        const int width = appWindowWidth(m_owner);
        if (width == m_width)
            return;
        m_width = width;
        m_relayout();
    }

    QWidget *m_owner;
    QPointer<QWidget> m_window;
    std::function<void()> m_relayout;
    int m_width = -1;
};

} // namespace

void followWindowWidth(QWidget *owner, std::function<void()> relayout)
{
    new WindowWidthFilter(owner, std::move(relayout));
}

QLabel *makeSaveErrorLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("saveError"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    label->hide();
    return label;
}

void showSaveError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}
