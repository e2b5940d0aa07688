#pragma once

#include <QString>

class QLabel;
class QWidget;

// The line under a feature view that says why a load or a write did not work: in the
// error colour, word-wrapped, hidden while empty, read by screen readers.
QLabel *makeFeatureMessage(QWidget *parent);
void showFeatureMessage(QLabel *label, const QString &text);
