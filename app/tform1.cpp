#include "app/tform1.h"

#include "app/configfile.h"
#include "app/machinelist.h"
#include "app/presswriter.h"
#include "app/collectedtable.h"
#include "app/tfdatabase.h"
#include "analysis/hourmeters.h"
#include "link/devicecommands.h"
#include "store/collector.h"
#include "link/clockops.h"
#include "link/selection.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app {

namespace {

template <typename W, typename... Args>
W *named(const QString &objectName, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)...);
    w->setObjectName(objectName);
    return w;
}

} // namespace

TForm1::TForm1(devlink::Context &ctx, Settings &settings, store::Table &collected, store::Collector &collector,
               analysis::Maintenance &maintenance, QStringList ports, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_ctx(ctx), m_settings(settings), m_ports(std::move(ports)), m_collected(collected), m_collector(collector),
      m_maintenance(maintenance)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("SCADA-Morvane V.1.3.9 ModBus RTU sobre RS-485"));
    setFixedSize(653, 445);

    PageControl1 = named<QTabWidget>(QStringLiteral("PageControl1"));
    const char *tabs[] = {"Configurar", "Admin", "Coletar", "Parcial", "ResultData", "Manut", "Falhas", "Ler_Esc"};
    for (const char *caption : tabs) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Tab") + QLatin1String(caption));
        PageControl1->addTab(page, QLatin1String(caption));
    }
    buildConfigurar(PageControl1->widget(0));
    buildAdmin(PageControl1->widget(1));
    buildColetar(PageControl1->widget(2));
    buildParcial(PageControl1->widget(3));
    buildManut(PageControl1->widget(5));
    PageControl1->setCurrentIndex(2);
    PageControl1->setUsesScrollButtons(false);
    // Eight tabs in the fixed width: slim tabs, all of them in sight.
    PageControl1->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 4px 3px; border: 1px solid #b0b0b0; border-bottom: none;"
        " border-top-left-radius: 3px; border-top-right-radius: 3px; background: #e4e4e4; }"
        " QTabBar::tab:selected { background: #fafafa; }"));
    // The window has the plant's fixed size; the tabs hold many groups, so they are laid out tight.
    for (auto *layout : PageControl1->findChildren<QLayout *>()) {
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(4);
    }

    ListBox1 = named<QListWidget>(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TForm1::ListBox1Click);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) { m_ctx.focusedEntry = row; });
    auto *btAbout = named<QPushButton>(QStringLiteral("btAbout"), QStringLiteral("Sobre"));
    auto *Button20 = named<QPushButton>(QStringLiteral("Button20"), QStringLiteral("Sair"));
    connect(btAbout, &QPushButton::clicked, this, &TForm1::btAboutClick);
    connect(Button20, &QPushButton::clicked, this, &QWidget::close);
    auto *right = new QVBoxLayout;
    right->addWidget(btAbout);
    ListBox1->setFixedWidth(140);
    right->addWidget(ListBox1, 1);
    right->addWidget(new QLabel(QStringLiteral("Selecionar Servos (Maquinas)")));
    right->addWidget(Button20);

    Label1 = named<QLabel>(QStringLiteral("Label1"));
    Label2 = named<QLabel>(QStringLiteral("Label2"));
    Label3 = named<QLabel>(QStringLiteral("Label3"));
    Edit1 = named<QLineEdit>(QStringLiteral("Edit1"));
    Edit2 = named<QLineEdit>(QStringLiteral("Edit2"));
    Edit3 = named<QLineEdit>(QStringLiteral("Edit3"));
    Edit4 = named<QLineEdit>(QStringLiteral("Edit4"));
    Edit4->hide();
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &text) { m_ctx.info.setEdit(1, text); });
    auto *info = new QGridLayout;
    QLabel *labels[] = {Label1, Label2, Label3};
    QLineEdit *edits[] = {Edit1, Edit2, Edit3};
    for (int i = 0; i < 3; ++i) {
        info->addWidget(labels[i], i, 0);
        info->addWidget(edits[i], i, 1);
    }
    info->setColumnStretch(1, 1);
    showInfoLines();
    connect(&m_ctx.info, &devlink::InfoLines::changed, this, &TForm1::showInfoLines);
    connect(&m_ctx.panel, &devlink::Panel::textChanged, this, &TForm1::showPanelText);
    connect(&m_ctx.panel, &devlink::Panel::progressChanged, this, &TForm1::showProgress);

    auto *top = new QHBoxLayout;
    top->addWidget(PageControl1, 1);
    top->addLayout(right);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(info);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A command in the middle of an exchange keeps the window painting; closing it then would pull the
    // program out from under that command.
    if (m_ctx.guard.busy())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TForm1::command(const std::function<void()> &operation)
{
    m_ctx.guard.run([&] {
        try {
            operation();
        } catch (const std::exception &e) {
            m_ctx.prompts.message(QString::fromLocal8Bit(e.what()));
        }
    });
}

QPushButton *TForm1::commandButton(const QString &objectName, const QString &caption, const QString &toolTip,
                                   const std::function<void()> &operation)
{
    auto *button = named<QPushButton>(objectName, caption);
    button->setToolTip(toolTip);
    connect(button, &QPushButton::clicked, this, [this, operation] { command(operation); });
    return button;
}

QLineEdit *TForm1::panelEdit(const QString &objectName, const QString &initialText)
{
    auto *edit = named<QLineEdit>(objectName, initialText);
    connect(edit, &QLineEdit::textEdited, this,
            [this, objectName](const QString &text) { m_ctx.panel.setText(objectName, text); });
    m_ctx.panel.setText(objectName, initialText);
    return edit;
}

void TForm1::buildConfigurar(QWidget *page)
{
    auto *Button12 = commandButton(QStringLiteral("Button12"), QStringLiteral("Mudar Endereco"),
                                   QStringLiteral("Para alterar o endereço ModBus do servo."),
                                   [this] { devlink::ChangeDeviceAddress(m_ctx); });
    auto *Button1 = named<QPushButton>(QStringLiteral("Button1"), QStringLiteral("Atualiza Data e Hora"));
    Button1->setToolTip(QStringLiteral("Atualiza o relogio calendario do servo pela hora\r\ne data do PC ou Note."));
    connect(Button1, &QPushButton::clicked, this, [this] { command([this] { devlink::SetDeviceClock(m_ctx); }); });
    auto *Button10 = named<QPushButton>(QStringLiteral("Button10"), QStringLiteral("ler Relogio"));
    Button10->setToolTip(QStringLiteral(
        "Faz a leitura do relogio calendario do servo.\r\nUsado tambem como teste de comunicação"));
    connect(Button10, &QPushButton::clicked, this, [this] { command([this] { devlink::ReadDeviceClock(m_ctx); }); });
    auto *Button13 = named<QPushButton>(QStringLiteral("Button13"), QStringLiteral("Caminho BD"));
    Button13->setToolTip(QStringLiteral("Use somente se o banco de dados estiver em um\r\nServidor de Arquivos.\r\nPara "
                                        "informar o caminho (path) de onde se encontra\r\no banco de dados do "
                                        "SCADA-Morvane."));
    connect(Button13, &QPushButton::clicked, this, &TForm1::Button13Click);

    ComComboBox1 = named<QComboBox>(QStringLiteral("ComComboBox1"));
    ComComboBox1->setEnabled(false);
    ComComboBox1->setToolTip(QStringLiteral(
        "Informa quantas portas COM existe neste PC.\r\nUma das portas pertence ao conversor RS485 / USB."));
    ComComboBaud = named<QComboBox>(QStringLiteral("ComComboBaud"));
    ComComboBaud->addItems(SpeedPickerRates);
    ComComboBaud->setCurrentIndex(Speed9600);
    CheckBox1 = named<QCheckBox>(QStringLiteral("CheckBox1"), QStringLiteral("Horario Verao"));
    ckbServidor = named<QCheckBox>(QStringLiteral("ckbServidor"), QStringLiteral("Servidor path"));
    ckbServidor->setToolTip(QStringLiteral(
        "Marcar somente se o banco de dados do SCADA-Morvane\r\nestiver em um Servidor de Arquivos."));

    auto *paridade = named<QGroupBox>(QStringLiteral("GroupBoxParidade"), QStringLiteral("Paridade"));
    RadioButton1 = named<QRadioButton>(QStringLiteral("RadioButton1"), QStringLiteral("Sem Paridade   (8N2)"));
    RadioButton2 = named<QRadioButton>(QStringLiteral("RadioButton2"), QStringLiteral("Paridade Impar (8O1)"));
    RadioButton3 = named<QRadioButton>(QStringLiteral("RadioButton3"), QStringLiteral("Paridade Par     (8E1)"));
    RadioButton4 = named<QRadioButton>(QStringLiteral("RadioButton4"), QStringLiteral("Sem Paridade   (8N1)"));
    RadioButton1->setToolTip(QStringLiteral("(8N2) Oito bits, Sem paridade, Dois Stop Bits."));
    RadioButton2->setToolTip(QStringLiteral("Recomendado: nao use paridade"));
    RadioButton3->setToolTip(QStringLiteral("Recomendado nao usar paridade"));
    auto *paridadeLayout = new QVBoxLayout(paridade);
    for (auto *b : {RadioButton1, RadioButton4, RadioButton3, RadioButton2})
        paridadeLayout->addWidget(b);

    auto *grid = new QGridLayout(page);
    grid->addWidget(Button1, 7, 0);
    grid->addWidget(Button10, 7, 1);
    grid->addWidget(Button13, 8, 0);
    grid->addWidget(Button12, 8, 1);
    grid->addWidget(ComComboBox1, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("        BaudRate")), 1, 0);
    grid->addWidget(ComComboBaud, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("recomendado 9600")), 3, 0);
    grid->addWidget(CheckBox1, 4, 0);
    grid->addWidget(ckbServidor, 5, 0);
    grid->addWidget(paridade, 0, 1, 6, 1);
    grid->setRowStretch(6, 1);
}

void TForm1::buildAdmin(QWidget *page)
{
    auto *btAddMaq = named<QPushButton>(QStringLiteral("btAddMaq"), QStringLiteral("Nova Maquina"));
    btAddMaq->setToolTip(QStringLiteral("Para adicionar novo nome na lista ao lado"));
    connect(btAddMaq, &QPushButton::clicked, this, &TForm1::btAddMaqClick);
    auto *btApagaMaq = named<QPushButton>(QStringLiteral("btApagaMaq"), QStringLiteral("Apagar Maq"));
    btApagaMaq->setToolTip(QStringLiteral(
        "Retirar nome da lista somente se\r\no servo for retirado. Se nao for o ultimo\r\nda lista, pode ser "
        "necessario alterar endereco\r\ndos servos. Pode deixar nomes falsos na lista.\r\nNote que a lista tem o "
        "endereco dos servos\r\nsequencialmente, 1, 2, 3... etc."));
    connect(btApagaMaq, &QPushButton::clicked, this, &TForm1::btApagaMaqClick);
    auto *btAlterar = named<QPushButton>(QStringLiteral("btAlterar"), QStringLiteral("Alterar"));
    btAlterar->setToolTip(QStringLiteral("Para mudar o nome do servo selecionado."));
    connect(btAlterar, &QPushButton::clicked, this, &TForm1::btAlterarClick);

    auto *btRstDataLogger = named<QPushButton>(QStringLiteral("btRstDataLogger"), QStringLiteral("Limpa DataLogger"));
    btRstDataLogger->setToolTip(QStringLiteral(
        "Apaga os dados armazenados no datalogger.\r\nEsta ação é irreversível. Salve os dados antes."));
    connect(btRstDataLogger, &QPushButton::clicked, this,
            [this] { command([this] { m_collector.ClearCommand(true); }); });
    auto *Button4 = named<QPushButton>(QStringLiteral("Button4"), QStringLiteral("Bytes no Datalogger"));
    Button4->setToolTip(QStringLiteral("Quantidade de dados usado no datalogger."));
    connect(Button4, &QPushButton::clicked, this, [this] {
        command([this] {
            m_collector.StatusRead();
            m_ctx.panel.setProgress(0);
        });
    });
    auto *servo = named<QGroupBox>(QStringLiteral("GroupBoxServo"), QStringLiteral("Servo"));
    auto *servoLayout = new QVBoxLayout(servo);
    servoLayout->addWidget(btRstDataLogger);
    servoLayout->addWidget(Button4);

    auto *btRstHorim = commandButton(
        QStringLiteral("btRstHorim"), QStringLiteral("Resetar Horimetro"),
        QStringLiteral("Reinicializa o horimetro Parcial do endereco selecionado.\r\nPode-se selecionar o endereco "
                       "zero (para todos servos).\r\nNao altera o Totalizador nem a tabela do banco de dados."),
        [this] { analysis::ResetHourMeters(m_ctx, m_maintenance, m_geral); });
    auto *reinicializar = named<QGroupBox>(QStringLiteral("GroupBoxReinicializar"), QStringLiteral("Reinicializar"));
    (new QVBoxLayout(reinicializar))->addWidget(btRstHorim);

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

    auto *teWdtHorim = panelEdit(QStringLiteral("teWdtHorim"), QStringLiteral("0"));
    teWdtHorim->setToolTip(
        QStringLiteral("Tempo em segundos que indicara falha na\r\noperacao do horimetro (max. 65535 s)"));
    auto *teWdtCount = panelEdit(QStringLiteral("teWdtCount"), QStringLiteral("0"));
    teWdtCount->setToolTip(
        QStringLiteral("Tempo em segundos que indica falha no\r\nContador de Eventos (max. 65535 s)"));
    auto *btWdt = commandButton(QStringLiteral("btWdt"), QStringLiteral("Enviar"),
                                QStringLiteral("Maior tempo em segundos para ser considerado\r\ncomo falha no sinal do "
                                               "horimetro e do contador.\r\nDeixar em zero desabilita o WDT(cao de "
                                               "guarda)."),
                                [this] { devlink::SendWatchdogTimes(m_ctx); });
    auto *btWdtLer = commandButton(QStringLiteral("btWdtLer"), QStringLiteral("Ler"), QString(),
                                   [this] { devlink::ReadWatchdogTimes(m_ctx, selectedPositions()); });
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

    auto *grid = new QGridLayout(page);
    grid->addWidget(servo, 0, 0);
    grid->addWidget(edicao, 0, 1);
    grid->addWidget(reinicializar, 1, 0);
    grid->addWidget(rele, 1, 1);
    grid->addWidget(wdt, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
}

QCheckBox *TForm1::optionBox(const QString &objectName, const QString &caption, const QString &key, bool *option)
{
    auto *box = named<QCheckBox>(objectName, caption);
    new PressWriter(m_ctx.prompts, key, box);
    connect(box, &QCheckBox::toggled, this, [option](bool on) { *option = on; });
    return box;
}

void TForm1::buildColetar(QWidget *page)
{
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

    auto *btColetarDados = named<QPushButton>(QStringLiteral("btColetarDados"), QStringLiteral("Coletar Dados"));
    btColetarDados->setToolTip(QStringLiteral("Baixar os dados do datalogger para o PC."));
    btColetarDados->setDefault(true);
    connect(btColetarDados, &QPushButton::clicked, this,
            [this] { command([this] { m_collector.CollectionRun(); }); });
    ProgressBar1 = named<QProgressBar>(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    Button7 = named<QPushButton>(QStringLiteral("Button7"), QStringLiteral("Bd Tabela (abrir) "));
    Button7->setToolTip(QStringLiteral("Abrir a tabela do banco de dados com os eventos."));
    Button7->setShortcut(Qt::Key_Escape);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);

    auto *grid = new QGridLayout(page);
    grid->addWidget(btColetarDados, 0, 0);
    grid->addWidget(ProgressBar1, 1, 0);
    grid->addWidget(Button7, 2, 0);
    grid->addWidget(dados, 0, 1);
    grid->addWidget(individual, 1, 1);
    grid->addWidget(programada, 2, 1);
    grid->setRowStretch(3, 1);
}

void TForm1::buildParcial(QWidget *page)
{
    auto *Edit5 = panelEdit(QStringLiteral("Edit5"), QStringLiteral("Pecas"));
    auto *Button16 = commandButton(QStringLiteral("Button16"), QStringLiteral("Alterar Pcs"),
                                   QStringLiteral("Use para zerar ou alterar."),
                                   [this] { devlink::PresetPiecesCounter(m_ctx); });
    auto *btAtualizaPecas = commandButton(QStringLiteral("btAtualizaPecas"), QStringLiteral("Atualizar"), QString(),
                                          [this] { devlink::UpdatePiecesCount(m_ctx); });
    auto *pecas = named<QGroupBox>(QStringLiteral("GroupBoxPecas"), QStringLiteral("Contador Pecas"));
    auto *pecasLayout = new QGridLayout(pecas);
    pecasLayout->addWidget(Edit5, 0, 0, 1, 2);
    pecasLayout->addWidget(btAtualizaPecas, 1, 0);
    pecasLayout->addWidget(Button16, 1, 1);

    auto *btLeHorim = commandButton(QStringLiteral("btLeHorim"), QStringLiteral("Horimetro"),
                                    QStringLiteral("Apresenta os tempos trabalhados\r\ndesde a data e hora da partida."),
                                    [this] { analysis::ShowHourMeters(m_ctx, m_maintenance, m_geral); });
    auto *times = new QGridLayout;
    const char *boxes[][3] = {{"teTempoTrab", "Label10", "H:M:S trabalho"},
                              {"teTempoParado", "Label11", "H:M:S Parado"},
                              {"teTempoEnergizado", "Label12", "H:M:S Energizado"}};
    for (int i = 0; i < 3; ++i) {
        times->addWidget(named<QLabel>(QLatin1String(boxes[i][1]), QLatin1String(boxes[i][2])), i, 0);
        auto *box = panelEdit(QLatin1String(boxes[i][0]), QStringLiteral("00:00:00"));
        box->setReadOnly(true);
        times->addWidget(box, i, 1);
    }
    auto *teData = panelEdit(QStringLiteral("teData"), QStringLiteral("data"));
    teData->setReadOnly(true);
    teData->setToolTip(QStringLiteral("Data e Hora que foi reinicializado \r\ninformada pelo computador pessoal."));
    times->addWidget(new QLabel(QStringLiteral("partida")), 3, 0);
    times->addWidget(teData, 3, 1);

    auto *onOff = named<QGroupBox>(QStringLiteral("GroupBoxOnOff"), QStringLiteral("Horimetro on/off"));
    auto *onOffLayout = new QGridLayout(onOff);
    onOffLayout->addWidget(named<QLabel>(QStringLiteral("Label13"), QStringLiteral("Hon")), 0, 0);
    onOffLayout->addWidget(panelEdit(QStringLiteral("Edit9"), QString()), 1, 0);
    onOffLayout->addWidget(named<QLabel>(QStringLiteral("Label14"), QStringLiteral("Energizado")), 0, 1);
    onOffLayout->addWidget(panelEdit(QStringLiteral("Edit10"), QString()), 1, 1);

    auto *ckbHCentesimal = optionBox(QStringLiteral("ckbHCentesimal"), QStringLiteral("1/100 h"),
                                     QStringLiteral("HorCentesimal"), &m_ctx.options.hCentesimal);
    auto *grid = new QGridLayout(page);
    grid->addWidget(pecas, 0, 0);
    grid->addWidget(onOff, 0, 1);
    grid->addLayout(times, 1, 0);
    grid->addWidget(btLeHorim, 1, 1, Qt::AlignTop);
    grid->addWidget(ckbHCentesimal, 2, 1);
    grid->setRowStretch(3, 1);
}

void TForm1::buildManut(QWidget *page)
{
    auto *totalizacao = named<QGroupBox>(QStringLiteral("GroupBoxTotalizacao"), QStringLiteral("Totalizacao"));
    auto *layout = new QGridLayout(totalizacao);
    const char *boxes[][2] = {{"edTotOn", "Trabalhado"}, {"edTotOff", "Parado"}, {"edTotLin", "Energizado"}};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(QLatin1String(boxes[i][1])), i, 0);
        auto *box = panelEdit(QLatin1String(boxes[i][0]), QString());
        box->setReadOnly(true);
        layout->addWidget(box, i, 1);
    }
    layout->addWidget(new QLabel(QStringLiteral("1/1000 horas")), 3, 1);
    auto *grid = new QGridLayout(page);
    grid->addWidget(totalizacao, 0, 0);
    grid->setRowStretch(1, 1);
}

void TForm1::FormCreate(const QString &executableDir)
{
    const StartupView view = formCreate(m_ctx, m_settings, m_geral, m_ports, executableDir);

    ListBox1->clear();
    ListBox1->addItems(m_ctx.machines);

    const auto &o = m_ctx.options;
    const std::pair<const char *, bool> boxes[] = {
        {"ckbAtualizaContador", o.atualizaContador}, {"ckbHorimetros", o.horimetros},
        {"ckbColetaIndividual", o.coletaIndividual}, {"ckbMensagem", o.mensagem}, {"ckbHCentesimal", o.hCentesimal}};
    for (const auto &[name, checked] : boxes)
        findChild<QCheckBox *>(QLatin1String(name))->setChecked(checked);

    ComComboBaud->setCurrentIndex(view.speedPickerIndex);
    CheckBox1->setChecked(view.daylightSaving);
    if (view.framing) {
        QRadioButton *buttons[] = {RadioButton1, RadioButton4, RadioButton3, RadioButton2};
        buttons[int(*view.framing) >> 4]->setChecked(true);
    }
    ComComboBox1->setEnabled(view.portPickerEnabled);
    ComComboBox1->addItems(view.ports);
    ComComboBox1->setCurrentIndex(view.portPickerIndex);
}

QList<int> TForm1::selectedPositions() const
{
    QList<int> selected;
    for (int row = 0; row < ListBox1->count(); ++row)
        if (ListBox1->item(row)->isSelected())
            selected << row;
    return selected;
}

void TForm1::ListBox1Click()
{
    if (!devlink::RebuildSelection(m_ctx, selectedPositions())) {
        const QSignalBlocker block(ListBox1);
        ListBox1->clearSelection();
    }
}

void TForm1::btAddMaqClick()
{
    command([this] {
        if (addMachine(m_ctx, m_settings, m_geral))
            ListBox1->addItem(m_ctx.machines.last());
    });
}

void TForm1::btAlterarClick()
{
    command([this] {
        const int entry = m_ctx.focusedEntry;
        if (renameMachine(m_ctx, m_settings, m_geral))
            ListBox1->item(entry)->setText(m_ctx.machines.at(entry));
    });
}

void TForm1::btApagaMaqClick()
{
    command([this] {
        const int entry = m_ctx.focusedEntry;
        if (deleteMachine(m_ctx, m_settings, m_geral)) {
            const QSignalBlocker block(ListBox1);
            delete ListBox1->takeItem(entry);
            ListBox1->setCurrentRow(-1);
        }
    });
}

void TForm1::showPanelText(const QString &control, const QString &text)
{
    if (auto *edit = findChild<QLineEdit *>(control)) {
        if (edit->text() != text) // the operator's own typing comes back unchanged
            edit->setText(text);
    }
    else if (auto *label = findChild<QLabel *>(control))
        label->setText(text);
}

void TForm1::Button7Click()
{
    if (m_dataBase->isVisible()) {
        m_dataBase->hide();
        Button7->setText(QStringLiteral("Bd Tabela (abrir)"));
    } else {
        m_dataBase->show();
        Button7->setText(QStringLiteral("Bd Tabela (fechar)"));
    }
}

void TForm1::Button13Click()
{
    command([this] {
        if (const auto path = changeDatabasePath(m_ctx, m_settings, m_collected))
            m_dataBase->showPath(*path);
    });
}

void TForm1::showProgress()
{
    const devlink::Panel &panel = m_ctx.panel;
    ProgressBar1->setMaximum(panel.progressMaximum());
    ProgressBar1->setValue(std::min(panel.progress(), panel.progressMaximum()));
    QPalette palette = ProgressBar1->style()->standardPalette();
    if (panel.progressColour())
        palette.setColor(QPalette::Highlight, QColor::fromRgb(*panel.progressColour()));
    ProgressBar1->setPalette(palette);
}

void TForm1::showInfoLines()
{
    const devlink::InfoLines &info = m_ctx.info;
    Label1->setText(info.label(1));
    Label2->setText(info.label(2));
    Label3->setText(info.label(3));
    QLineEdit *edits[] = {Edit1, Edit2, Edit3};
    for (int line = 1; line <= 3; ++line)
        if (edits[line - 1]->text() != info.edit(line)) // the operator's own typing comes back unchanged
            edits[line - 1]->setText(info.edit(line));
    QPalette palette = Edit2->palette();
    if (info.edit1Colour())
        palette.setColor(QPalette::Base, QColor::fromRgb(*info.edit1Colour()));
    Edit1->setPalette(palette);
    // The address being changed is highlighted in Edit1 for the operator to check.
    if (info.edit1Colour() == devlink::InfoLines::Yellow)
        Edit1->setFocus();
}

void TForm1::btAboutClick()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Morvane MX-4275ModBus RTU RS-485"),
                    QStringLiteral("Versão 1.3.9\r\nHorimetro + Contador Pulsos + DataLogger\r\n"
                                   "SCADA-Morvane\rsuporte: manual do operador em README.md"),
                    QMessageBox::Ok, this);
    box.exec();
}

} // namespace app
