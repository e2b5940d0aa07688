/*
 * Builds the frame for the password and PIN dialogs: a title, a scrolling content column capped at
 * kContentWidth, and an action row whose leading stretch pushes the buttons to the right. Helpers
 * add wrapping texts and buttons in the order they are called. run opens the dialog, brings it
 * forward, awaits its end and schedules its deletion.
 */
#include "service/bluetooth_auth/auth_dialog.h"

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kContentWidth = 520;
}

AuthDialog::AuthDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(16);

    m_title = new QLabel(title, this);
    m_title->setFont(sizedFont(font(), 20, QFont::DemiBold));
    m_title->setWordWrap(true);
    outer->addWidget(m_title);

    // With the horizontal bar off and the body capped in width, long texts wrap instead of
    // scrolling sideways; the area gets 8 px beyond the body.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setMaximumWidth(kContentWidth);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(0, 4, 0, 4);
    m_content->setSpacing(12);
    scroll->setWidget(body);
    scroll->setMaximumWidth(kContentWidth + 8);
    outer->addWidget(scroll, 1);

    // The stretch goes in first, so every button added later sits at the right end, in the order
    // added.
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    m_actions->addStretch(1);
    outer->addLayout(m_actions);
    setMinimumWidth(360);
}

QLabel *AuthDialog::addText(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setFont(sizedFont(font(), 15));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMaximumWidth(kContentWidth);
    m_content->addWidget(label);
    return label;
}

// autoDefault is off, so Enter does not trigger a flat action; the caption takes the theme's
// primary colour.
QPushButton *AuthDialog::addTextAction(const QString &caption)
{
    auto *button = new QPushButton(caption, this);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(sizedFont(font(), 15, QFont::DemiBold));
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, primaryColor(this));
    button->setPalette(p);
    button->setMinimumSize(72, 40);
    m_actions->addWidget(button);
    return button;
}

ButtonFilledCommon *AuthDialog::addFilledAction(const QString &caption)
{
    auto *button = new ButtonFilledCommon(caption, this);
    button->setAutoDefault(false);
    m_actions->addWidget(button);
    return button;
}

// Returns the context's top-level window, or the active window when there is no context; that may
// also be null.
QWidget *AuthDialog::parentFor(QWidget *context)
{
    if (context)
        return context->window();
    return QApplication::activeWindow();
}

// The guard covers a dialog deleted while awaited, for example with its window; deleteLater runs
// only if it still exists. The code from DialogFinished is passed through unchanged, nullopt
// included.
QCoro::Task<std::optional<int>> AuthDialog::run(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    const std::optional<int> code = co_await DialogFinished(dialog);
    if (guard)
        guard->deleteLater();
    co_return code;
}
