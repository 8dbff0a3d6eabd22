/*
 * Shows the overdue maintenance list from the "ManSinal" table in a read-only grid and prints it
 * as a report. FormCreate opens the table and calls reload, which binds the keyset model to it and
 * puts the number delegate on the "Periodo" and "TempoRes" columns when they exist. The print
 * button reopens the table, loads the report template, builds the report table and hands the
 * resulting document to m_viewer. A TableWatch is given the table's database and a callback that
 * reloads the grid.
 */
#include "app/tfrmsinal.h"

#include "analysis/reporttemplate.h"
#include "app/delegates.h"
#include "app/report.h"
#include "app/tablewatch.h"
#include "app/tabs/tabpage.h"
#include "store/keysetmodel.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>

namespace app {

TfrmSinal::TfrmSinal(devlink::Context &ctx, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_model(new store::KeysetModel(this))
{
    setObjectName(QStringLiteral("frmSinal"));
    setWindowTitle(QStringLiteral("Sinalizacao"));
    auto *Label1 = named<QLabel>(QStringLiteral("Label1"), QStringLiteral("Lista de Manutencao vencida"));
    DBGrid1 = named<QTableView>(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model);
    // Parented to the grid; it is only placed on columns in reload, once the table's column
    // numbers are known.
    m_numbers = new NumberDelegate(DBGrid1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    auto *btRelatorio = named<QPushButton>(QStringLiteral("btRelatorio"), QStringLiteral("Imprimir Relatorio"));
    auto *btFecharRel = named<QPushButton>(QStringLiteral("btFecharRel"), QStringLiteral("Fechar"));
    connect(btRelatorio, &QPushButton::clicked, this, [this] { runCommand(m_ctx, [this] { btRelatorioClick(); }); });
    connect(btFecharRel, &QPushButton::clicked, this, &QWidget::close);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(DBGrid1, 1, 0, 1, 2);
    grid->addWidget(btRelatorio, 2, 0);
    grid->addWidget(btFecharRel, 2, 1);
    resize(640, 400);
    // The default viewer is the print preview below; setReportViewer can replace it.
    m_viewer = [this](QTextDocument &document) { previewReport(document); };
    new TableWatch(m_ctx.guard, this, [this] { return m_rel.db(); }, [this] { reload(); return true; });
}

void TfrmSinal::FormCreate()
{
    // When the table cannot be opened, reload is not reached and the grid stays empty.
    if (!m_rel.open(store::DatabasePath)) {
        m_ctx.prompts.message(QStringLiteral("Verifique o caminho informado para o banco de dados. E055"));
        return;
    }
    reload();
}

void TfrmSinal::reload()
{
    // Nothing changes if the table is closed or the model cannot bind to it, so the delegates are
    // only set against the columns of a table that was read.
    if (!m_rel.isOpen() || !m_model->setTable(m_rel.db(), m_rel.name()))
        return;
    // column gives a negative index for a name the table lacks; such a column keeps the grid's
    // default delegate.
    for (const char *column : {"Periodo", "TempoRes"})
        if (const int c = m_model->column(QLatin1String(column)); c >= 0)
            DBGrid1->setItemDelegateForColumn(c, m_numbers);
}

void TfrmSinal::btRelatorioClick()
{
    // Read again at every print: the list just written, the template as it is now.
    m_rel.close();
    const bool opened = m_rel.open(store::DatabasePath);
    const auto report = analysis::loadReportTemplate(analysis::ReportTemplatePath);
    // The report table is only built when both the table and the template opened. Any of the three
    // failures leads to the same E054 message.
    const auto table = opened && report ? analysis::overdueReportTable(*report, m_rel.db()) : std::nullopt;
    if (!table) {
        m_ctx.prompts.message(QStringLiteral("Arquivo de relatorio inexistente ou falha no banco de dados. E054"));
        return;
    }
    // The table was closed and reopened above, so the grid is bound again to the reopened table.
    reload();
    const auto document = reportDocument(*report, *table);
    m_viewer(*document);
}

void TfrmSinal::previewReport(QTextDocument &document)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Relatorio"));
    // The document is captured by reference; exec blocks until the dialog closes, so it outlives
    // every paint request.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&document](QPrinter *target) { printReport(document, *target); });
    preview.exec();
}

} // namespace app
