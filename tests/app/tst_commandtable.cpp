#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "app/tform1.h"
#include "store/collector.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QtTest>

namespace {

struct Control {
    const char *name, *className, *caption, *hint; // nullptr: not checked
};

// Every control of the main window the operator reads or presses, with its caption and hint.
const Control Controls[] = {
    {"ListBox1", "QListWidget", nullptr, nullptr},
    {"btAbout", "QPushButton", "Sobre", nullptr},
    {"Button20", "QPushButton", "Sair", nullptr},
    // Configurar
    {"Button1", "QPushButton", "Atualiza Data e Hora", "Atualiza o relogio calendario do servo pela hora\r\ne data do PC ou Note."},
    {"Button10", "QPushButton", "ler Relogio", "Faz a leitura do relogio calendario do servo.\r\nUsado tambem como teste de comunicação"},
    {"Button12", "QPushButton", "Mudar Endereco", "Para alterar o endereço ModBus do servo."},
    {"Button13", "QPushButton", "Caminho BD",
     "Use somente se o banco de dados estiver em um\r\nServidor de Arquivos.\r\nPara informar o caminho (path) de onde se "
     "encontra\r\no banco de dados do SCADA-Morvane."},
    {"ckbServidor", "QCheckBox", "Servidor path",
     "Marcar somente se o banco de dados do SCADA-Morvane\r\nestiver em um Servidor de Arquivos."},
    {"Button14", "QPushButton", "Selecionar Porta", "Atualiza para mostrar as portas COM disponiveis."},
    {"ComComboBox1", "QComboBox", nullptr,
     "Informa quantas portas COM existe neste PC.\r\nUma das portas pertence ao conversor RS485 / USB."},
    {"ComComboBaud", "QComboBox", nullptr, nullptr},
    {"RadioButton1", "QRadioButton", nullptr, "(8N2) Oito bits, Sem paridade, Dois Stop Bits."},
    {"RadioButton2", "QRadioButton", nullptr, "Recomendado: nao use paridade"},
    {"RadioButton3", "QRadioButton", nullptr, "Recomendado nao usar paridade"},
    {"RadioButton4", "QRadioButton", nullptr, nullptr},
    {"CheckBox1", "QCheckBox", "Horario Verao", nullptr},
    {"RbtRstHorimParc", "QRadioButton", nullptr, "Reseta somente Horimetro Parcial"},
    {"RbtRstContador", "QRadioButton", nullptr, "Reseta somente Contador de Eventos"},
    {"RBtRstHorCont", "QRadioButton", nullptr, "Reseta horímetro e contador de eventos\r\nparcial"},
    {"BtEscreveConfig", "QPushButton", "Escrever", nullptr},
    {"BtLeConfig", "QPushButton", "Ler", nullptr},
    {"btRstDataLogger", "QPushButton", "Limpa DataLogger",
     "Apaga os dados armazenados no datalogger.\r\nEsta ação é irreversível. Salve os dados antes."},
    {"Button4", "QPushButton", "Bytes no Datalogger", "Quantidade de dados usado no datalogger."},
    {"btAddMaq", "QPushButton", "Nova Maquina", "Para adicionar novo nome na lista ao lado"},
    {"btApagaMaq", "QPushButton", "Apagar Maq",
     "Retirar nome da lista somente se\r\no servo for retirado. Se nao for o ultimo\r\nda lista, pode ser necessario "
     "alterar endereco\r\ndos servos. Pode deixar nomes falsos na lista.\r\nNote que a lista tem o endereco dos "
     "servos\r\nsequencialmente, 1, 2, 3... etc."},
    {"btAlterar", "QPushButton", "Alterar", "Para mudar o nome do servo selecionado."},
    {"Button17", "QPushButton", "Abrir Coleta Turnos", "Programar horarios de coleta automatica\r\npor turno ou periodo."},
    {"teWdtHorim", "QLineEdit", nullptr, "Tempo em segundos que indicara falha na\r\noperacao do horimetro (max. 65535 s)"},
    {"teWdtCount", "QLineEdit", nullptr, "Tempo em segundos que indica falha no\r\nContador de Eventos (max. 65535 s)"},
    {"btWdt", "QPushButton", "Enviar",
     "Maior tempo em segundos para ser considerado\r\ncomo falha no sinal do horimetro e do contador.\r\nDeixar em zero "
     "desabilita o WDT(cao de guarda)."},
    {"btWdtLer", "QPushButton", "Ler", nullptr},
    {"btDelTabelas", "QPushButton", "Deletar Todas Tabelas",
     "Nao usar este botao.\r\nApagara todos os seus dados. Deve usar somente\r\napos instalacao, teste ou "
     "aprendizagem.\r\nOs servos deverao estar ligados com a entrada\r\ndo horimetro desligada (nivel zero)."},
    {"btRstHorim", "QPushButton", "Resetar Horimetro",
     "Reinicializa o horimetro Parcial do endereco selecionado.\r\nPode-se selecionar o endereco zero (para todos "
     "servos).\r\nNao altera o Totalizador nem a tabela do banco de dados."},
    {"Button15", "QPushButton", "Deletar Log", nullptr},
    {"btRele", "QPushButton", "Rele On/Off", "CUIDADO !  Muda estado do Rele.\r\nPode haver alguem no local do equipamento."},
    {"btEstadoRele", "QPushButton", "Ler Rele", "Verifica estado do Rele sem altera-lo.\r\nLeia resultado no campo Info1."},
    // Coletar
    {"btColetarDados", "QPushButton", "Coletar Dados", "Baixar os dados do datalogger para o PC."},
    {"ProgressBar1", "QProgressBar", nullptr, nullptr},
    {"Button7", "QPushButton", "Bd Tabela (abrir) ", "Abrir a tabela do banco de dados com os eventos."},
    {"Button5", "QPushButton", "Abrir Log", "Arquivo onde informa possíveis erros."},
    {"ckbHorimetros", "QCheckBox", "Leitura Horimetros ",
     "Se marcado, adiciona a leitura dos horímetros \r\nna tabela do Banco de Dados."},
    {"ckbAtualizaContador", "QCheckBox", "Autaliza Contador",
     "Atualiza Contador de Peças.\r\nCaixa Marcada:  A cada coleta.\r\nCaixa Desmarcada: A cada evento do horimetro on/off."},
    {"ckbColetaIndividual", "QCheckBox", "Coletar um a um",
     "Salva os dados baixados em um arquivo .csv\r\nno diretorio backup. Marcar somente quando\r\n baixar dados dos "
     "servos individualmente (Nao em rede)."},
    {"ckbMensagem", "QCheckBox", "Com Mensagens",
     "Desmarque se usar coleta por período.\r\nNão salva dados em arquivo ao coletar.\r\nSalve os dados em arquivo antes "
     "de apagar a tabela."},
    // Parcial
    {"Button16", "QPushButton", "Alterar Pcs", "Use para zerar ou alterar."},
    {"Edit5", "QLineEdit", "Pecas", nullptr},
    {"btAtualizaPecas", "QPushButton", "Atualizar", nullptr},
    {"btLeHorim", "QPushButton", "Horimetro", "Apresenta os tempos trabalhados\r\ndesde a data e hora da partida."},
    {"teTempoTrab", "QLineEdit", "00:00:00", nullptr},
    {"teTempoParado", "QLineEdit", "00:00:00", nullptr},
    {"teTempoEnergizado", "QLineEdit", "00:00:00", nullptr},
    {"Edit9", "QLineEdit", nullptr, nullptr},
    {"Edit10", "QLineEdit", nullptr, nullptr},
    {"teData", "QLineEdit", "data", "Data e Hora que foi reinicializado \r\ninformada pelo computador pessoal."},
    {"ckbHCentesimal", "QCheckBox", "1/100 h", nullptr},
    // ResultData
    {"DtEditIni", "QLineEdit", nullptr, nullptr},
    {"DtEditFim", "QLineEdit", nullptr, nullptr},
    {"Button19", "QPushButton", "Total Pecas", nullptr},
    {"teTrabalhado", "QLineEdit", nullptr, nullptr},
    {"teParado", "QLineEdit", nullptr, nullptr},
    {"teEnergizado", "QLineEdit", nullptr, nullptr},
    {"teTDesligado", "QLineEdit", nullptr, nullptr},
    {"tePecas", "QLineEdit", nullptr, nullptr},
    {"btResultFaixa", "QPushButton", "Resultado",
     "Informa o tempo trabalhado pelo intervalo\r\ndas datas. Esse intervalo deve estar na tabela\r\nhorimetro do "
     "banco de dados. \r\nAtualize a Coleta de Dados."},
    {"CheckBox3", "QCheckBox", nullptr, nullptr},
    {"Label20", "QLabel", "Ate agora", nullptr},
    // Manut
    {"edTotOn", "QLineEdit", nullptr, nullptr},
    {"edTotOff", "QLineEdit", nullptr, nullptr},
    {"edTotLin", "QLineEdit", nullptr, nullptr},
    {"btAddManu", "QPushButton", "Adicionar Servo", nullptr},
    {"btAtualizaMan", "QPushButton", "Relatorio Todos", nullptr},
    {"BtManut", "QPushButton", "Adm.Manutencao",
     "Adicionar servos. Reinicializar periodo.\r\nEditar nomes de manutencao.\r\nAbre somente se o servo estiver ativo."},
    // Falhas
    {"btVerificaFalha", "QPushButton", "Verificar Falhas",
     "Coleta Falhas geradas somente apos estouro do WDT(cao de guarda)"},
    {"btAbrirFrmFalha", "QPushButton", "Abrir Falhas", "Somente abre formulario de falhas sem coletar\r\ndados."},
    {"teFalhas", "QLineEdit", nullptr,
     "Verificar Funcionamento das Maquinas.\r\n1- Selecione os servos na lista. \r\n2- Entre com o intervalo de tempo "
     "em minutos\r\n3- Selecionte o tipo de aviso, somente tela ou som.\r\n4- Clique no botao \"Ativar\"\r\nPara "
     "fazer parar o som feche a janela de aviso."},
    {"btFalhas", "QPushButton", "Ativar", nullptr},
    {"ckbSinalPopup", "QCheckBox", nullptr, nullptr},
    {"ckbSom", "QCheckBox", nullptr, nullptr},
    // Ler_Esc
    {"RGrpParametros", "QGroupBox", "Dados Horimetro", nullptr},
    {"Button2", "QPushButton", "Escrever", nullptr},
    {"Button3", "QPushButton", "Leitura", nullptr},
    {"TEdMin", "QLineEdit", nullptr,
     "O display do servo pode estar configurado para 1/100 h \r\ne nao em minutos. Os valores sao iguais em escalas "
     "diferentes."},
    {"RbtHTotalizador", "QRadioButton", "Totalizador Horimetro",
     "Total acumulado por todas as tomadas pelo\r\nhorimetro parcial. Normalmente nao se reseta."},
    {"RbtHorimPeriodoLongo", "QRadioButton", "Horimetro Periodo >24 h",
     "Apresenta o tempo trabalhado(horimetro)\r\n para periodo longo seman, mes ou ano."},
    {"RbtContadorTotalizador", "QRadioButton", "Contador Totalizador",
     "Totalizador de pulsos. Total de todos os parciais\r\nresetados. Normalmente nao se reseta."},
    {"RbtContadorPeriodoLongo", "QRadioButton", "Contador Periodo > 24 h",
     "Apresenta a quantidade de pulsos acumulado \r\npara periodos longos, semana , mes ou ano."},
    {"Label36", "QLabel", "Limites e Reset",
     "Apos entrar com valores para os Limites,\r\nentre na aba \"Configurar\" e selecione onde\r\nesses Limites vão "
     "atuar em \"Determinador\"."},
    {"RbtLimContador", "QRadioButton", "Limite Contador",
     "Limite contador de pulsos para fechar os \r\ncontatos NA do rele, abre contatos NF.\r\nDeixe em zero para "
     "desabilitar."},
    {"RbtLimiteHorimetro", "QRadioButton", "Limite Horimetro",
     "Limite para o tempo de trabalho do horimetro\r\nparcial a fim de fechar os contatos NA do rele.\r\nDeixar com "
     "zero para desabilitar."},
    {"RdbtLimitePeriodo", "QRadioButton", "Reset por Periodo < 24h",
     "Use para periodos(tempo em h:m:s e nao hora local) menores\r\nque 24h para abrir contatos NA do rele e "
     "reinicializar contadores / horimetro.\r\nDeixe em zero para desabilitar."},
    {"RbtHabilitaReset", "QRadioButton", "Habilita Rst H.Local = 24h",
     "Entre com o horário(hora local) que vai abrir os contatos\r\nNA do rele e reinicializar contagem, periodo de 24 "
     "h.\r\nEntre com o horário em \"Reset Hora Local\" clique\r\nem \"Executar\"."},
    {"RbtDesabilitaReset", "QRadioButton", "Desabilita Rst H.Local = 24 h",
     "Marque para desabilitar o Reset pela hora local.\r\nClique em \"Executar\"."},
    {"RbtLeituraHoraLocal", "QRadioButton", "Ler Reset H.Local = 24 h",
     "Marque para ler a hora local para abrir o \r\ncontato NA do rele e clique no botão \"executar\""},
    {"gbHorarioRst", "QGroupBox", "Reset Hora Local",
     "Versão acima de V 3.2+\r\nRele abre contatos NA pela hora local programada"},
    {"rbtLimPulsoLongo", "QRadioButton", "Lim. Pulsos",
     "Quantidade de Pulsos limite. Ao atingir esse\r\nvalor fecha contato NA do rele e abre NF.\r\nO reset automatico "
     "se dara pelo periodo selecionado."},
    {"rbtLimHorLongo", "QRadioButton", "Lim. Horimetro",
     "Tempo em horas para limitar atuação. Rele\r\nfecha contato NA abre NF. O reset ocorrera no\r\nperiodo "
     "selecionado (semana, mes ou ano)."},
    {"RdBtHorRst", "QRadioButton", "rstHorimetro/rele",
     "Ao atingir valor do Determinador fecha\r\nrele e reinicializa contagem do horimetro."},
    {"RdBtContadorRst", "QRadioButton", "rstContador/rele",
     "Ao atingir valor do Determinador fecha rele\r\ne reinicializa Contador de Eventos"},
    {"RdBtWdt", "QRadioButton", "Wdt / rele", "Rele fecha com falha na entrada do Horímetro\r\nou Contador de Eventos"},
    {"RdbtLimHorimContador", "QRadioButton", "rstHor/Cont/rele",
     "Configurado para contador de pulsos e  tempo do horimetro.\r\nAciona contatos NA do rele ao atingir o limite "
     "programado.\r\nAo atingir hora local para reset, reinicializa as variaveis."},
};

} // namespace

// The main window's command table: each control by its object name, of its kind, with its caption
// and hint as the operator reads them.
class TestCommandTable : public QObject {
    Q_OBJECT

private slots:
    void control_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        for (const Control &c : Controls)
            QTest::newRow(c.name) << QString::fromLatin1(c.className) << QString::fromUtf8(c.caption)
                                  << QString::fromUtf8(c.hint);
    }
    void control()
    {
        QFETCH(QString, className);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        OfflineBench b;
        app::Settings settings;
        store::Table collected(QStringLiteral("tbHorimetro"));
        store::Collector collector(b.ctx, collected);
        analysis::Maintenance maintenance;
        RecordingSound sound;
        analysis::Faults faults(b.ctx, sound);
        app::TForm1 form(b.ctx, settings, collected, collector, maintenance, faults, {QStringLiteral("ttyS0")});
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QList<QWidget *> found = form.findChildren<QWidget *>(name);
        QCOMPARE(found.size(), 1);
        QWidget *w = found.first();
        QVERIFY2(w->inherits(qPrintable(className)), w->metaObject()->className());
        if (!caption.isNull()) {
            const QVariant text = w->property("text");
            QCOMPARE(text.isValid() ? text.toString() : w->property("title").toString(), caption);
        }
        if (!hint.isNull())
            QCOMPARE(w->toolTip(), hint);
    }
};

MORVANE_TEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
