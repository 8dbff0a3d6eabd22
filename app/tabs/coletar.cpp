/*
 * Builds the collection tab, with four option boxes tied to fields of m_ctx.options, a button that
 * starts the shared collector's run, a progress bar, and buttons for the database table and the
 * log. The bar has no state of its own to keep in sync: each changed signal of the context's
 * Progress makes showProgress redraw the maximum, the value and the colour from scratch. The log
 * button keeps a private open/closed flag that decides whether the next press opens or closes the
 * shared log viewer.
 */
#include "app/tabs/coletar.h"

#include "app/logviewer.h"
#include "store/collector.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace app {

ColetarTab::ColetarTab(FormParts &parts) : TabPage(parts, QStringLiteral("TabColetar"))
{
    // o aliases the context's options; each optionBox call below pairs a check box with a key
    // string and the field of o it stands for.
    auto &o = m_ctx.options;
    auto *ckbHorimetros = optionBox(QStringLiteral("ckbHorimetros"), QStringLiteral("Leitura Horimetros "),
                                    QStringLiteral("LeHorimetros"), &o.horimetros);
    ckbHorimetros->setToolTip(
        QStringLiteral("Se marcado, adiciona a leitura dos horímetros \r\nna tabela do Banco de Dados."));
    auto *ckbAtualizaContador = optionBox(QStringLiteral("ckbAtualizaContador"), QStringLiteral("Autaliza Contador"),
                                          QStringLiteral("ContadorColeta"), &o.atualizaContador);
    ckbAtualizaContador->setToolTip(QStringLiteral("Atualiza Contador de Peças.\r\nCaixa Marcada:  A cada coleta.\r\n"
                                                   "Caixa Desmarcada: A cada evento do horimetro on/off."));
    auto *ckbColetaIndividual = optionBox(QStringLiteral("ckbColetaIndividual"), QStringLiteral("Coletar um a um"),
                                          QStringLiteral("ColetarIndividual"), &o.coletaIndividual);
    ckbColetaIndividual->setToolTip(
        QStringLiteral("Salva os dados baixados em um arquivo .csv\r\nno diretorio backup. Marcar somente quando\r\n "
                       "baixar dados dos servos individualmente (Nao em rede)."));
    auto *ckbMensagem = optionBox(QStringLiteral("ckbMensagem"), QStringLiteral("Com Mensagens"),
                                  QStringLiteral("NoSalvaFile"), &o.mensagem);
    ckbMensagem->setToolTip(QStringLiteral("Desmarque se usar coleta por período.\r\nNão salva dados em arquivo ao "
                                           "coletar.\r\nSalve os dados em arquivo antes de apagar a tabela."));

    auto *dados = new QGroupBox(QStringLiteral("Dados Tabela"));
    auto *dadosLayout = new QVBoxLayout(dados);
    dadosLayout->addWidget(ckbHorimetros);
    dadosLayout->addWidget(ckbAtualizaContador);
    auto *individual = new QGroupBox(QStringLiteral("Coleta Individual"));
    (new QVBoxLayout(individual))->addWidget(ckbColetaIndividual);
    auto *programada = new QGroupBox(QStringLiteral("Coleta Programada"));
    (new QVBoxLayout(programada))->addWidget(ckbMensagem);

    // The click starts the shared collector's CollectionRun directly, with no confirmation or
    // state held on this tab.
    auto *btColetarDados = commandButton(QStringLiteral("btColetarDados"), QStringLiteral("Coletar Dados"),
                                         QStringLiteral("Baixar os dados do datalogger para o PC."),
                                         [this] { m_parts.collector.CollectionRun(); });
    btColetarDados->setDefault(true);
    ProgressBar1 = named<QProgressBar>(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // Any change to the context's Progress redraws the whole bar, so a run shows progress without
    // the tab polling.
    connect(&m_ctx.progress, &devlink::Progress::changed, this, &ColetarTab::showProgress);
    // Shown and hidden by the main window, which owns the other windows.
    auto *Button7 = named<QPushButton>(QStringLiteral("Button7"), QStringLiteral("Bd Tabela (abrir) "));
    Button7->setToolTip(QStringLiteral("Abrir a tabela do banco de dados com os eventos."));
    auto *Button5 = named<QPushButton>(QStringLiteral("Button5"), QStringLiteral("Abrir Log"));
    Button5->setToolTip(QStringLiteral("Arquivo onde informa possíveis erros."));
    // The button is captured so the handler can rewrite its caption on each press.
    connect(Button5, &QPushButton::clicked, this, [this, Button5] { Button5Click(Button5); });

    auto *grid = new QGridLayout(this);
    grid->addWidget(btColetarDados, 0, 0);
    grid->addWidget(ProgressBar1, 1, 0);
    grid->addWidget(Button7, 2, 0);
    grid->addWidget(Button5, 3, 0);
    grid->addWidget(dados, 0, 1);
    grid->addWidget(individual, 1, 1);
    grid->addWidget(programada, 2, 1);
    // Row 4 is empty and takes the spare height, keeping the buttons and groups packed at the top.
    grid->setRowStretch(4, 1);
}

void ColetarTab::Button5Click(QPushButton *Button5)
{
    // The caption follows the button's own presses only: a viewer closed by hand is found gone later.
    if (m_logShown) {
        m_parts.logViewer->close();
        Button5->setText(QStringLiteral("Abrir Log"));
    } else {
        m_parts.logViewer->open();
        Button5->setText(QStringLiteral("Fechar Log"));
    }
    // The flag is flipped after acting, so presses alternate strictly between close and open.
    m_logShown = !m_logShown;
}

void ColetarTab::showProgress()
{
    const devlink::Progress &progress = m_ctx.progress;
    ProgressBar1->setMaximum(progress.maximum());
    // QProgressBar ignores a value outside its range, so a count past the maximum, say 12 of 10,
    // is clamped to 10 and shows a full bar instead of keeping the old value.
    ProgressBar1->setValue(std::min(progress.value(), progress.maximum()));
    // Starting from the style's standard palette each time drops a colour set by an earlier call,
    // so a progress with no colour goes back to the default highlight.
    QPalette palette = ProgressBar1->style()->standardPalette();
    if (progress.colour())
        palette.setColor(QPalette::Highlight, QColor::fromRgb(*progress.colour()));
    ProgressBar1->setPalette(palette);
}

} // namespace app
