#include "app/tform1.h"

#include "app/faultstatusline.h"
#include "app/tabs/admin.h"
#include "app/tabs/coletar.h"
#include "app/tabs/configurar.h"
#include "app/tabs/leresc.h"
#include "app/tabs/falhas.h"
#include "app/tabs/manut.h"
#include "app/tabs/parcial.h"
#include "app/tabs/resultdata.h"
#include "app/tfcolaut.h"
#include "app/tfdatabase.h"
#include "app/logviewer.h"
#include "app/windowtoggle.h"
#include "link/selection.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace app {

TForm1::TForm1(devlink::Context &ctx, Settings &settings, store::Table &collected, store::Collector &collector,
               analysis::Maintenance &maintenance, analysis::Faults &faults, QStringList ports, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_ctx(ctx), m_settings(settings), m_ports(std::move(ports))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("SCADA-Morvane V.1.3.9 ModBus RTU sobre RS-485"));
    // The plant's size where its captions fit; the layouts make it larger where this platform's fonts
    // need more room for every caption of every tab.
    resize(653, 445);

    ListBox1 = named<QListWidget>(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Not on every selection change: a drag changes it many times, and a click that leaves it as it
    // was must still restart the cursor.
    ListBox1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) { m_ctx.focusedEntry = row; });
    m_parts.reset(new FormParts{m_ctx, m_settings, m_geral, collected, collector, maintenance, faults, ListBox1,
                                new LogViewer(m_ctx.logPath, this), [this] { ListBox1Click(); }});

    PageControl1 = named<QTabWidget>(QStringLiteral("PageControl1"));
    m_configurar = new ConfigurarTab(*m_parts);
    m_manut = new ManutTab(*m_parts);
    m_configurar->setOfferedPorts(m_ports);
    m_falhas = new FalhasTab(*m_parts);
    const std::pair<QWidget *, const char *> pages[] = {
        {m_configurar, "Configurar"},
        {new AdminTab(*m_parts), "Admin"},
        {new ColetarTab(*m_parts), "Coletar"},
        {new ParcialTab(*m_parts), "Parcial"},
        {new ResultDataTab(*m_parts), "ResultData"},
        {m_manut, "Manut"},
        {m_falhas, "Falhas"},
        {new LerEscTab(*m_parts), "Ler_Esc"}};
    for (const auto &[page, caption] : pages)
        PageControl1->addTab(page, QLatin1String(caption));
    PageControl1->setCurrentIndex(2);
    PageControl1->setUsesScrollButtons(false);
    // Eight slim tabs, all of them in sight.
    PageControl1->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 4px 3px; border: 1px solid #b0b0b0; border-bottom: none;"
        " border-top-left-radius: 3px; border-top-right-radius: 3px; background: #e4e4e4; }"
        " QTabBar::tab:selected { background: #fafafa; }"));
    // The tabs hold many groups: they are laid out tight.
    for (auto *layout : PageControl1->findChildren<QLayout *>()) {
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(4);
    }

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
    // Never laid out: only its parent keeps it.
    Edit4 = named<QLineEdit>(QStringLiteral("Edit4"), this);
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

    auto *top = new QHBoxLayout;
    top->addWidget(PageControl1, 1);
    top->addLayout(right);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(info);
    root->addWidget(new FaultStatusLine(m_ctx, faults, this));
}

// The tab pages keep references into m_parts until their own destructors have run: they go before it.
TForm1::~TForm1()
{
    delete PageControl1;
}

void TForm1::setDataBaseWindow(TFDataBase *window)
{
    auto *Button7 = findChild<QPushButton *>(QStringLiteral("Button7"));
    auto *toggle = new WindowToggle(Button7, window, QStringLiteral("Bd Tabela (abrir)"),
                                    QStringLiteral("Bd Tabela (fechar)"), QStringLiteral("BD Tabela (abrir)"));
    connect(Button7, &QPushButton::clicked, toggle, &WindowToggle::toggle);
    connect(m_configurar, &ConfigurarTab::databasePathChanged, window, &TFDataBase::showPath);
}

void TForm1::setMaintenanceWindows(TFrmManut *manut, TfrmSinal *sinal)
{
    m_manut->setWindows(manut, sinal);
}

void TForm1::setColAutWindow(TFColAut *window)
{
    auto *Button17 = findChild<QPushButton *>(QStringLiteral("Button17"));
    auto *toggle = new WindowToggle(Button17, window, QStringLiteral("Abrir Coleta Turno"),
                                    QStringLiteral("Fechar Coleta Turno"));
    connect(Button17, &QPushButton::clicked, toggle, &WindowToggle::toggle);
}

QList<int> TForm1::selectedPositions() const
{
    return m_parts->selectedPositions();
}

void TForm1::setFaultsWindow(QWidget *window)
{
    m_falhas->setFaultsWindow(window);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A command in the middle of an exchange keeps the window painting; closing it then would pull the
    // program out from under that command.
    if (m_ctx.guard.busy()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // The program ends with its main window, whatever other window is still open.
    QCoreApplication::quit();
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // Esc that no focused control takes toggles the table window from every tab, though its button
    // is on "Coletar" only.
    if (event->key() == Qt::Key_Escape) {
        findChild<QPushButton *>(QStringLiteral("Button7"))->click();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    auto *button = focused ? focused : findChild<QPushButton *>(QStringLiteral("btColetarDados"));
    if (button && button->isEnabled() && button->isVisibleTo(this))
        button->click();
    else
        QWidget::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // After the list has taken the release, so the selection is the one the click left.
        ListBox1->viewport()->removeEventFilter(this);
        QCoreApplication::sendEvent(ListBox1->viewport(), event);
        ListBox1->viewport()->installEventFilter(this);
        ListBox1Click();
        return true;
    }
    if (watched == ListBox1 && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        static const int selecting[] = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Home,  Qt::Key_End,
                                        Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Space, Qt::Key_A};
        if (!key->isAutoRepeat() && std::find(std::begin(selecting), std::end(selecting), key->key()) != std::end(selecting))
            ListBox1Click();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate(const QString &executableDir)
{
    const StartupView view = formCreate(m_ctx, m_settings, m_geral, m_ports, executableDir);
    m_ports = view.offeredPorts;
    m_configurar->setOfferedPorts(m_ports);

    ListBox1->clear();
    ListBox1->addItems(m_ctx.machines);

    const auto &o = m_ctx.options;
    const std::pair<const char *, bool> boxes[] = {
        {"ckbAtualizaContador", o.atualizaContador}, {"ckbHorimetros", o.horimetros},
        {"ckbColetaIndividual", o.coletaIndividual}, {"ckbMensagem", o.mensagem}, {"ckbHCentesimal", o.hCentesimal},
        {"ckbSincCentral", o.sincCentral}};
    for (const auto &[name, checked] : boxes)
        findChild<QCheckBox *>(QLatin1String(name))->setChecked(checked);

    m_configurar->restore(view);
}

void TForm1::ListBox1Click()
{
    if (!devlink::RebuildSelection(m_ctx, m_parts->selectedPositions())) {
        const QSignalBlocker block(ListBox1);
        ListBox1->clearSelection();
    }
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
    // The address being changed is highlighted in Edit1 for the operator to check: the focus goes
    // there once, when it turns yellow, not at every later change of the info lines.
    const bool yellow = info.edit1Colour() == devlink::InfoLines::Yellow;
    if (yellow && !m_edit1Yellow)
        Edit1->setFocus();
    m_edit1Yellow = yellow;
}

void TForm1::btAboutClick()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Morvane MX-4275ModBus RTU RS-485"),
                    QStringLiteral("Versão 1.3.9\r\nHorimetro + Contador Pulsos + DataLogger\r\n"
                                   "SCADA-Morvane\rmanual do operador: man scada-morvane e "
                                   "/usr/share/doc/scada-morvane/README.md"),
                    QMessageBox::Ok, this);
    box.exec();
}

} // namespace app
