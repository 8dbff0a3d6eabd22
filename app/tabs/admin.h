#pragma once

#include "app/tabs/tabpage.h"

class QLabel;

namespace store {
class CentralForwarder;
}

namespace app {

// "Admin": the machine list, the data logger, resets, the relay, the watchdog times and the sync
// with the central database.
class AdminTab : public TabPage {
    Q_OBJECT
public:
    explicit AdminTab(FormParts &parts);
    ~AdminTab() override;

    // The time of the last sync that sent everything, as the local file keeps it.
    void showLastSync();
    // After a collection run with the option on: the sync, in the background.
    void syncAfterRun();

private:
    void btAddMaqClick();
    void btAlterarClick();
    void btApagaMaqClick();
    // Shows the broadcast entry alone selected in the machine list.
    void showBroadcastSelected();
    // "Sincronizar apos cada coleta" ticked: tells when CentralDB cannot be used.
    void warnWithoutCentral();

    store::CentralForwarder *m_forwarder;
    QLabel *m_lastSync;
};

} // namespace app
