#pragma once

#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "app/qtprompts.h"
#include "app/qtsound.h"
#include "settings/startup.h"
#include "link/clock.h"
#include "link/context.h"
#include "link/idleclose.h"
#include "link/infolines.h"
#include "link/pacer.h"
#include "link/portline.h"
#include "store/collector.h"
#include "store/database.h"

#include <memory>

namespace app {

class TForm1;
class TFDataBase;
class TFColAut;
class TFrmManut;
class TfrmSinal;
class TfrmFalhas;

// The running program: the real seams, the program-wide records and the six windows.
class Program {
public:
    // `ports`: the serial ports to offer, in picker order; `executableDir`: where the program lives;
    // `prompts`: the operator, message boxes when none is given; `sound`: the loudspeaker, Qt
    // Multimedia's when none is given.
    Program(QStringList ports, const QString &executableDir, devlink::Prompts *prompts = nullptr,
            devlink::Sound *sound = nullptr);
    ~Program();

    TForm1 &mainWindow() { return *m_form1; }
    TFDataBase &dataBaseWindow() { return *m_dataBase; }
    TFrmManut &manutWindow() { return *m_manut; }
    TfrmSinal &sinalWindow() { return *m_sinal; }
    TFColAut &colAutWindow() { return *m_colAut; }
    TfrmFalhas &faultsWindow() { return *m_falhas; }
    store::Collector &collector() { return m_collector; }

private:
    devlink::PortLine m_line;
    devlink::EventLoopPacer m_pacer;
    QtPrompts m_qtPrompts;
    devlink::Prompts &m_prompts;
    devlink::InfoLines m_info;
    devlink::SystemClock m_clock;
    devlink::Context m_ctx;
    devlink::IdleNetworkClose m_idleClose{m_ctx};
    Settings m_settings;
    store::Table m_collected{QStringLiteral("tbHorimetro")};
    store::Collector m_collector{m_ctx, m_collected};
    analysis::Maintenance m_maintenance;
    QtSound m_qtSound;
    analysis::Faults m_faults;

    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TFDataBase> m_dataBase;
    std::unique_ptr<TFColAut> m_colAut;
    std::unique_ptr<TFrmManut> m_manut;
    std::unique_ptr<TfrmSinal> m_sinal;
    std::unique_ptr<TfrmFalhas> m_falhas;
};

} // namespace app
