#pragma once

#include <QString>

class QWidget;

// Text a widget paints itself is text a user reads, so it is text on the accessibility
// bus too. The widget registers what it shows with setReadableText(); a widget whose
// class is made readable (ElidedLabel, AdaptiveInputLabel, the group box's title) reads
// on the bus as a label named with that text (its own accessible name, when set, wins).
// The accessibility walk checks every registered text against the bus.
void setReadableText(QWidget *widget, const QString &text);
// The registered text; empty when there is none.
QString readableText(const QWidget *widget);
bool hasReadableText(const QWidget *widget);
// Makes widgets of `className` (and its subclasses) read as `role` (a QAccessible::Role),
// named with their registered text. Called once per class; the controls of this package
// do it themselves.
void makeReadable(const char *className, int role);
