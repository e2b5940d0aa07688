/*
 * Drives the title bar's connection button from a connected flag. updateConnectionStatus picks the
 * link icon, the ok or error colour and an English tooltip, which setConnStatusTooltip stores and
 * shows translated. The stored English text is translated again on each language change, and a
 * palette change recolours the icon.
 */
#include "qr_widgets/qr_controls/connection_status_icon.h"

#include "qr_widgets/common/common_look.h"

#include "qr_i18n/app_localizations.h"

#include <QEvent>
#include <QTimer>

ConnectionStatusIcon::ConnectionStatusIcon(bool connected, ConnProtocolType protocol, QWidget *parent)
    : IconButton(CommonIcon::BluetoothDisabled, L("Disconnected"), parent), m_connected(connected),
      m_protocol(protocol)
{
    setIconSize(26);
    setConnStatusColor(errorColor(this));
    setConnStatusTooltip(QStringLiteral("Disconnected"));
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this,
            [this] { setName(L(m_tooltip.toUtf8().constData())); });
    // The first update follows the first frame.
    QTimer::singleShot(0, this, [this] {
        // Skipped when setConnected has already updated the icon before the first frame.
        if (!m_updated)
            updateConnectionStatus();
    });
}

void ConnectionStatusIcon::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    updateConnectionStatus();
}

void ConnectionStatusIcon::updateConnectionStatus()
{
    m_updated = true;
    setConnStatusIcon(m_connected ? CommonIcon::Link : CommonIcon::LinkOff);
    setConnStatusColor(m_connected ? okColor(this) : errorColor(this));
    setConnStatusTooltip(m_connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
}

void ConnectionStatusIcon::setConnStatusIcon(CommonIcon icon)
{
    setIconKind(icon);
}

void ConnectionStatusIcon::setConnStatusColor(const QColor &color)
{
    setColor(color);
}

void ConnectionStatusIcon::setConnStatusTooltip(const QString &english)
{
    m_tooltip = english;
    setName(L(english.toUtf8().constData()));
}

// Before the first update the icon is still the disconnected one, so it keeps the error colour
// even when m_connected was passed in as true.
void ConnectionStatusIcon::changeEvent(QEvent *event)
{
    // Keep the signal colours readable after a theme change.
    if (event->type() == QEvent::PaletteChange)
        setColor(m_updated && m_connected ? okColor(this) : errorColor(this));
    IconButton::changeEvent(event);
}
