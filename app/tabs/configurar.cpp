/*
 * Builds the configuration tab: the serial port picker, baud rate, daylight saving, the framing
 * choice, the remote reset group, and buttons for the device address, clock, database path, line
 * health and network ports. Each action runs inside command(...), and the devlink functions do the
 * work on m_ctx, m_parts.settings and m_lineStore. The line-setting buttons never change their own
 * state: eventFilter takes mouse presses and hands them to lineSettingPressed, and
 * showLineSettings then redraws the baud rate, daylight saving and framing controls from what is
 * stored. The port list is rebuilt by refillPortPicker from the serial ports plus m_offeredPorts,
 * and a port is chosen only on the operator's pick or by the code that adds one.
 */
#include "app/tabs/configurar.h"

#include "app/tfrmsaude.h"
#include "settings/collectedtable.h"
#include "settings/configfile.h"
#include "link/clockops.h"
#include "link/devicecommands.h"
#include "link/remotereset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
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

    auto *Button14 = named<QPushButton>(QStringLiteral("Button14"), QStringLiteral("Selecionar Porta"));
    Button14->setToolTip(QStringLiteral("Atualiza para mostrar as portas COM disponiveis."));
    connect(Button14, &QPushButton::clicked, this, &ConfigurarTab::Button14Click);
    auto *btSaudeLinha = named<QPushButton>(QStringLiteral("btSaudeLinha"), QStringLiteral("Saude da Linha"));
    btSaudeLinha->setToolTip(QStringLiteral("Pedidos, respostas e erros de cada servo desde o inicio do programa."));
    connect(btSaudeLinha, &QPushButton::clicked, this, [this] {
        // The health window is created on the first press, parented to the tab, and only shown and
        // raised on every later press.
        if (!m_saude)
            m_saude = new TfrmSaude(m_ctx, this);
        m_saude->show();
        m_saude->raise();
    });
    auto *btPortaRede = named<QPushButton>(QStringLiteral("btPortaRede"), QStringLiteral("Adicionar porta de rede..."));
    btPortaRede->setToolTip(QStringLiteral("Um servidor serial na rede (RS485 / Ethernet, modo servidor TCP\r\n"
                                           "transparente) como porta: host e porta TCP."));
    connect(btPortaRede, &QPushButton::clicked, this, &ConfigurarTab::btPortaRedeClick);
    ComComboBox1 = named<QComboBox>(QStringLiteral("ComComboBox1"));
    // Stays disabled until restore or a refill of the list enables it.
    ComComboBox1->setEnabled(false);
    ComComboBox1->setToolTip(QStringLiteral(
        "Informa quantas portas COM existe neste PC.\r\nUma das portas pertence ao conversor RS485 / USB."));
    ComComboBaud = named<QComboBox>(QStringLiteral("ComComboBaud"));
    ComComboBaud->addItems(SpeedPickerRates);
    // Preselects the rate the label below recommends; restore overrides it with the stored entry.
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
    // Layout order N2, N1, E1, O1 is the same order as the arrays in restore and showLineSettings,
    // which index the buttons by framing value.
    for (auto *b : {RadioButton1, RadioButton4, RadioButton3, RadioButton2})
        paridadeLayout->addWidget(b);
    // Only the operator's choice changes the line, never a refill or the restore at start-up.
    connect(ComComboBox1, &QComboBox::activated, this, &ConfigurarTab::ComComboBox1Change);
    connect(ComComboBaud, &QComboBox::activated, this, &ConfigurarTab::ComComboBaudChange);
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{RadioButton1, RadioButton4, RadioButton3,
                                                                        RadioButton2, CheckBox1}) {
        // All five controls share the one filter, so eventFilter may treat its watched object as a
        // button widget.
        b->installEventFilter(this);
        // A press is taken by the filter, so a click comes only from the keyboard.
        connect(b, &QAbstractButton::clicked, this, [this, b] { lineSettingPressed(b); });
    }

    // The port picker grows with the longest port path, so it has a row of its own.
    ComComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *grid = new QGridLayout(this);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(ComComboBox1, 1);
    portRow->addWidget(Button14);
    grid->addLayout(portRow, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("        BaudRate")), 1, 0);
    grid->addWidget(ComComboBaud, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("recomendado 9600")), 3, 0);
    grid->addWidget(CheckBox1, 4, 0);
    grid->addWidget(ckbServidor, 5, 0);
    // The parity group and the reset group each span rows 1 to 6, in columns 1 and 2.
    grid->addWidget(paridade, 1, 1, 6, 1);
    grid->addWidget(buildResetRemoto(), 1, 2, 6, 1);
    grid->addWidget(Button1, 7, 0);
    grid->addWidget(Button10, 7, 1);
    grid->addWidget(Button13, 8, 0);
    grid->addWidget(Button12, 8, 1);
    grid->addWidget(btSaudeLinha, 9, 0);
    grid->addWidget(btPortaRede, 9, 1);
    grid->setRowStretch(6, 1);
    // Spare width goes to the empty column 3, keeping the controls at their natural size on the
    // left.
    grid->setColumnStretch(3, 1);
}

// setCurrentIndex and setChecked here do not emit activated or clicked, so restoring at start-up
// sends no command to the line.
void ConfigurarTab::restore(const StartupView &view)
{
    ComComboBaud->setCurrentIndex(view.speedPickerIndex);
    CheckBox1->setChecked(view.daylightSaving);
    if (view.framing) {
        QRadioButton *buttons[] = {RadioButton1, RadioButton4, RadioButton3, RadioButton2};
        // The framing value shifted down by 4 picks the button: a value of 0x10 gives 1 and checks
        // RadioButton4, as in showLineSettings.
        buttons[int(*view.framing) >> 4]->setChecked(true);
    }
    ComComboBox1->setEnabled(view.portPickerEnabled);
    // Items are appended without a clear, so this expects an empty picker, as after construction.
    ComComboBox1->addItems(view.ports);
    ComComboBox1->setCurrentIndex(view.portPickerIndex);
}

// Clearing drops the current selection, so every caller sets the index itself; the returned list
// is the picker's text in order, which devlink receives along with an index into it.
QStringList ConfigurarTab::refillPortPicker()
{
    ComComboBox1->setEnabled(true);
    ComComboBox1->clear();
    ComComboBox1->addItems(serialPortNames(m_offeredPorts));
    QStringList ports;
    for (int i = 0; i < ComComboBox1->count(); ++i)
        ports << ComComboBox1->itemText(i);
    return ports;
}

void ConfigurarTab::Button14Click()
{
    command([this] {
        const QStringList ports = refillPortPicker();
        const auto index = devlink::RefreshPortList(m_ctx, m_parts.settings, m_lineStore, ports);
        // Without an index from RefreshPortList the current port name is looked up; a name missing
        // from the list gives -1, which leaves the picker with nothing selected.
        ComComboBox1->setCurrentIndex(index.value_or(int(ports.indexOf(m_ctx.portName))));
    });
}

void ConfigurarTab::btPortaRedeClick()
{
    command([this] {
        // A refused text is told by name and offered again to be mended, until it is good or cancelled.
        std::optional<QString> name;
        QString typed;
        // Cancelling the prompt leaves the loop with nothing stored; otherwise the trimmed text is
        // offered again as the default after each refusal.
        while (!name) {
            const auto answer = m_ctx.prompts.query(QStringLiteral("Adicionar porta de rede..."),
                                                    QStringLiteral("Servidor serial na rede (host:porta ou tcp://host:porta)"),
                                                    typed);
            if (!answer)
                return;
            typed = answer->trimmed();
            QString fault;
            name = networkPortName(typed, &fault);
            if (!name)
                m_ctx.prompts.message(fault);
        }
        // Stored next to PSerial, so the port list of the next start holds it too.
        QStringList stored = networkPorts();
        if (!stored.contains(*name)) {
            // The full list goes back as one comma-joined value; if the write fails the error is
            // shown and the port is neither offered nor chosen.
            if (!saveConfigValue(QStringLiteral("PortasRede"), (stored << *name).join(QLatin1Char(',')))) {
                showConfigWriteError(m_ctx.prompts);
                return;
            }
        }
        // Kept once only, so a second add of the same name does not list it twice through this
        // member.
        if (!m_offeredPorts.contains(*name))
            m_offeredPorts << *name;
        const QStringList ports = refillPortPicker();
        ComComboBox1->setCurrentIndex(int(ports.indexOf(*name)));
        // setCurrentIndex does not emit activated, so the new port is chosen here explicitly with
        // the same list and index the picker shows.
        devlink::ChoosePort(m_ctx, m_parts.settings, m_lineStore, ports, int(ports.indexOf(*name)));
    });
}

void ConfigurarTab::ComComboBox1Change(int index)
{
    // The list is read back from the picker so the index the operator picked refers to the same
    // entries devlink receives.
    command([this, index] {
        QStringList ports;
        for (int i = 0; i < ComComboBox1->count(); ++i)
            ports << ComComboBox1->itemText(i);
        devlink::ChoosePort(m_ctx, m_parts.settings, m_lineStore, ports, index);
    });
}

void ConfigurarTab::ComComboBaudChange(int entry)
{
    command([this, entry] { devlink::ChangeSpeed(m_ctx, m_parts.settings, m_lineStore, entry); });
    // Redrawn after the command whatever it did, so a refused or failed change puts the old entry
    // back on screen.
    showLineSettings();
}

// Installed only on the five line-setting buttons; every press is swallowed, and only a left press
// runs the change.
bool ConfigurarTab::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The filter stops the button's own press handling, so the focus a normal click gives
            // is set here.
            static_cast<QWidget *>(watched)->setFocus(Qt::MouseFocusReason);
            lineSettingPressed(watched);
        }
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // The command has set the control already; the button must not toggle itself.
        return true;
    default:
        // Key events pass through, so Space on a focused button still emits clicked and reaches
        // lineSettingPressed.
        return false;
    }
}

// Reached from the filter on a mouse press and from clicked on a key press; the control decides
// which setting changes.
void ConfigurarTab::lineSettingPressed(QObject *control)
{
    command([this, control] {
        devlink::LineState &state = m_parts.settings;
        if (control == CheckBox1)
            devlink::ChangeDaylightSaving(m_ctx, state, m_lineStore);
        else if (control == RadioButton1)
            devlink::ChangeFraming(m_ctx, state, m_lineStore, Framing::N2);
        else if (control == RadioButton4)
            devlink::ChangeFraming(m_ctx, state, m_lineStore, Framing::N1);
        else if (control == RadioButton3)
            devlink::ChangeFraming(m_ctx, state, m_lineStore, Framing::E1);
        else
            devlink::ChangeFraming(m_ctx, state, m_lineStore, Framing::O1);
    });
    // The controls are then set from the stored values, not from what was pressed.
    showLineSettings();
}

void ConfigurarTab::showLineSettings()
{
    // Whatever the command's outcome, a failure part-way included (the converter lost during the
    // broadcast), the controls show what is stored.
    ComComboBaud->setCurrentIndex(devlink::shownSpeedEntry(m_ctx, m_parts.settings, m_lineStore));
    // The file's value when there is one: a start-up that could not read it left a default in memory.
    const quint8 config = m_lineStore.config().value_or(m_parts.settings.config);
    // The Daylight bit of the stored byte sets the check box, without emitting clicked.
    CheckBox1->setChecked(config & devlink::config::Daylight);
    QRadioButton *buttons[] = {RadioButton1, RadioButton4, RadioButton3, RadioButton2};
    buttons[(config & devlink::config::Framing) >> 4]->setChecked(true);
}

// changeDatabasePath gives a path only when one was chosen; only then is databasePathChanged
// emitted.
void ConfigurarTab::Button13Click()
{
    command([this] {
        if (const auto path = changeDatabasePath(m_ctx, m_parts.settings, m_parts.collected))
            emit databasePathChanged(*path);
    });
}

// The four radio buttons share the group box as parent, so Qt keeps at most one checked; none is
// checked until the operator picks one or a read sets one.
QGroupBox *ConfigurarTab::buildResetRemoto()
{
    RbtRstDesabilitado = named<QRadioButton>(QStringLiteral("RbtRstDesabilitado"), QStringLiteral("Desabilitado"));
    RbtRstHorimParc = named<QRadioButton>(QStringLiteral("RbtRstHorimParc"), QStringLiteral("Horimetro Parc."));
    RbtRstHorimParc->setToolTip(QStringLiteral("Reseta somente Horimetro Parcial"));
    RbtRstContador = named<QRadioButton>(QStringLiteral("RbtRstContador"), QStringLiteral("Contador Event."));
    RbtRstContador->setToolTip(QStringLiteral("Reseta somente Contador de Eventos"));
    RBtRstHorCont = named<QRadioButton>(QStringLiteral("RBtRstHorCont"), QStringLiteral("Horim/Contador"));
    RBtRstHorCont->setToolTip(QStringLiteral("Reseta horímetro e contador de eventos\r\nparcial"));
    auto *BtEscreveConfig = named<QPushButton>(QStringLiteral("BtEscreveConfig"), QStringLiteral("Escrever"));
    connect(BtEscreveConfig, &QPushButton::clicked, this, &ConfigurarTab::BtEscreveConfigClick);
    auto *BtLeConfig = named<QPushButton>(QStringLiteral("BtLeConfig"), QStringLiteral("Ler"));
    connect(BtLeConfig, &QPushButton::clicked, this, &ConfigurarTab::BtLeConfigClick);

    auto *group = named<QGroupBox>(QStringLiteral("GroupBoxResetRemoto"), QStringLiteral("Reset Remoto"));
    auto *layout = new QVBoxLayout(group);
    for (auto *b : {RbtRstDesabilitado, RbtRstHorimParc, RbtRstContador, RBtRstHorCont})
        layout->addWidget(b);
    layout->addWidget(BtEscreveConfig);
    layout->addWidget(BtLeConfig);
    layout->addStretch(1);
    return group;
}

void ConfigurarTab::BtEscreveConfigClick()
{
    using devlink::RemoteReset;
    // Stays empty when no button is checked, as before any choice or read, and WriteRemoteReset
    // receives that empty value.
    std::optional<RemoteReset> choice;
    if (RbtRstDesabilitado->isChecked())
        choice = RemoteReset::Disabled;
    else if (RbtRstHorimParc->isChecked())
        choice = RemoteReset::PartialHourMeter;
    else if (RbtRstContador->isChecked())
        choice = RemoteReset::EventCounter;
    else if (RBtRstHorCont->isChecked())
        choice = RemoteReset::Both;
    // The choice is read before command and captured by value, so the lambda does not look at the
    // buttons again.
    command([this, choice] { devlink::WriteRemoteReset(m_ctx, choice); });
}

void ConfigurarTab::BtLeConfigClick()
{
    command([this] {
        using devlink::RemoteReset;
        const auto value = devlink::ReadRemoteReset(m_ctx);
        // A failed read changes none of the buttons, leaving the last shown choice in place.
        if (!value)
            return;
        switch (*value) {
        case RemoteReset::Disabled:
            RbtRstDesabilitado->setChecked(true);
            break;
        case RemoteReset::PartialHourMeter:
            RbtRstHorimParc->setChecked(true);
            break;
        case RemoteReset::EventCounter:
            RbtRstContador->setChecked(true);
            break;
        case RemoteReset::Both:
            RBtRstHorCont->setChecked(true);
            break;
        }
    });
}

} // namespace app
