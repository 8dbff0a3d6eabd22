/*
 * Checks each control of the real program's main window against a table. A control must be found
 * once by object name and be of the listed class. It must sit on the listed tab, be shown and
 * enabled, and carry the listed caption and tooltip, and pressing it must have the listed effect.
 * initTestCase copies the shipped dados set into a temporary directory, makes that directory
 * current, and builds one Program on a port that does not exist, with scripted prompts and
 * recorded sound. Every row shares that window, so a press can leave state for the rows after it,
 * and the closing button is last. Effects are observed through the prompts shown, configuration
 * file lines, top-level windows and group boxes.
 */
#include "app/program.h"
#include "app/tform1.h"
#include "store/database.h"
#include "support/recordingsound.h"
#include "support/scriptedprompts.h"
#include "support/shippeddados.h"
#include "support/testmain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>

namespace {

// What pressing a control does, as the operator sees it with no machine selected.
enum class Press {
    // The control must not be a QAbstractButton at all; any button kind fails such a row.
    Not,     // not pressed: a box or a display
    // With empty `texts`, the press must show nothing, as for the port selection button.
    Shows,   // shows `texts` in order; `questions` of them are questions and `inputs` input boxes, cancelled
    About,   // the about box: its title `texts[0]`, its text beginning with `texts[1]`
    Toggles, // shows the window `target` with the caption `texts[0]`; again, hides it with `texts[1]`;
             // without `texts`, it only shows the window
    Stores,  // turns its box over and stores the new state under the configuration key `target`
    // A radio button must stay checked; a check box that turned over is pressed again to restore
    // it.
    Checks,  // only checks it (a check box turns over)
    // The box's title depends on which button was picked, so several rows can share one `target`.
    Picks,   // checks it and shows the group box `target` captioned `texts[0]`
    Closes,  // closes the main window
};

// The expected result of pressing one control; fields a press kind does not use keep their
// defaults.
struct Effect {
    Press press = Press::Not;
    QStringList texts = {};
    // How many Cancel answers are scripted before the press; each must be consumed.
    int questions = 0;
    // How many input boxes are scripted to be cancelled; each must be consumed.
    int inputs = 0;
    // Read by press kind: a top-level window's object name for Toggles, a configuration key for
    // Stores, a group box's object name for Picks.
    const char *target = nullptr;
    const char *before = nullptr; // a control pressed first, which brings this one up
};

// One row of the table; `className` is checked with inherits, so a subclass of the listed class
// also passes.
struct Control {
    const char *name, *className, *tab, *caption, *hint; // tab "": outside the tabs; nullptr: not checked
    // Without an effect, the row expects a control that is not a button.
    Effect effect = {};
};

// Every control of the main window the operator reads or presses: its kind, its tab, its caption and
// hint, and what pressing it does.
const Control Controls[] = {
    {"ListBox1", "QListWidget", "", nullptr, nullptr},
    {"btAbout", "QPushButton", "", "Sobre", nullptr,
     {.press = Press::About, .texts = {"Morvane MX-4275ModBus RTU RS-485", "Versão 1.3.9\r\nHorimetro + Contador Pulsos + DataLogger\r\n"}}},
    // Configurar
    {"Button1", "QPushButton", "Configurar", "Atualiza Data e Hora", "Atualiza o relogio calendario do servo pela hora\r\ne data do PC ou Note.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina, ou Tx_Todas (todos os servos)W001"}}},
    {"Button10", "QPushButton", "Configurar", "ler Relogio", "Faz a leitura do relogio calendario do servo.\r\nUsado tambem como teste de comunicação",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W008"}}},
    {"Button12", "QPushButton", "Configurar", "Mudar Endereco", "Para alterar o endereço ModBus do servo.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W029"}}},
    {"Button13", "QPushButton", "Configurar", "Caminho BD", "Use somente se o banco de dados estiver em um\r\nServidor de Arquivos.\r\nPara informar o caminho (path) de onde se " "encontra\r\no banco de dados do SCADA-Morvane.",
     {.press = Press::Shows, .texts = {"Informar caminho somente se o banco de dados estiver no servidor de arquivos.Nao usar. Cancele a operacao", "Voce quer informar alteracao do caminho do banco de dados?"}, .questions = 1}},
    {"ckbServidor", "QCheckBox", "Configurar", "Servidor path", "Marcar somente se o banco de dados do SCADA-Morvane\r\nestiver em um Servidor de Arquivos.",
     {.press = Press::Checks}},
    {"Button14", "QPushButton", "Configurar", "Selecionar Porta", "Atualiza para mostrar as portas COM disponiveis.",
     {.press = Press::Shows, .texts = {}}},
    {"ComComboBox1", "QComboBox", "Configurar", nullptr, "Informa quantas portas COM existe neste PC.\r\nUma das portas pertence ao conversor RS485 / USB."},
    {"ComComboBaud", "QComboBox", "Configurar", nullptr, nullptr},
    {"RadioButton1", "QRadioButton", "Configurar", nullptr, "(8N2) Oito bits, Sem paridade, Dois Stop Bits.",
     {.press = Press::Shows, .texts = {"Porta nao encontrada ou conversor desligado (E wdt). E034"}}},
    {"RadioButton2", "QRadioButton", "Configurar", nullptr, "Recomendado: nao use paridade",
     {.press = Press::Shows, .texts = {"Recomendamos NAO usar paridade. Apos confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao alterar clique em No ou Cancel"}, .questions = 1}},
    {"RadioButton3", "QRadioButton", "Configurar", nullptr, "Recomendado nao usar paridade",
     {.press = Press::Shows, .texts = {"Recomendamos NAO usar paridade. Apos confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao alterar clique em No ou Cancel"}, .questions = 1}},
    {"RadioButton4", "QRadioButton", "Configurar", nullptr, nullptr,
     {.press = Press::Shows, .texts = {"Recomendamos NAO usar paridade. Apos confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao alterar clique em No ou Cancel"}, .questions = 1}},
    {"CheckBox1", "QCheckBox", "Configurar", "Horario Verao", nullptr,
     {.press = Press::Shows, .texts = {"Modificar configuracao horario de verao ?  Sera alterado em todos os Servos."}, .questions = 1}},
    {"RbtRstHorimParc", "QRadioButton", "Configurar", nullptr, "Reseta somente Horimetro Parcial",
     {.press = Press::Checks}},
    {"RbtRstContador", "QRadioButton", "Configurar", nullptr, "Reseta somente Contador de Eventos",
     {.press = Press::Checks}},
    {"RBtRstHorCont", "QRadioButton", "Configurar", nullptr, "Reseta horímetro e contador de eventos\r\nparcial",
     {.press = Press::Checks}},
    {"BtEscreveConfig", "QPushButton", "Configurar", "Escrever", nullptr,
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W006"}}},
    {"BtLeConfig", "QPushButton", "Configurar", "Ler", nullptr,
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W006"}}},
    // Admin
    {"btRstDataLogger", "QPushButton", "Admin", "Limpa DataLogger", "Apaga os dados armazenados no datalogger.\r\nEsta ação é irreversível. Salve os dados antes.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W004"}}},
    {"Button4", "QPushButton", "Admin", "Bytes no Datalogger", "Quantidade de dados usado no datalogger.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W051"}}},
    {"btAddMaq", "QPushButton", "Admin", "Nova Maquina", "Para adicionar novo nome na lista ao lado",
     {.press = Press::Shows, .texts = {"entre com o NOME"}, .inputs = 1}},
    {"btApagaMaq", "QPushButton", "Admin", "Apagar Maq", "Retirar nome da lista somente se\r\no servo for retirado. Se nao for o ultimo\r\nda lista, pode ser necessario " "alterar endereco\r\ndos servos. Pode deixar nomes falsos na lista.\r\nNote que a lista tem o endereco dos " "servos\r\nsequencialmente, 1, 2, 3... etc.",
     {.press = Press::Shows, .texts = {"Deletar nome da lista?"}, .questions = 1}},
    {"btAlterar", "QPushButton", "Admin", "Alterar", "Para mudar o nome do servo selecionado.",
     {.press = Press::Shows, .texts = {"Nada foi selecionado. W009"}}},
    {"Button17", "QPushButton", "Admin", "Abrir Coleta Turnos", "Programar horarios de coleta automatica\r\npor turno ou periodo.",
     {.press = Press::Toggles, .texts = {"Fechar Coleta Turno", "Abrir Coleta Turno"}, .target = "FColAut"}},
    {"teWdtHorim", "QLineEdit", "Admin", nullptr, "Tempo em segundos que indicara falha na\r\noperacao do horimetro (max. 65535 s)"},
    {"teWdtCount", "QLineEdit", "Admin", nullptr, "Tempo em segundos que indica falha no\r\nContador de Eventos (max. 65535 s)"},
    {"btWdt", "QPushButton", "Admin", "Enviar", "Maior tempo em segundos para ser considerado\r\ncomo falha no sinal do horimetro e do contador.\r\nDeixar em zero " "desabilita o WDT(cao de guarda).",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W22"}}},
    {"btWdtLer", "QPushButton", "Admin", "Ler", nullptr,
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W022"}}},
    {"btDelTabelas", "QPushButton", "Admin", "Deletar Todas Tabelas", "Nao usar este botao.\r\nApagara todos os seus dados. Deve usar somente\r\napos instalacao, teste ou " "aprendizagem.\r\nOs servos deverao estar ligados com a entrada\r\ndo horimetro desligada (nivel zero).",
     {.press = Press::Shows, .texts = {"Mantenha todos os servos que serão limpos ligados. Desligue os que nao devem ser limpos", "Tem certeza que quer apagar todos as tabelas ?"}, .questions = 1}},
    {"btRstHorim", "QPushButton", "Admin", "Resetar Horimetro", "Reinicializa o horimetro Parcial do endereco selecionado.\r\nPode-se selecionar o endereco zero (para todos " "servos).\r\nNao altera o Totalizador nem a tabela do banco de dados.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W004"}}},
    {"Button15", "QPushButton", "Admin", "Deletar Log", nullptr,
     {.press = Press::Shows, .texts = {"Clicando em OK apagara todos as informacoes do arquivo Log.  Clique em CANCEL se nao quiser apagar o arquivo de Log"}, .questions = 1}},
    {"btRele", "QPushButton", "Admin", "Rele On/Off", "CUIDADO !  Muda estado do Rele.\r\nPode haver alguem no local do equipamento.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W004"}}},
    {"btEstadoRele", "QPushButton", "Admin", "Ler Rele", "Verifica estado do Rele sem altera-lo.\r\nLeia resultado no campo Info1.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W004"}}},
    // Coletar
    {"btColetarDados", "QPushButton", "Coletar", "Coletar Dados", "Baixar os dados do datalogger para o PC.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W048"}}},
    {"ProgressBar1", "QProgressBar", "Coletar", nullptr, nullptr},
    {"Button7", "QPushButton", "Coletar", "Bd Tabela (abrir) ", "Abrir a tabela do banco de dados com os eventos.",
     {.press = Press::Toggles, .texts = {"Bd Tabela (fechar)", "Bd Tabela (abrir)"}, .target = "FDataBase"}},
    {"Button5", "QPushButton", "Coletar", "Abrir Log", "Arquivo onde informa possíveis erros.",
     {.press = Press::Toggles, .texts = {"Fechar Log", "Abrir Log"}, .target = "LogViewer"}},
    {"ckbHorimetros", "QCheckBox", "Coletar", "Leitura Horimetros ", "Se marcado, adiciona a leitura dos horímetros \r\nna tabela do Banco de Dados.",
     {.press = Press::Stores, .target = "LeHorimetros"}},
    {"ckbAtualizaContador", "QCheckBox", "Coletar", "Autaliza Contador", "Atualiza Contador de Peças.\r\nCaixa Marcada:  A cada coleta.\r\nCaixa Desmarcada: A cada evento do horimetro on/off.",
     {.press = Press::Stores, .target = "ContadorColeta"}},
    {"ckbColetaIndividual", "QCheckBox", "Coletar", "Coletar um a um", "Salva os dados baixados em um arquivo .csv\r\nno diretorio backup. Marcar somente quando\r\n baixar dados dos " "servos individualmente (Nao em rede).",
     {.press = Press::Stores, .target = "ColetarIndividual"}},
    {"ckbMensagem", "QCheckBox", "Coletar", "Com Mensagens", "Desmarque se usar coleta por período.\r\nNão salva dados em arquivo ao coletar.\r\nSalve os dados em arquivo antes " "de apagar a tabela.",
     {.press = Press::Stores, .target = "NoSalvaFile"}},
    // Parcial
    {"Button16", "QPushButton", "Parcial", "Alterar Pcs", "Use para zerar ou alterar.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W040"}}},
    {"Edit5", "QLineEdit", "Parcial", "Pecas", nullptr},
    {"btAtualizaPecas", "QPushButton", "Parcial", "Atualizar", nullptr,
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W003"}}},
    {"btLeHorim", "QPushButton", "Parcial", "Horimetro", "Apresenta os tempos trabalhados\r\ndesde a data e hora da partida.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W26"}}},
    {"teTempoTrab", "QLineEdit", "Parcial", "00:00:00", nullptr},
    {"teTempoParado", "QLineEdit", "Parcial", "00:00:00", nullptr},
    {"teTempoEnergizado", "QLineEdit", "Parcial", "00:00:00", nullptr},
    {"Edit9", "QLineEdit", "Parcial", nullptr, nullptr},
    {"Edit10", "QLineEdit", "Parcial", nullptr, nullptr},
    {"teData", "QLineEdit", "Parcial", "data", "Data e Hora que foi reinicializado \r\ninformada pelo computador pessoal."},
    {"ckbHCentesimal", "QCheckBox", "Parcial", "1/100 h", nullptr, {.press = Press::Stores, .target = "HorCentesimal"}},
    // ResultData
    {"DtEditIni", "QLineEdit", "ResultData", nullptr, nullptr},
    {"DtEditFim", "QLineEdit", "ResultData", nullptr, nullptr},
    {"Button19", "QPushButton", "ResultData", "Total Pecas", nullptr,
     {.press = Press::Shows, .texts = {"Selecione uma maquina e Entre com as datas. W047"}}},
    {"teTrabalhado", "QLineEdit", "ResultData", nullptr, nullptr},
    {"teParado", "QLineEdit", "ResultData", nullptr, nullptr},
    {"teEnergizado", "QLineEdit", "ResultData", nullptr, nullptr},
    {"teTDesligado", "QLineEdit", "ResultData", nullptr, nullptr},
    {"tePecas", "QLineEdit", "ResultData", nullptr, nullptr},
    {"btResultFaixa", "QPushButton", "ResultData", "Resultado", "Informa o tempo trabalhado pelo intervalo\r\ndas datas. Esse intervalo deve estar na tabela\r\nhorimetro do " "banco de dados. \r\nAtualize a Coleta de Dados.",
     {.press = Press::Shows, .texts = {"Selecione uma maquina e Entre com as datas. W005"}}},
    // Until "Ate agora" is checked.
    {"Label20", "QLabel", "ResultData", "Ate agora", nullptr},
    {"CheckBox3", "QCheckBox", "ResultData", nullptr, nullptr,
     {.press = Press::Shows, .texts = {"Entre com a data inicial. W063"}}},
    // Manut
    {"edTotOn", "QLineEdit", "Manut", nullptr, nullptr},
    {"edTotOff", "QLineEdit", "Manut", nullptr, nullptr},
    {"edTotLin", "QLineEdit", "Manut", nullptr, nullptr},
    {"btAddManu", "QPushButton", "Manut", "Adicionar Servo", nullptr,
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W015"}}},
    {"btAtualizaMan", "QPushButton", "Manut", "Relatorio Todos", nullptr,
     {.press = Press::Toggles, .target = "frmSinal"}},
    {"BtManut", "QPushButton", "Manut", "Adm.Manutencao", "Adicionar servos. Reinicializar periodo.\r\nEditar nomes de manutencao.\r\nAbre somente se o servo estiver ativo.",
     {.press = Press::Shows, .texts = {"Para ver manutencao, selecione um e somente um Servo. W018"}}},
    // Falhas
    {"btVerificaFalha", "QPushButton", "Falhas", "Verificar Falhas", "Coleta Falhas geradas somente apos estouro do WDT(cao de guarda)",
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W006"}}},
    {"btAbrirFrmFalha", "QPushButton", "Falhas", "Abrir Falhas", "Somente abre formulario de falhas sem coletar\r\ndados.",
     {.press = Press::Toggles, .texts = {"Fechar Falhas", "Abrir Falhas"}, .target = "frmFalhas"}},
    {"teFalhas", "QLineEdit", "Falhas", nullptr, "Verificar Funcionamento das Maquinas.\r\n1- Selecione os servos na lista. \r\n2- Entre com o intervalo de tempo " "em minutos\r\n3- Selecionte o tipo de aviso, somente tela ou som.\r\n4- Clique no botao \"Ativar\"\r\nPara " "fazer parar o som feche a janela de aviso."},
    {"btFalhas", "QPushButton", "Falhas", "Ativar", nullptr,
     {.press = Press::Shows, .texts = {"Selecione ao menos um servo na lista. W011"}}},
    {"ckbSinalPopup", "QCheckBox", "Falhas", nullptr, nullptr, {.press = Press::Checks}},
    {"ckbSom", "QCheckBox", "Falhas", nullptr, nullptr, {.press = Press::Checks}},
    // Ler_Esc
    {"RGrpParametros", "QGroupBox", "Ler_Esc", "Dados Horimetro", nullptr},
    {"Button2", "QPushButton", "Ler_Esc", "Escrever", nullptr,
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W006"}}},
    {"Button3", "QPushButton", "Ler_Esc", "Leitura", nullptr,
     {.press = Press::Shows, .texts = {"Selecione uma maquina. W006"}}},
    {"TEdMin", "QLineEdit", "Ler_Esc", nullptr, "O display do servo pode estar configurado para 1/100 h \r\ne nao em minutos. Os valores sao iguais em escalas " "diferentes.",
     {.before = "RBtHTrabalhado"}},
    {"RbtHTotalizador", "QRadioButton", "Ler_Esc", "Totalizador Horimetro", "Total acumulado por todas as tomadas pelo\r\nhorimetro parcial. Normalmente nao se reseta.",
     {.press = Press::Picks, .texts = {"Totalizador do Horimetro"}, .target = "grbValorHorCont"}},
    {"RbtHorimPeriodoLongo", "QRadioButton", "Ler_Esc", "Horimetro Periodo >24 h", "Apresenta o tempo trabalhado(horimetro)\r\n para periodo longo seman, mes ou ano.",
     {.press = Press::Picks, .texts = {"Horimetro Periodo Longo"}, .target = "grbValorHorCont"}},
    {"RbtContadorTotalizador", "QRadioButton", "Ler_Esc", "Contador Totalizador", "Totalizador de pulsos. Total de todos os parciais\r\nresetados. Normalmente nao se reseta.",
     {.press = Press::Picks, .texts = {"Contador Totalizador Pulso"}, .target = "grbValorHorCont"}},
    {"RbtContadorPeriodoLongo", "QRadioButton", "Ler_Esc", "Contador Periodo > 24 h", "Apresenta a quantidade de pulsos acumulado \r\npara periodos longos, semana , mes ou ano.",
     {.press = Press::Picks, .texts = {"Pulso Periodo Longo"}, .target = "grbValorHorCont"}},
    {"Label36", "QLabel", "Ler_Esc", "Limites e Reset", "Apos entrar com valores para os Limites,\r\nentre na aba \"Configurar\" e selecione onde\r\nesses Limites vão " "atuar em \"Determinador\"."},
    {"RbtLimContador", "QRadioButton", "Ler_Esc", "Limite Contador", "Limite contador de pulsos para fechar os \r\ncontatos NA do rele, abre contatos NF.\r\nDeixe em zero para " "desabilitar.",
     {.press = Press::Picks, .texts = {"Valor Limite Pulsos"}, .target = "grbValorHorCont"}},
    {"RbtLimiteHorimetro", "QRadioButton", "Ler_Esc", "Limite Horimetro", "Limite para o tempo de trabalho do horimetro\r\nparcial a fim de fechar os contatos NA do rele.\r\nDeixar com " "zero para desabilitar.",
     {.press = Press::Picks, .texts = {"Limite Horimetro"}, .target = "gbHorarioRst"}},
    {"RdbtLimitePeriodo", "QRadioButton", "Ler_Esc", "Reset por Periodo < 24h", "Use para periodos(tempo em h:m:s e nao hora local) menores\r\nque 24h para abrir contatos NA do rele e " "reinicializar contadores / horimetro.\r\nDeixe em zero para desabilitar.",
     {.press = Press::Picks, .texts = {"Limite Periodo"}, .target = "gbHorarioRst"}},
    {"RbtHabilitaReset", "QRadioButton", "Ler_Esc", "Habilita Rst H.Local = 24h", "Entre com o horário(hora local) que vai abrir os contatos\r\nNA do rele e reinicializar contagem, periodo de 24 " "h.\r\nEntre com o horário em \"Reset Hora Local\" clique\r\nem \"Executar\".",
     {.press = Press::Picks, .texts = {"Reset Hora Local"}, .target = "gbHorarioRst"}},
    {"RbtDesabilitaReset", "QRadioButton", "Ler_Esc", "Desabilita Rst H.Local = 24 h", "Marque para desabilitar o Reset pela hora local.\r\nClique em \"Executar\".",
     {.press = Press::Picks, .texts = {"Reset Hora Local"}, .target = "gbHorarioRst"}},
    {"RbtLeituraHoraLocal", "QRadioButton", "Ler_Esc", "Ler Reset H.Local = 24 h", "Marque para ler a hora local para abrir o \r\ncontato NA do rele e clique no botão \"executar\"",
     {.press = Press::Picks, .texts = {"Reset Hora Local"}, .target = "gbHorarioRst"}},
    {"gbHorarioRst", "QGroupBox", "Ler_Esc", "Reset Hora Local", "Versão acima de V 3.2+\r\nRele abre contatos NA pela hora local programada",
     {.before = "RbtLeituraHoraLocal"}},
    {"rbtLimPulsoLongo", "QRadioButton", "Ler_Esc", "Lim. Pulsos", "Quantidade de Pulsos limite. Ao atingir esse\r\nvalor fecha contato NA do rele e abre NF.\r\nO reset automatico " "se dara pelo periodo selecionado.",
     {.press = Press::Picks, .texts = {"Limite Pulsos"}, .target = "grbValorHorCont", .before = "rdbLimiteLongo"}},
    {"rbtLimHorLongo", "QRadioButton", "Ler_Esc", "Lim. Horimetro", "Tempo em horas para limitar atuação. Rele\r\nfecha contato NA abre NF. O reset ocorrera no\r\nperiodo " "selecionado (semana, mes ou ano).",
     {.press = Press::Picks, .texts = {"Limite Horimetro"}, .target = "grbValorHorCont", .before = "rdbLimiteLongo"}},
    {"RdBtHorRst", "QRadioButton", "Ler_Esc", "rstHorimetro/rele", "Ao atingir valor do Determinador fecha\r\nrele e reinicializa contagem do horimetro.",
     {.press = Press::Checks, .before = "rbtConfig24h"}},
    {"RdBtContadorRst", "QRadioButton", "Ler_Esc", "rstContador/rele", "Ao atingir valor do Determinador fecha rele\r\ne reinicializa Contador de Eventos",
     {.press = Press::Checks, .before = "rbtConfig24h"}},
    {"RdBtWdt", "QRadioButton", "Ler_Esc", "Wdt / rele", "Rele fecha com falha na entrada do Horímetro\r\nou Contador de Eventos",
     {.press = Press::Checks, .before = "rbtConfig24h"}},
    {"RdbtLimHorimContador", "QRadioButton", "Ler_Esc", "rstHor/Cont/rele", "Configurado para contador de pulsos e  tempo do horimetro.\r\nAciona contatos NA do rele ao atingir o limite " "programado.\r\nAo atingir hora local para reset, reinicializa as variaveis.",
     {.press = Press::Checks, .before = "rbtConfig24h"}},
    // Last: it closes the window.
    {"Button20", "QPushButton", "", "Sair", nullptr, {.press = Press::Closes}},
};

// Reads the configuration file relative to the current directory, which initTestCase sets, on
// every call, so each value reflects what the program has written by then. It returns the first
// line that starts with `key=`, trimmed, or an empty string when the file or the key is missing.
// For example, the line "LeHorimetros=1\r" gives "LeHorimetros=1". Matching on the key plus '='
// keeps one key from matching a longer key that starts with it.
QString configLine(const QString &key)
{
    QFile file(QStringLiteral("dados/MX4270Konfg.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key.toLatin1() + '='))
            return QString::fromLatin1(line.trimmed());
    return {};
}

// Returns the first top-level widget with that object name, or null; the windows that Toggles
// opens are looked up here, outside the main window.
QWidget *topLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

} // namespace

// Lets a pointer into Controls be a QTest data column, so the rows share the table instead of
// copying it.
Q_DECLARE_METATYPE(const Control *)

// The main window's command table, on the real program with the shipped dados/ set, built once:
// each control is found by its object name on its tab, of its kind, shown and enabled, with its
// caption and hint, and pressing it does what its command does.
class TestCommandTable : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Each Shows row scripts its answers here before the press; init clears what was shown and
    // what was unexpected.
    ScriptedPrompts m_prompts;
    RecordingSound m_sound;
    // Optional so the program is built only once the current directory and the locale are set, and
    // can be destroyed before the database is closed.
    std::optional<app::Program> m_program;

    // Returns null when the name matches no widget or several, so a duplicate object name fails as
    // "not found once".
    QWidget *control(const char *name)
    {
        const QList<QWidget *> found = m_program->mainWindow().findChildren<QWidget *>(QLatin1String(name));
        return found.size() == 1 ? found.first() : nullptr;
    }
    // Presses as the operator does: on the caption of a check box or radio button, which may be
    // narrower than its widget.
    void press(QAbstractButton *b)
    {
        // The widget's centre suits push buttons; check boxes and radio buttons are clicked in the
        // middle of their caption instead.
        QPoint at = b->rect().center();
        if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) {
            // The style option is built from the button and its own text, so the style computes
            // the click area for this caption.
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const bool check = qobject_cast<QCheckBox *>(b);
            at = b->style()
                     ->subElementRect(check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &option, b)
                     .center();
        }
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
        // Lets the effects of the click run before the caller checks windows, captions or prompts.
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // Set before the program is built, so anything it formats with the default locale uses
        // Brazilian Portuguese.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QVERIFY(copyShippedDados(m_dir.path()));
        // From here on, relative paths such as the one configLine reads resolve inside the copied
        // set.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // A port nobody has: a command that reaches the line says so.
        m_program.emplace(QStringList{m_dir.filePath(QStringLiteral("ttyNone"))}, m_dir.path(), &m_prompts, &m_sound);
        // Building the program must show no prompt, so every later prompt comes from a press.
        QCOMPARE(m_prompts.shown, QStringList());
        m_program->mainWindow().show();
        // Waits until the window is on screen, so clicks land and isVisible reports true.
        QVERIFY(QTest::qWaitForWindowExposed(&m_program->mainWindow()));
    }
    void cleanupTestCase()
    {
        // The program goes first, so nothing of it still uses the database when it is closed.
        m_program.reset();
        store::closeDatabase(store::DatabasePath);
        // Leaves the temporary directory before m_dir is destroyed along with the test object.
        QDir::setCurrent(QDir::tempPath());
    }
    void init()
    {
        // The prompts object lives for the whole run, so each row starts with empty lists.
        m_prompts.shown.clear();
        m_prompts.unexpected.clear();
    }

    void control_data()
    {
        QTest::addColumn<const Control *>("c");
        // Rows follow the table's order, which matters because a press can change what later rows
        // see, and the last row closes the window.
        for (const Control &c : Controls)
            QTest::newRow(c.name) << &c;
    }
    void control()
    {
        QFETCH(const Control *, c);
        QWidget *w = control(c->name);
        QVERIFY2(w, "not found once");
        QVERIFY2(w->inherits(c->className), w->metaObject()->className());
        // Looked up on each row; the controls are expected on the pages of this tab widget.
        auto *tabs = m_program->mainWindow().findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QWidget *page = nullptr;
        // Finds the page holding the control; a control outside every page compares against the
        // empty tab name.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(w))
                page = tabs->widget(i);
        QCOMPARE(page ? tabs->tabText(tabs->indexOf(page)) : QString(), QString::fromLatin1(c->tab));
        // Switching to the page is what lets a control on a hidden tab count as visible.
        if (page)
            tabs->setCurrentWidget(page);
        const Effect &e = c->effect;
        // Some controls appear only after another is pressed; for example, TEdMin needs
        // RBtHTrabalhado first, and gbHorarioRst needs RbtLeituraHoraLocal.
        if (e.before)
            press(qobject_cast<QAbstractButton *>(control(e.before)));
        QVERIFY(w->isVisible());
        QVERIFY(w->isEnabled());
        if (c->caption) {
            // Buttons, labels and line edits have a text property; a group box has none, so its
            // title is compared instead, as for RGrpParametros.
            const QVariant text = w->property("text");
            QCOMPARE(text.isValid() ? text.toString() : w->property("title").toString(), QString::fromUtf8(c->caption));
        }
        if (c->hint)
            QCOMPARE(w->toolTip(), QString::fromUtf8(c->hint));

        auto *button = qobject_cast<QAbstractButton *>(w);
        // Exactly the rows with a press effect must be buttons, so a line edit listed as Not
        // passes, and a check box listed as Not fails.
        QCOMPARE(button != nullptr, e.press != Press::Not);
        switch (e.press) {
        case Press::Not:
            return;
        case Press::Shows:
            // Each question gets a Cancel and each input box is cancelled. For btDelTabelas, two
            // texts and one question mean a first message, then a question answered Cancel.
            for (int i = 0; i < e.questions; ++i)
                m_prompts.answer(devlink::Prompts::Answer::Cancel);
            for (int i = 0; i < e.inputs; ++i)
                m_prompts.cancelInput();
            press(button);
            QCOMPARE(m_prompts.shown, e.texts);
            QCOMPARE(m_prompts.unexpected, QStringList());
            // Fails when a scripted answer was left over, that is, when fewer questions or input
            // boxes appeared than listed.
            QVERIFY(m_prompts.scriptUsedUp());
            return;
        case Press::About: {
            QString title, text;
            // The zero-time timer fires inside the modal box's event loop, which the press starts.
            // It copies the title and text, then accepts the box so the press returns. With no
            // modal box, both stay empty and the comparison fails.
            QTimer::singleShot(0, this, [&] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    title = box->windowTitle();
                    text = box->text();
                    box->accept();
                }
            });
            press(button);
            QCOMPARE(title, e.texts.at(0));
            // Only the start is compared, since the box's text goes on past the listed part.
            QVERIFY2(text.startsWith(e.texts.at(1)), qPrintable(text));
            return;
        }
        case Press::Toggles: {
            QWidget *window = topLevel(e.target);
            // The window must already exist and be hidden, so the press is what shows it.
            QVERIFY(window && !window->isVisible());
            press(button);
            QVERIFY(window->isVisible());
            QCOMPARE(m_prompts.shown, QStringList());
            if (e.texts.isEmpty()) { // it only opens
                // Hidden by the test itself, so later rows start without it on screen.
                window->hide();
                return;
            }
            // The caption alternates with the window. For Button7 it reads "Bd Tabela (fechar)"
            // after opening, then "Bd Tabela (abrir)" after closing, without the trailing space of
            // its first caption.
            QCOMPARE(button->text(), e.texts.at(0));
            press(button);
            QVERIFY(!window->isVisible());
            QCOMPARE(button->text(), e.texts.at(1));
            return;
        }
        case Press::Stores: {
            const QString key = QString::fromLatin1(e.target);
            // Two rounds check both turns and leave box and key as found. For example, starting
            // unchecked, the key must read "=0", then "=1" after the press; the second round
            // expects "=1", then "=0".
            for (int i = 0; i < 2; ++i) { // over and back
                const bool was = button->isChecked();
                QCOMPARE(configLine(key), key + (was ? QStringLiteral("=1") : QStringLiteral("=0")));
                press(button);
                QCOMPARE(button->isChecked(), !was);
                QCOMPARE(configLine(key), key + (was ? QStringLiteral("=0") : QStringLiteral("=1")));
            }
            QCOMPARE(m_prompts.shown, QStringList());
            return;
        }
        case Press::Checks: {
            const bool was = button->isChecked();
            press(button);
            // Pressing a radio button always leaves it checked, even if it was checked before; a
            // check box must turn over.
            QCOMPARE(button->isChecked(), qobject_cast<QRadioButton *>(button) ? true : !was);
            QCOMPARE(m_prompts.shown, QStringList());
            // Restores a check box that turned over; radio buttons stay checked, since a press
            // cannot uncheck them.
            if (button->isChecked() != was && !qobject_cast<QRadioButton *>(button))
                press(button);
            return;
        }
        case Press::Picks: {
            press(button);
            QVERIFY(button->isChecked());
            // Found inside the main window. With RbtHTotalizador, grbValorHorCont must be visible
            // and titled "Totalizador do Horimetro"; other buttons give the same box another
            // title.
            auto *box = m_program->mainWindow().findChild<QGroupBox *>(QLatin1String(e.target));
            QVERIFY(box && box->isVisible());
            QCOMPARE(box->title(), e.texts.at(0));
            QCOMPARE(m_prompts.shown, QStringList());
            return;
        }
        case Press::Closes:
            // Last row: afterwards the main window is hidden, and no later row could find its
            // controls visible.
            press(button);
            QVERIFY(!m_program->mainWindow().isVisible());
            return;
        }
    }
};

MORVANE_TEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
