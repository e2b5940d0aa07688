#pragma once

#include "qr_widgets/common/drop_down_item.h"
#include "qr_widgets/common/outlined_field.h"

// `ConnectionStatusIcon`: the connection button of the title bar. Before its first
// update it shows a crossed-out Bluetooth symbol in red with "Disconnected"; the
// first update runs after the first frame, later ones at once when the owner's
// connected flag changes. Pressing it emits clicked() (the owner connects or
// disconnects).
class ConnectionStatusIcon : public IconButton {
    Q_OBJECT
public:
    explicit ConnectionStatusIcon(bool connected = false, ConnProtocolType protocol = ConnProtocolType::Modbus,
                                  QWidget *parent = nullptr);
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    void setProtocol(ConnProtocolType protocol) { m_protocol = protocol; }

    // Sets icon, colour and tooltip from the connected flag.
    void updateConnectionStatus();
    void setConnStatusIcon(CommonIcon icon);
    void setConnStatusColor(const QColor &color);
    // The English tooltip text; shown in the current language.
    void setConnStatusTooltip(const QString &english);
    QString connStatusTooltip() const { return m_tooltip; }

protected:
    void changeEvent(QEvent *event) override;

private:
    bool m_connected;
    ConnProtocolType m_protocol;
    bool m_updated = false;
    QString m_tooltip;
};
