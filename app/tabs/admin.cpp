/*
 * The administration tab: machine list editing, data logger commands, resets, relay control,
 * watchdog times, and syncing with a central database. Device actions use commandButton. List
 * edits run inside command(), then update the list widget and rebuild the selection with
 * selectionRoutine. A CentralForwarder owned by the tab sends new rows after each collection run,
 * through syncAfterRun, which Program connects to the collector. The last-sync label is filled
 * from the database at start and from each forwarder result.
 */
#include "app/tabs/admin.h"

#include "analysis/centralperiods.h"
#include "analysis/cleartables.h"
#include "analysis/hourmeters.h"
#include "app/logviewer.h"
#include "link/errorlog.h"
#include "app/machinelist.h"
#include "link/devicecommands.h"
#include "settings/centralsettings.h"
#include "store/central.h"
#include "store/centralforwarder.h"
#include "store/collector.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

AdminTab::AdminTab(FormParts &parts) : TabPage(parts, QStringLiteral("TabAdmin"))
{
    // These three buttons call slots that wrap their work in command(). The device buttons below
    // go through commandButton instead.
    auto *btAddMaq = named<QPushButton>(QStringLiteral("btAddMaq"), QStringLiteral("Nova Maquina"));
    btAddMaq->setToolTip(QStringLiteral("Para adicionar novo nome na lista ao lado"));
    connect(btAddMaq, &QPushButton::clicked, this, &AdminTab::btAddMaqClick);
    auto *btApagaMaq = named<QPushButton>(QStringLiteral("btApagaMaq"), QStringLiteral("Apagar Maq"));
    btApagaMaq->setToolTip(QStringLiteral(
        "Retirar nome da lista somente se\r\no servo for retirado. Se nao for o ultimo\r\nda lista, pode ser "
        "necessario alterar endereco\r\ndos servos. Pode deixar nomes falsos na lista.\r\nNote que a lista tem o "
        "endereco dos servos\r\nsequencialmente, 1, 2, 3... etc."));
    connect(btApagaMaq, &QPushButton::clicked, this, &AdminTab::btApagaMaqClick);
    auto *btAlterar = named<QPushButton>(QStringLiteral("btAlterar"), QStringLiteral("Alterar"));
    btAlterar->setToolTip(QStringLiteral("Para mudar o nome do servo selecionado."));
    connect(btAlterar, &QPushButton::clicked, this, &AdminTab::btAlterarClick);

    auto *btRstDataLogger = commandButton(
        QStringLiteral("btRstDataLogger"), QStringLiteral("Limpa DataLogger"),
        QStringLiteral("Apaga os dados armazenados no datalogger.\r\nEsta ação é irreversível. Salve os dados antes."),
        [this] { m_parts.collector.ClearCommand(true); });
    auto *Button4 = commandButton(QStringLiteral("Button4"), QStringLiteral("Bytes no Datalogger"),
                                  QStringLiteral("Quantidade de dados usado no datalogger."), [this] {
                                      m_parts.collector.StatusRead();
                                      // The progress display is set back to 0 once the status read
                                      // returns.
                                      m_ctx.progress.set(0);
                                  });
    auto *servo = named<QGroupBox>(QStringLiteral("GroupBoxServo"), QStringLiteral("Servo"));
    auto *servoLayout = new QVBoxLayout(servo);
    servoLayout->addWidget(btRstDataLogger);
    servoLayout->addWidget(Button4);

    auto *btRstHorim = commandButton(
        QStringLiteral("btRstHorim"), QStringLiteral("Resetar Horimetro"),
        QStringLiteral("Reinicializa o horimetro Parcial do endereco selecionado.\r\nPode-se selecionar o endereco "
                       "zero (para todos servos).\r\nNao altera o Totalizador nem a tabela do banco de dados."),
        [this] { analysis::ResetHourMeters(m_ctx, m_parts.maintenance, m_parts.geral); });
    auto *btDelTabelas = commandButton(
        QStringLiteral("btDelTabelas"), QStringLiteral("Deletar Todas Tabelas"),
        QStringLiteral("Nao usar este botao.\r\nApagara todos os seus dados. Deve usar somente\r\napos instalacao, teste "
                       "ou aprendizagem.\r\nOs servos deverao estar ligados com a entrada\r\ndo horimetro desligada "
                       "(nivel zero)."),
        [this] {
            // The callback puts the selection back on the broadcast entry.
            analysis::ClearAllTables(m_ctx, m_parts.collected, m_parts.geral, m_parts.collector, m_parts.maintenance,
                                     [this] { showBroadcastSelected(); });
        });
    auto *Button15 = commandButton(QStringLiteral("Button15"), QStringLiteral("Deletar Log"), QString(), [this] {
        // The viewer reads the file only when opened, so it is closed only once the log was really
        // cleared, and no deleted text stays on screen.
        if (devlink::ClearLog(m_ctx))
            m_parts.logViewer->close();
    });
    auto *reinicializar = named<QGroupBox>(QStringLiteral("GroupBoxReinicializar"), QStringLiteral("Reinicializar"));
    auto *reinicializarLayout = new QVBoxLayout(reinicializar);
    for (auto *b : {btDelTabelas, btRstHorim, Button15})
        reinicializarLayout->addWidget(b);

    auto *btRele = commandButton(
        QStringLiteral("btRele"), QStringLiteral("Rele On/Off"),
        QStringLiteral("CUIDADO !  Muda estado do Rele.\r\nPode haver alguem no local do equipamento."),
        [this] { devlink::SwitchRelay(m_ctx); });
    auto *btEstadoRele = commandButton(
        QStringLiteral("btEstadoRele"), QStringLiteral("Ler Rele"),
        QStringLiteral("Verifica estado do Rele sem altera-lo.\r\nLeia resultado no campo Info1."),
        [this] { devlink::ReadRelayState(m_ctx); });
    auto *rele = named<QGroupBox>(QStringLiteral("GroupBoxRele"), QStringLiteral("Controle Rele"));
    auto *releLayout = new QVBoxLayout(rele);
    releLayout->addWidget(btRele);
    releLayout->addWidget(btEstadoRele);

    auto *teWdtHorim = named<QLineEdit>(QStringLiteral("teWdtHorim"), QStringLiteral("0"));
    teWdtHorim->setToolTip(
        QStringLiteral("Tempo em segundos que indicara falha na\r\noperacao do horimetro (max. 65535 s)"));
    auto *teWdtCount = named<QLineEdit>(QStringLiteral("teWdtCount"), QStringLiteral("0"));
    teWdtCount->setToolTip(
        QStringLiteral("Tempo em segundos que indica falha no\r\nContador de Eventos (max. 65535 s)"));
    auto *btWdt = commandButton(QStringLiteral("btWdt"), QStringLiteral("Enviar"),
                                QStringLiteral("Maior tempo em segundos para ser considerado\r\ncomo falha no sinal do "
                                               "horimetro e do contador.\r\nDeixar em zero desabilita o WDT(cao de "
                                               "guarda)."),
                                [this, teWdtHorim, teWdtCount] {
                                    // The two fields are sent as typed. The tooltips give 0 to
                                    // 65535 seconds, and 0 turns the watchdog off.
                                    devlink::SendWatchdogTimes(m_ctx, teWdtHorim->text(), teWdtCount->text());
                                });
    auto *btWdtLer = commandButton(QStringLiteral("btWdtLer"), QStringLiteral("Ler"), QString(),
                                   [this, teWdtHorim, teWdtCount] {
                                       // The read uses the selected positions. When no times come
                                       // back, the fields keep what they had.
                                       const auto times = devlink::ReadWatchdogTimes(m_ctx, m_parts.selectedPositions());
                                       if (!times)
                                           return;
                                       teWdtHorim->setText(QString::number(times->hourMeter));
                                       teWdtCount->setText(QString::number(times->counter));
                                   });
    auto *wdt = named<QGroupBox>(QStringLiteral("GroupBoxWdt"), QStringLiteral("WDT"));
    auto *wdtLayout = new QGridLayout(wdt);
    wdtLayout->addWidget(new QLabel(QStringLiteral("horimetro")), 0, 0);
    wdtLayout->addWidget(teWdtHorim, 0, 1);
    wdtLayout->addWidget(new QLabel(QStringLiteral("Contador")), 1, 0);
    wdtLayout->addWidget(teWdtCount, 1, 1);
    wdtLayout->addWidget(btWdt, 2, 0);
    wdtLayout->addWidget(btWdtLer, 2, 1);

    auto *edicao = named<QGroupBox>(QStringLiteral("GroupBoxEdicao"), QStringLiteral("Edicao"));
    auto *edicaoLayout = new QVBoxLayout(edicao);
    for (auto *b : {btAddMaq, btApagaMaq, btAlterar})
        edicaoLayout->addWidget(b);

    auto *Button17 = named<QPushButton>(QStringLiteral("Button17"), QStringLiteral("Abrir Coleta Turnos"));
    Button17->setToolTip(QStringLiteral("Programar horarios de coleta automatica\r\npor turno ou periodo."));

    // The box is tied to the "SincCentral" setting and to m_ctx.options.sincCentral, which
    // syncAfterRun reads.
    auto *ckbSincCentral = optionBox(QStringLiteral("ckbSincCentral"), QStringLiteral("Sincronizar apos cada coleta"),
                                     QStringLiteral("SincCentral"), &m_ctx.options.sincCentral);
    ckbSincCentral->setToolTip(QStringLiteral("Envia as linhas novas ao banco central (CentralDB) depois de cada "
                                              "coleta,\r\nsem esperar. Uma falha fica no log e na linha Info."));
    // Ticked with nowhere to send to: said at once, not after the next collection.
    connect(ckbSincCentral, &QCheckBox::clicked, this, [this](bool on) {
        // clicked fires only on the operator's click, and the check runs only when the option is
        // switched on.
        if (on)
            warnWithoutCentral();
    });
    m_lastSync = named<QLabel>(QStringLiteral("lbUltimaSinc"));
    m_lastSync->setWordWrap(true);
    auto *central = named<QGroupBox>(QStringLiteral("GroupBoxCentral"), QStringLiteral("Banco Central"));
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->addWidget(ckbSincCentral);
    centralLayout->addWidget(m_lastSync);
    // The forwarder is a child of the tab. On success, the label shows the forwarder's time and
    // row count. On failure, it shows the clock's current time, since no time comes with the
    // failure.
    m_forwarder = new store::CentralForwarder(m_ctx, this);
    connect(m_forwarder, &store::CentralForwarder::finished, this,
            [this](bool ok, const QDateTime &at, qint64 rows, const QString &failure) {
                if (ok)
                    m_lastSync->setText(QStringLiteral("Ultima sincronizacao: %1, %2 linhas enviadas")
                                            .arg(at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")))
                                            .arg(rows));
                else
                    m_lastSync->setText(QStringLiteral("Ultima sincronizacao: falhou em %1: %2")
                                            .arg(m_ctx.clock.now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), failure));
            });
    // Read once here, so the label has a value before any run ends.
    showLastSync();

    auto *grid = new QGridLayout(this);
    grid->addWidget(servo, 0, 0);
    grid->addWidget(edicao, 0, 1);
    grid->addWidget(reinicializar, 1, 0);
    grid->addWidget(rele, 1, 1);
    grid->addWidget(wdt, 2, 0, 1, 2);
    grid->addWidget(central, 3, 0, 1, 2);
    grid->addWidget(Button17, 4, 0);
    // The empty row 5 takes the spare height and keeps the groups at the top.
    grid->setRowStretch(5, 1);
}

AdminTab::~AdminTab() = default;

void AdminTab::showLastSync()
{
    // An invalid time, meaning no sync recorded, shows "nenhuma".
    const QDateTime at = store::lastSyncTime(store::DatabasePath);
    m_lastSync->setText(QStringLiteral("Ultima sincronizacao: ") +
                        (at.isValid() ? at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("nenhuma")));
}

void AdminTab::warnWithoutCentral()
{
    // A settings file that cannot be read was told already, by the option's own write.
    const auto config = ConfigFile::load();
    if (!config)
        return;
    const CentralSettings central = centralSettings(*config);
    // Only warns: the option stays ticked, and each run notes the missing connection again.
    if (!central.connection.ok())
        m_ctx.prompts.message(QStringLiteral("Sem banco central para sincronizar: ") + central.connection.error);
}

void AdminTab::syncAfterRun()
{
    // The settings file is read again at every run, so a changed connection takes effect without a
    // restart. Each failure is noted as unattended work rather than asked about.
    if (!m_ctx.options.sincCentral)
        return;
    const auto config = ConfigFile::load();
    if (!config) {
        devlink::NoteUnattended(m_ctx, QStringLiteral("Sincronizacao com o banco central nao iniciada: "
                                                      "dados/MX4270Konfg.txt ilegivel"));
        return;
    }
    const CentralSettings central = centralSettings(*config);
    if (!central.connection.ok()) {
        devlink::NoteUnattended(m_ctx, QStringLiteral("Sincronizacao com o banco central nao iniciada: ") +
                                           central.connection.error);
        return;
    }
    // Sends the connection and line, along with the folder path, database path, machine names and
    // the period walk the rows are taken from.
    m_forwarder->request(central.connection, central.line,
                         {m_parts.settings.caminho, store::DatabasePath, m_ctx.machines,
                          analysis::centralPeriodWalk(m_ctx)});
}

void AdminTab::showBroadcastSelected()
{
    QListWidget *list = m_parts.machineList;
    if (list->count() == 0)
        return;
    // Blocking signals keeps selection handlers from running. ClearAndSelect leaves only row 0
    // selected.
    const QSignalBlocker block(list);
    list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

// After every change of the list the selection is rebuilt from it: an entry removed, or moved up to
// another position, must not stay in the selection under its old address.
void AdminTab::btAddMaqClick()
{
    command([this] {
        if (addMachine(m_ctx, m_parts.settings, m_parts.geral)) {
            // The new item goes to the end of the list widget, matching the entry addMachine
            // appended.
            m_parts.machineList->addItem(m_ctx.machines.last());
            m_parts.selectionRoutine();
        }
    });
}

void AdminTab::btAlterarClick()
{
    command([this] {
        // renameMachine returns true only for an entry in range, so item(entry) exists.
        const int entry = m_ctx.focusedEntry;
        if (renameMachine(m_ctx, m_parts.settings, m_parts.geral)) {
            m_parts.machineList->item(entry)->setText(m_ctx.machines.at(entry));
            m_parts.selectionRoutine();
        }
    });
}

void AdminTab::btApagaMaqClick()
{
    command([this] {
        // The position is saved first, because deleteMachine sets focusedEntry to −1.
        const int entry = m_ctx.focusedEntry;
        if (deleteMachine(m_ctx, m_parts.settings, m_parts.geral)) {
            {
                // With signals blocked, no selection handler runs on the shorter list before
                // selectionRoutine rebuilds the selection.
                const QSignalBlocker block(m_parts.machineList);
                // takeItem hands the item over, and delete frees it.
                delete m_parts.machineList->takeItem(entry);
                m_parts.machineList->setCurrentRow(-1);
            }
            m_parts.selectionRoutine();
        }
    });
}

} // namespace app
