#pragma once

#include <QString>

class QWidget;

// A setting that could not be stored (the profile folder cannot be written): the
// reason is logged every time, and the user is told once per run in a message.
void reportUnsavedSetting(QWidget *context, const QString &what, const QString &error);

// Tests only: the next report shows the message again.
void resetUnsavedSettingNoticeForTests();
