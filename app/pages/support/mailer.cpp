#include "pages/support/mailer.h"

#include "global_logger/global_logger.h"
#include "qr_platform/desktop_opener.h"

#include <QUrlQuery>

QUrl Mailer::mailLink(const QStringList &recipients)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Decoded mode: "?", "#" and "%" in an address are encoded, so an address from
    // the branding file cannot add headers of its own to the mail.
    url.setPath(recipients.join(QLatin1Char(',')), QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), subject);
    query.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(query);
    return url;
}

bool Mailer::sendEmail(DesktopOpener &opener, const QStringList &recipients)
{
    const QUrl link = mailLink(recipients);
    if (DesktopOpener::isAllowedUrl(link) && opener.openUrl(link))
        return true;
    GlobalLogger::error(QStringLiteral("Could not open the mail client."));
    return false;
}
