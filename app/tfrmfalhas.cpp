#include "app/tfrmfalhas.h"

#include "app/delegates.h"
#include "app/tabs/tabpage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace app {

TfrmFalhas::TfrmFalhas(devlink::Context &ctx, analysis::Faults &faults, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_faults(faults), m_records(ctx.prompts, faults.table())
{
    setObjectName(QStringLiteral("frmFalhas"));
    setWindowTitle(QStringLiteral("Relatorio de Falhas"));
    resize(720, 420);

    dbgFalhas = named<QTableView>(QStringLiteral("dbgFalhas"));
    dbgFalhas->setModel(&m_model);
    dbgFalhas->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbgFalhas->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgFalhas->verticalHeader()->setDefaultSectionSize(20);
    dbgFalhas->setItemDelegate(new NumberDelegate(dbgFalhas));
    m_dateDelegate = new DateDelegate(dbgFalhas);

    const auto button = [this](const char *name, const char *caption, void (TfrmFalhas::*handler)()) {
        auto *b = named<QPushButton>(QLatin1String(name), QLatin1String(caption));
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button("btAnotarFalha", "Anotar Motivo Falha", &TfrmFalhas::btAnotarFalhaClick));
    buttons->addWidget(button("btDeletarReg", "Deletar Registro", &TfrmFalhas::btDeletarRegClick));
    buttons->addWidget(button("btApagarTab", "Apagar Tabela", &TfrmFalhas::btApagarTabClick));
    buttons->addWidget(button("btBuscaMan", "Busca Falha", &TfrmFalhas::btBuscaManClick));
    auto *Button1 = named<QPushButton>(QStringLiteral("Button1"), QStringLiteral("Fechar"));
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(Button1);

    auto *legenda = named<QGroupBox>(QStringLiteral("GroupBoxEstado"), QStringLiteral("Estado do Servo"));
    (new QVBoxLayout(legenda))
        ->addWidget(named<QLabel>(QStringLiteral("lbLegenda"),
                                  QStringLiteral(" ok                 -> Horimetro e Contador funcionando\n"
                                                 " Horimetro   -> Falha no sinal apos tempo do wdt\n"
                                                 "Contador      -> Falha no sinal apos tempo do wdt\n"
                                                 "Horim/Cont -> Falha nos dois sinais apos tempo do wdt\n"
                                                 "Off/ErroRx    -> Desligado ou erro de transmissao. \n"
                                                 "             Ajuste do tempo do WDT na aba Admin.")));

    auto *root = new QVBoxLayout(this);
    root->addWidget(dbgFalhas, 1);
    root->addLayout(buttons);
    root->addWidget(legenda);
}

void TfrmFalhas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The poll may have added rows while the window was hidden.
    m_model.setTable(m_faults.table().db(), QStringLiteral("tbFalhas"));
    if (const int date = m_model.column(QStringLiteral("Data_Tx")); date >= 0)
        dbgFalhas->setItemDelegateForColumn(date, m_dateDelegate);
}

std::optional<qint64> TfrmFalhas::currentId() const
{
    const qint64 id = m_model.idAt(dbgFalhas->currentIndex().row());
    return id >= 0 ? std::optional(id) : std::nullopt;
}

void TfrmFalhas::reload(std::optional<qint64> id, int column)
{
    m_model.reload();
    if (id)
        showRow(*id, column);
}

void TfrmFalhas::showRow(qint64 id, int column)
{
    const std::optional<qint64> row = analysis::faultRowNumber(m_faults.table().db(), id);
    if (!row)
        return;
    const QModelIndex index = m_model.index(int(std::min<qint64>(*row, m_model.rowCount() - 1)), column);
    dbgFalhas->setCurrentIndex(index);
    dbgFalhas->scrollTo(index);
}

void TfrmFalhas::btAnotarFalhaClick()
{
    runCommand(m_ctx, [this] {
        const auto id = currentId();
        if (m_records.annotate(id))
            reload(id, 5);
    });
}

void TfrmFalhas::btDeletarRegClick()
{
    runCommand(m_ctx, [this] {
        const auto id = currentId();
        if (m_records.deleteRow(id))
            reload(id, dbgFalhas->currentIndex().column());
    });
}

void TfrmFalhas::btApagarTabClick()
{
    runCommand(m_ctx, [this] {
        if (m_records.empty())
            reload(std::nullopt, 0);
    });
}

void TfrmFalhas::btBuscaManClick()
{
    runCommand(m_ctx, [this] { m_records.search(currentId(), [this](qint64 id) { showRow(id, 2); }); });
}

} // namespace app
