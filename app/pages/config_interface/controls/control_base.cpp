/*
 * Holds the notify and save-error logic the controls' view models share, and the red label that
 * shows that error under a view's buttons, which an empty text hides.
 */
#include "pages/config_interface/controls/control_base.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"

#include <QLabel>

void ControlVm::notify()
{
    if (!isDisposed())
        emit changed();
}

void ControlVm::setSaveError(const QString &text)
{
    // An unchanged error emits nothing, so the view is not refreshed again for nothing.
    if (m_saveError == text)
        return;
    m_saveError = text;
    notify();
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
