#include "app/program.h"

#include "analysis/hourmeters.h"

#include "app/tabs/admin.h"
#include "app/tfcolaut.h"
#include "app/tfdatabase.h"
#include "app/tform1.h"
#include "app/tfrmfalhas.h"
#include "app/tfrmmanut.h"
#include "app/tfrmsinal.h"
#include "link/errorlog.h"

namespace app {

Program::Program(QStringList ports, const QString &executableDir, devlink::Prompts *prompts, devlink::Sound *sound)
    : m_prompts(prompts ? *prompts : m_qtPrompts), m_ctx(m_line, m_pacer, m_prompts, m_info, m_clock),
      m_faults(m_ctx, sound ? *sound : m_qtSound)
{
    // The main window comes first: the others rely on the paths and settings it restores.
    m_form1 = std::make_unique<TForm1>(m_ctx, m_settings, m_collected, m_collector, m_maintenance, m_faults,
                                       std::move(ports));
    // The hour meters a collection reads are shown, and advance the maintenance totals, as after their button.
    QObject::connect(&m_collector, &store::Collector::hourMetersRead, m_form1.get(), [this](bool shown) {
        analysis::ShowReadHourMeters(m_ctx, m_maintenance, m_form1->geral(), shown);
    });
    // After every collection run, the sync with the central database (when its option is on).
    QObject::connect(&m_collector, &store::Collector::runEnded, m_form1->findChild<AdminTab *>(),
                     &AdminTab::syncAfterRun);
    m_line.tcp().setFailureReport([this](const QString &error) { devlink::LogLineFailure(m_ctx, error); });
    m_qtPrompts.setParent(m_form1.get());
    m_qtPrompts.setGuard(&m_ctx.guard);
    m_form1->FormCreate(executableDir);
    m_dataBase = std::make_unique<TFDataBase>(m_ctx, m_settings, m_collected, m_collector);
    m_dataBase->partialReset = [this] { analysis::ResetHourMeters(m_ctx, m_maintenance, m_form1->geral()); };
    m_form1->setDataBaseWindow(m_dataBase.get());
    m_dataBase->FormCreate();
    m_colAut = std::make_unique<TFColAut>(m_ctx, m_collector, [this] { return m_form1->selectedPositions(); });
    m_form1->setColAutWindow(m_colAut.get());
    m_colAut->FormCreate();
    m_manut = std::make_unique<TFrmManut>(m_ctx, m_maintenance);
    m_manut->FormCreate();
    m_sinal = std::make_unique<TfrmSinal>(m_ctx);
    m_sinal->FormCreate();
    m_form1->setMaintenanceWindows(m_manut.get(), m_sinal.get());
    m_falhas = std::make_unique<TfrmFalhas>(m_ctx, m_faults);
    m_form1->setFaultsWindow(m_falhas.get());
}

Program::~Program() = default;

} // namespace app
