#include "app/tabs/configurar.h"

#include "app/collectedtable.h"
#include "link/clockops.h"
#include "link/devicecommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace app {

ConfigurarTab::ConfigurarTab(FormParts &parts) : TabPage(parts, QStringLiteral("TabConfigurar"))
{
    auto *Button12 = commandButton(QStringLiteral("Button12"), QStringLiteral("Mudar Endereco"),
                                   QStringLiteral("Para alterar o endereço ModBus do servo."),
                                   [this] { devlink::ChangeDeviceAddress(m_ctx); });
    auto *Button1 = commandButton(QStringLiteral("Button1"), QStringLiteral("Atualiza Data e Hora"),
                                  QStringLiteral("Atualiza o relogio calendario do servo pela hora\r\ne data do PC ou "
                                                 "Note."),
                                  [this] { devlink::SetDeviceClock(m_ctx); });
    auto *Button10 = commandButton(QStringLiteral("Button10"), QStringLiteral("ler Relogio"),
                                   QStringLiteral("Faz a leitura do relogio calendario do servo.\r\nUsado tambem como "
                                                  "teste de comunicação"),
                                   [this] { devlink::ReadDeviceClock(m_ctx); });
    auto *Button13 = named<QPushButton>(QStringLiteral("Button13"), QStringLiteral("Caminho BD"));
    Button13->setToolTip(QStringLiteral("Use somente se o banco de dados estiver em um\r\nServidor de Arquivos.\r\nPara "
                                        "informar o caminho (path) de onde se encontra\r\no banco de dados do "
                                        "SCADA-Morvane."));
    connect(Button13, &QPushButton::clicked, this, &ConfigurarTab::Button13Click);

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

    auto *grid = new QGridLayout(this);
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

void ConfigurarTab::restore(const StartupView &view)
{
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

void ConfigurarTab::Button13Click()
{
    command([this] {
        if (const auto path = changeDatabasePath(m_ctx, m_parts.settings, m_parts.collected))
            emit databasePathChanged(*path);
    });
}

} // namespace app
