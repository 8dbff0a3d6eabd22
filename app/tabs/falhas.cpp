/*
 * Builds the "Falhas" tab: a button that polls the selected devices for faults, a button that
 * shows or hides the fault records window, two checkboxes that write straight into the shared
 * fault options, and a periodic check driven by a one-minute timer. m_check holds the callback
 * that polls, and on each tick it is handed the minutes box text. The tab itself only starts and
 * stops Timer2 and keeps the button caption and box colour in step with m_check.active().
 * setFaultsWindow has to run before btAbrirFrmFalha is clicked, because the click uses both the
 * window and its toggle.
 */
#include "app/tabs/falhas.h"

#include "app/windowtoggle.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

// m_check gets the shared fault options and a callback. The callback calls selectedPositions()
// only when it runs, so each periodic poll covers the devices selected at that moment, not those
// selected at construction.
FalhasTab::FalhasTab(FormParts &parts)
    : TabPage(parts, QStringLiteral("TabFalhas")),
      m_check(parts.ctx, parts.faults.options, [this] {
          runCommand(m_ctx, [this] { m_parts.faults.Poll(m_parts.selectedPositions()); });
      })
{
    auto *btVerificaFalha = named<QPushButton>(QStringLiteral("btVerificaFalha"), QStringLiteral("Verificar Falhas"));
    btVerificaFalha->setToolTip(QStringLiteral("Coleta Falhas geradas somente apos estouro do WDT(cao de guarda)"));
    connect(btVerificaFalha, &QPushButton::clicked, this, &FalhasTab::btVerificaFalhaClick);
    btAbrirFrmFalha = named<QPushButton>(QStringLiteral("btAbrirFrmFalha"), QStringLiteral("Abrir Falhas"));
    btAbrirFrmFalha->setToolTip(QStringLiteral("Somente abre formulario de falhas sem coletar\r\ndados."));
    connect(btAbrirFrmFalha, &QPushButton::clicked, this, &FalhasTab::btAbrirFrmFalhaClick);

    analysis::FaultOptions &options = m_parts.faults.options;
    ckbSinalPopup = named<QCheckBox>(QStringLiteral("ckbSinalPopup"), QStringLiteral("Sinalizar falha na tela"));
    // The checkboxes write into m_parts.faults.options, the object handed to m_check above. A
    // change therefore needs no new press of "Ativar".
    connect(ckbSinalPopup, &QCheckBox::toggled, this, [&options](bool on) { options.sinalPopup = on; });
    ckbSom = named<QCheckBox>(QStringLiteral("ckbSom"), QStringLiteral("Ativar som"));
    connect(ckbSom, &QCheckBox::toggled, this, [&options](bool on) { options.som = on; });

    teFalhas = named<QLineEdit>(QStringLiteral("teFalhas"));
    // Three characters allow at most 999 minutes when the box holds digits.
    teFalhas->setMaxLength(3);
    teFalhas->setToolTip(QStringLiteral(
        "Verificar Funcionamento das Maquinas.\r\n1- Selecione os servos na lista. \r\n2- Entre com o intervalo de "
        "tempo em minutos\r\n3- Selecionte o tipo de aviso, somente tela ou som.\r\n4- Clique no botao "
        "\"Ativar\"\r\nPara fazer parar o som feche a janela de aviso."));
    btFalhas = named<QPushButton>(QStringLiteral("btFalhas"), QStringLiteral("Ativar"));
    connect(btFalhas, &QPushButton::clicked, this, &FalhasTab::btFalhasClick);
    Timer2 = named<QTimer>(QStringLiteral("Timer2"), this);
    // 60000 ms gives one tick a minute. Timer2Timer reads teFalhas on every tick, so an edit made
    // while the check is active is seen at the next tick.
    Timer2->setInterval(60000);
    connect(Timer2, &QTimer::timeout, this, &FalhasTab::Timer2Timer);

    auto *intervalo = named<QGroupBox>(QStringLiteral("GroupBoxIntervalo"), QStringLiteral("Coleta por Intervalo"));
    auto *intervaloLayout = new QGridLayout(intervalo);
    intervaloLayout->addWidget(new QLabel(QStringLiteral("Miniutos")), 0, 0);
    intervaloLayout->addWidget(teFalhas, 0, 1);
    intervaloLayout->addWidget(btFalhas, 1, 0, 1, 2);

    auto *estado = named<QGroupBox>(QStringLiteral("GroupBoxEstado"), QStringLiteral("Estado dos Servos"));
    (new QVBoxLayout(estado))->addWidget(btVerificaFalha);
    auto *grid = new QGridLayout(this);
    grid->addWidget(estado, 0, 0);
    grid->addWidget(btAbrirFrmFalha, 1, 0);
    grid->addWidget(ckbSinalPopup, 2, 0);
    grid->addWidget(ckbSom, 3, 0);
    grid->addWidget(intervalo, 0, 1, 4, 1);
    grid->setRowStretch(4, 1);
}

void FalhasTab::setFaultsWindow(QWidget *window)
{
    m_faultsWindow = window;
    m_windowToggle = new WindowToggle(btAbrirFrmFalha, window, QStringLiteral("Abrir Falhas"),
                                      QStringLiteral("Fechar Falhas"));
}

void FalhasTab::btVerificaFalhaClick()
{
    // The same poll the periodic callback runs, done once now for the current selection.
    command([this] { m_parts.faults.Poll(m_parts.selectedPositions()); });
}

void FalhasTab::btAbrirFrmFalhaClick()
{
    command([this] {
        // A visible window is hidden without opening the records again. A hidden one is shown only
        // when faults.open() succeeds; otherwise E038 is reported and the caption stays as it was.
        if (m_faultsWindow->isVisible() || m_parts.faults.open())
            m_windowToggle->toggle();
        else
            m_ctx.prompts.message(QStringLiteral("Nao consigo abrir a tabela Falhas. E038"));
    });
}

void FalhasTab::btFalhasClick()
{
    // toggle switches the check using the minutes text; only a true result clears the box.
    if (m_check.toggle(teFalhas->text()))
        teFalhas->clear();
    // sinalPopup is read back after toggle, so the checkbox shows whatever value toggle left in
    // the options.
    ckbSinalPopup->setChecked(m_parts.faults.options.sinalPopup);
    QPalette palette = teFalhas->palette();
    // Timer, caption and colour follow m_check.active() rather than toggle's result: a green base
    // while active, and the palette's Light colour otherwise.
    if (m_check.active()) {
        Timer2->start(); // a full minute until the first tick
        btFalhas->setText(QStringLiteral("Desativar"));
        palette.setColor(QPalette::Base, QColor(0, 255, 0));
    } else {
        Timer2->stop();
        btFalhas->setText(QStringLiteral("Ativar"));
        palette.setColor(QPalette::Base, palette.color(QPalette::Light));
    }
    teFalhas->setPalette(palette);
}

void FalhasTab::Timer2Timer()
{
    // The text is read on each tick, not stored when the check was switched on.
    m_check.minuteTick(teFalhas->text());
}

} // namespace app
