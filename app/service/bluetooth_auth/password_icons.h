#pragma once

#include <QColor>
#include <QIcon>

// The line icons of the password dialogs and the password manager page.
namespace password_icons {

QIcon eye(const QColor &color);       // show a secret
QIcon eyeOff(const QColor &color);    // hide it again
QIcon pencil(const QColor &color);    // change
QIcon bin(const QColor &color);       // remove
QIcon sweep(const QColor &color);     // delete all
QIcon upload(const QColor &color);    // export
QIcon download(const QColor &color);  // import
QIcon back(const QColor &color);      // leave the page

} // namespace password_icons
