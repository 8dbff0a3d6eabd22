/*
 * A window for the fault records: a grid over the table "tbFalhas" through a KeysetModel, four
 * commands that act on the current row through FaultRecords, and a TableWatch that reads the table
 * again when it changes. Each command runs inside runCommand. Depending on its RowCommand result,
 * it reloads and keeps the row by its id, reports that the row had changed, or does nothing. Every
 * reload goes through reload(), which binds or re-reads the table, tells the watch it was read,
 * sets the column delegates and then puts the cursor back through showRow.
 */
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

// The watch reads the database through a lambda, so it always asks faults.table() for it at the
// time of the check. Its callback is refresh, whose false result means the reload was not done.
TfrmFalhas::TfrmFalhas(devlink::Context &ctx, analysis::Faults &faults, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_faults(faults), m_records(ctx.prompts, faults.table()),
      m_watch(
          ctx.guard, this, [&faults] { return faults.table().db(); }, [this] { return refresh(); })
{
    setObjectName(QStringLiteral("frmFalhas"));
    setWindowTitle(QStringLiteral("Relatorio de Falhas"));
    resize(900, 420);

    dbgFalhas = named<QTableView>(QStringLiteral("dbgFalhas"));
    dbgFalhas->setModel(&m_model);
    // The operator's notes, the last column, take the room the others leave.
    dbgFalhas->horizontalHeader()->setStretchLastSection(true);
    dbgFalhas->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbgFalhas->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgFalhas->verticalHeader()->setDefaultSectionSize(20);
    m_model.setEditable(true);
    // Both delegates belong to the grid, and reload() assigns them to columns by name.
    m_numbers = new NumberDelegate(dbgFalhas);
    m_dates = new DateDelegate(dbgFalhas);
    // A reload held back by typing is done once the typing is saved or abandoned.
    for (QAbstractItemDelegate *delegate : {dbgFalhas->itemDelegate(), m_numbers, m_dates})
        connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] { m_watch.check(); }, Qt::QueuedConnection);
    // Told after the editor has closed, so the reload never pulls the grid from under it.
    connect(&m_model, &store::KeysetModel::shownRowChanged, this, [this] { runCommand(m_ctx, [this] { rowChanged(); }); },
            Qt::QueuedConnection);
    connect(&m_model, &store::KeysetModel::writeFailed, this,
            [this](const QString &error) { runCommand(m_ctx, [this, error] { m_ctx.prompts.message(error); }); },
            Qt::QueuedConnection);

    // Makes a named button, wires it to one handler and returns it for the layout; the handlers
    // call runCommand themselves.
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
    // "Fechar" closes the window directly and does not go through runCommand.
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

std::optional<qint64> TfrmFalhas::currentId() const
{
    // With no current cell the row is -1, and any negative id from idAt counts as no row.
    const qint64 id = m_model.idAt(dbgFalhas->currentIndex().row());
    return id >= 0 ? std::optional(id) : std::nullopt;
}

void TfrmFalhas::reload(std::optional<qint64> id, int column)
{
    // The table may have been opened only since the grid last tried to read it.
    if (m_model.columns().isEmpty())
        m_model.setTable(m_faults.table().db(), QStringLiteral("tbFalhas"));
    else
        m_model.reload();
    // Marks the table as just read, so the watch compares later changes against this reload.
    m_watch.seen();
    // Numbers and dates as operators write them; texts typed as they are.
    for (int c = 0; c < m_model.columnCount(); ++c) {
        const QString name = m_model.columns().at(c);
        // Delegates are assigned again on every reload, because the columns are matched by name.
        // "Data_Tx" gets dates; "id" and "Endereco" get numbers. Any other column gets nullptr,
        // which leaves it to the grid's default delegate.
        dbgFalhas->setItemDelegateForColumn(c, name == QLatin1String("Data_Tx") ? m_dates
                                               : name == QLatin1String("id") || name == QLatin1String("Endereco")
                                                   ? m_numbers
                                                   : nullptr);
    }
    // Without an id, the cursor stays wherever the model reset left it.
    if (id)
        showRow(*id, column);
}

bool TfrmFalhas::refresh()
{
    // The editor of a cell is the current index's widget while the operator types.
    if (dbgFalhas->indexWidget(dbgFalhas->currentIndex()))
        return false;
    // With no current cell the column is -1, so the maximum with 0 falls back to the first column.
    reload(currentId(), std::max(dbgFalhas->currentIndex().column(), 0));
    return true;
}

void TfrmFalhas::rowChanged()
{
    reload(currentId(), std::max(dbgFalhas->currentIndex().column(), 0));
    // The table is reloaded before the message, so the operator sees the new data behind it.
    m_ctx.prompts.message(QStringLiteral("Registro alterado por outra operacao. Tabela recarregada."));
}

void TfrmFalhas::showRow(qint64 id, int column)
{
    // The database gives the id's position; when the id is no longer found, the cursor is not
    // moved.
    const std::optional<qint64> row = analysis::faultRowNumber(m_faults.table().db(), id);
    if (!row)
        return;
    // The position is clamped to the last shown row. For example, position 57 with 50 rows makes
    // row 49 current.
    const QModelIndex index = m_model.index(int(std::min<qint64>(*row, m_model.rowCount() - 1)), column);
    dbgFalhas->setCurrentIndex(index);
    dbgFalhas->scrollTo(index);
}

void TfrmFalhas::btAnotarFalhaClick()
{
    runCommand(m_ctx, [this] {
        const auto id = currentId();
        switch (m_records.annotate(m_model.shownRow(dbgFalhas->currentIndex().row()))) {
        // The id was read before the command, so after the reload the same record is current
        // again, in column 5.
        case analysis::RowCommand::Done: reload(id, 5); break;
        case analysis::RowCommand::Changed: rowChanged(); break;
        case analysis::RowCommand::NotDone: break;
        }
    });
}

void TfrmFalhas::btDeletarRegClick()
{
    runCommand(m_ctx, [this] {
        const auto id = currentId();
        switch (m_records.deleteRow(m_model.shownRow(dbgFalhas->currentIndex().row()))) {
        // After a delete, showRow finds the id only if faultRowNumber still returns a position for
        // it. Otherwise the cursor stays where the reload left it.
        case analysis::RowCommand::Done: reload(id, dbgFalhas->currentIndex().column()); break;
        case analysis::RowCommand::Changed: rowChanged(); break;
        case analysis::RowCommand::NotDone: break;
        }
    });
}

void TfrmFalhas::btApagarTabClick()
{
    runCommand(m_ctx, [this] {
        // The grid is reloaded only when the table was actually emptied, with no row to restore.
        if (m_records.empty())
            reload(std::nullopt, 0);
    });
}

void TfrmFalhas::btBuscaManClick()
{
    // The search starts from the current record, and each hit is shown in column 2.
    runCommand(m_ctx, [this] { m_records.search(currentId(), [this](qint64 id) { showRow(id, 2); }); });
}

} // namespace app
