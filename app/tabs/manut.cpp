/*
 * Builds the maintenance tab: three read-only totals boxes and three command buttons, each handing
 * its work to an analysis function with m_ctx and m_parts.maintenance. The boxes follow the
 * maintenance object's totalsUpdated signal whatever command caused it, and BtManutClick and
 * btAtualizaManClick also overwrite them with fixed texts. setWindows hands over the maintenance
 * and signal windows; until it runs, BtManutClick does nothing and the report opens no window.
 */
#include "app/tabs/manut.h"

#include "analysis/maintenanceitems.h"
#include "app/tfrmmanut.h"
#include "app/tfrmsinal.h"
#include "app/windowtoggle.h"
#include "link/localtext.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

namespace {

// edTotOn, edTotOff and edTotLin show these texts.
void showTotals(const QWidget *tab, const QStringList &texts)
{
    // These names must match the ones the constructor gives. texts must hold at least three
    // entries.
    const char *boxes[] = {"edTotOn", "edTotOff", "edTotLin"};
    for (int i = 0; i < 3; ++i)
        tab->findChild<QLineEdit *>(QLatin1String(boxes[i]))->setText(texts[i]);
}

} // namespace

ManutTab::ManutTab(FormParts &parts) : TabPage(parts, QStringLiteral("TabManut"))
{
    auto *totalizacao = named<QGroupBox>(QStringLiteral("GroupBoxTotalizacao"), QStringLiteral("Totalizacao"));
    auto *layout = new QGridLayout(totalizacao);
    // The row order is also the order of the totals: totals[0] is on time, [1] off time and [2]
    // energized time.
    const char *boxes[][2] = {{"edTotOn", "Trabalhado"}, {"edTotOff", "Parado"}, {"edTotLin", "Energizado"}};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(QLatin1String(boxes[i][1])), i, 0);
        auto *box = named<QLineEdit>(QLatin1String(boxes[i][0]));
        box->setReadOnly(true);
        layout->addWidget(box, i, 1);
    }
    // After every maintenance update, whichever command ran it.
    connect(&m_parts.maintenance, &analysis::Maintenance::totalsUpdated, this,
            [this](const analysis::TotalsUpdate &update) {
                using Outcome = analysis::TotalsUpdate::Outcome;
                // Any other outcome leaves the boxes as they were.
                if (update.outcome == Outcome::ReadFailed)
                    showTotals(this, {QStringLiteral("falha rx"), QStringLiteral("falha rx"), QStringLiteral("falha rx")});
                else if (update.outcome == Outcome::Updated)
                    showTotals(this, {devlink::numberText(update.totals[0]), devlink::numberText(update.totals[1]),
                                      devlink::numberText(update.totals[2])});
            });
    // The unit label sits under the three boxes, in row 3.
    layout->addWidget(new QLabel(QStringLiteral("1/1000 horas")), 3, 1);

    auto *manutencao = named<QGroupBox>(QStringLiteral("GroupBoxManutencao"), QStringLiteral("Manutencao"));
    auto *buttons = new QVBoxLayout(manutencao);
    buttons->addWidget(commandButton(QStringLiteral("btAtualizaMan"), QStringLiteral("Relatorio Todos"), QString(),
                                     [this] { btAtualizaManClick(); }));
    BtManut = commandButton(QStringLiteral("BtManut"), QStringLiteral("Adm.Manutencao"),
                            QStringLiteral("Adicionar servos. Reinicializar periodo.\r\nEditar nomes de "
                                           "manutencao.\r\nAbre somente se o servo estiver ativo."),
                            [this] { BtManutClick(); });
    buttons->addWidget(BtManut);
    buttons->addWidget(commandButton(QStringLiteral("btAddManu"), QStringLiteral("Adicionar Servo"), QString(),
                                     [this] { btAddManuClick(); }));

    auto *grid = new QGridLayout(this);
    grid->addWidget(totalizacao, 0, 0);
    grid->addWidget(manutencao, 0, 1, Qt::AlignTop);
    grid->setRowStretch(1, 1);
}

void ManutTab::setWindows(TFrmManut *manut, TfrmSinal *sinal)
{
    m_manut = manut;
    m_sinal = sinal;
    // Only the caption after the window's own close button: opening takes the checks of BtManutClick.
    new WindowToggle(BtManut, manut, QStringLiteral("Manut(abrir)"), QStringLiteral("Manut(fechar)"));
}

void ManutTab::btAddManuClick()
{
    analysis::EnrolSelected(m_ctx, m_parts.maintenance);
}

void ManutTab::BtManutClick()
{
    // With no window handed over yet, the click does nothing.
    if (!m_manut)
        return;
    // An open window is closed without any device checks.
    if (m_manut->isVisible()) {
        m_manut->hide();
        BtManut->setText(QStringLiteral("Manut(abrir)"));
        return;
    }
    const analysis::DeviceMaintenance device = analysis::PrepareDeviceMaintenance(m_ctx, m_parts.maintenance);
    // NotRead puts "00:00:00" in the boxes. Any outcome other than Ready leaves the window closed.
    if (device.outcome == analysis::DeviceMaintenance::NotRead)
        showTotals(this, {QStringLiteral("00:00:00"), QStringLiteral("00:00:00"), QStringLiteral("00:00:00")});
    if (device.outcome != analysis::DeviceMaintenance::Ready)
        return;
    m_manut->showDevice(device.address);
    m_manut->show();
    m_manut->raise();
    BtManut->setText(QStringLiteral("Manut(fechar)"));
}

void ManutTab::btAtualizaManClick()
{
    // A false result changes nothing. Otherwise column headings replace the numbers in the boxes,
    // and the signal window, if one was given, is reloaded and brought to the front.
    if (!analysis::ReportAll(m_ctx, m_parts.maintenance))
        return;
    showTotals(this, {QStringLiteral("Total On"), QStringLiteral("Total Off"), QStringLiteral("Total Linha")});
    if (!m_sinal)
        return;
    m_sinal->reload();
    m_sinal->show();
    m_sinal->raise();
}

} // namespace app
