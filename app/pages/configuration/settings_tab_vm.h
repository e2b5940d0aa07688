#pragma once

#include "shared/page_view_model.h"

class CommunicationService;
class KeepAliveReader;

// The Settings tab's own work apart from its sections: while the tab is shown, a
// keep-alive read of the float at address 1000 every 10 s (never over the Bluetooth
// gateway; its result and failures are ignored). The sections load through their own
// view models.
class SettingsTabVm : public PageViewModel {
    Q_OBJECT
public:
    explicit SettingsTabVm(CommunicationService &comserv, QObject *parent = nullptr);
    ~SettingsTabVm() override;

    KeepAliveReader *keepAlive() const { return m_keepAlive; }

protected:
    void onStart() override;
    void onDispose() override;

private:
    KeepAliveReader *m_keepAlive;
};
