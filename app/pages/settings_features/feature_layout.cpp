/*
 * Builds and fills the message line that feature views place below their controls.
 */
#include "pages/settings_features/feature_layout.h"

#include <QLabel>

QLabel *makeFeatureMessage(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    label->hide();
    return label;
}

void showFeatureMessage(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleName(text);
    // An empty text hides the line again.
    label->setVisible(!text.isEmpty());
}
