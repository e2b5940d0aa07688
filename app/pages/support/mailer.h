#pragma once

#include <QStringList>

class DesktopOpener;
#include <QUrl>

// Opens the user's mail program with the log mail prepared.
class Mailer {
public:
    static inline const QString subject = QStringLiteral("QR Kelvio Log Files");
    static inline const QString body = QStringLiteral("Attached App Log Files");

    // "mailto:<recipients joined by ','>?subject=...&body=...", percent-encoded as
    // mail links are read (a blank is "%20"; characters that would end the
    // address list, such as "?" or "&", are encoded inside the addresses).
    static QUrl mailLink(const QStringList &recipients);

    // Opens the mail link through the desktop's opener. False, and the failure logged as
    // "Could not open the mail client.", when the desktop cannot open it.
    static bool sendEmail(DesktopOpener &opener, const QStringList &recipients);
};
