#include "app/tform1.h"

#include "app/configfile.h"
#include "app/machinelist.h"
#include "app/presswriter.h"
#include "app/collectedtable.h"
#include "app/tfdatabase.h"
#include "store/collector.h"
#include "link/clockops.h"
#include "link/selection.h"

#include <QApplication>
#include <QCheckBox>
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
               QStringList ports, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_ctx(ctx), m_settings(settings), m_ports(std::move(ports)), m_collected(collected), m_collector(collector)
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
    PageControl1->setCurrentIndex(2);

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
    ListBox1->setFixedWidth(170);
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

void TForm1::buildConfigurar(QWidget *page)
{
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

    auto *edicao = named<QGroupBox>(QStringLiteral("GroupBoxEdicao"), QStringLiteral("Edicao"));
    auto *edicaoLayout = new QVBoxLayout(edicao);
    for (auto *b : {btAddMaq, btApagaMaq, btAlterar})
        edicaoLayout->addWidget(b);

    auto *grid = new QGridLayout(page);
    grid->addWidget(servo, 0, 0);
    grid->addWidget(edicao, 0, 1);
    grid->setRowStretch(1, 1);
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
    auto *ckbHCentesimal = optionBox(QStringLiteral("ckbHCentesimal"), QStringLiteral("1/100 h"),
                                     QStringLiteral("HorCentesimal"), &m_ctx.options.hCentesimal);
    auto *grid = new QGridLayout(page);
    grid->addWidget(ckbHCentesimal, 0, 0);
    grid->setRowStretch(1, 1);
}

void TForm1::FormCreate()
{
    const StartupView view =
        formCreate(m_ctx, m_settings, m_geral, m_ports, QCoreApplication::applicationDirPath());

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

void TForm1::ListBox1Click()
{
    QList<int> selected;
    for (int row = 0; row < ListBox1->count(); ++row)
        if (ListBox1->item(row)->isSelected())
            selected << row;
    if (!devlink::RebuildSelection(m_ctx, selected)) {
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
    if (auto *edit = findChild<QLineEdit *>(control))
        edit->setText(text);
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
    Edit1->setText(info.edit(1));
    Edit2->setText(info.edit(2));
    Edit3->setText(info.edit(3));
    QPalette palette = Edit2->palette();
    if (info.edit1Colour())
        palette.setColor(QPalette::Base, QColor::fromRgb(*info.edit1Colour()));
    Edit1->setPalette(palette);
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
