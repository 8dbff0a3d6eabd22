/*
 * Shows the overview grid for an OverviewRun: one row per machine, with a timeline band column
 * drawn by BandDelegate under a header that paints the shared time axis. refresh reads the typed
 * dates, cancels any run in progress, empties the model and starts a new run. Each rowReady signal
 * grows OverviewModel by one row, and the finished and cancelled signals update the messages and
 * buttons through showState. The model reads rows straight from the run but exposes only the ones
 * it has been told about. Printing, the saved image and the CSV export all take rows in the grid's
 * sorted order, mapped back through runRowOfGridRow.
 */
#include "app/tfrmvisaogeral.h"

#include "analysis/productionreport.h"
#include "analysis/timelinepainter.h"
#include "app/imageexport.h"
#include "app/tabs/tabpage.h"
#include "link/localtext.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <limits>

namespace app {

// The suggested name is placed in the home directory. An empty result means the operator
// cancelled, and btSalvarCsvClick stops there.
std::function<QString(QWidget *, const QString &)> askCsvFile = [](QWidget *parent, const QString &suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Salvar CSV"), QDir::home().filePath(suggested),
                                        QStringLiteral("Texto separado por virgulas (*.csv)"));
};

namespace {

using analysis::OverviewColumn;

// The proxy sorts on the value from overviewSortKey, not on the displayed text.
constexpr int SortRole = Qt::UserRole;

bool isNumberColumn(OverviewColumn column)
{
    // Every column except the machine and the band is right-aligned as a number.
    return column != OverviewColumn::Maquina && column != OverviewColumn::Faixa;
}

} // namespace

// The run's rows as they come, one grid row each.
class OverviewModel : public QAbstractTableModel {
public:
    explicit OverviewModel(const analysis::OverviewRun &run, QObject *parent) : QAbstractTableModel(parent), m_run(run) {}

    // A flat table: no index has children, and the row count is m_rows, not the run's row count.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : analysis::OverviewColumns;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows the run already holds but that add has not yet announced are refused.
        if (!index.isValid() || index.row() >= m_rows)
            return {};
        const analysis::OverviewRow &row = m_run.rows().at(index.row());
        const auto column = OverviewColumn(index.column());
        switch (role) {
        case Qt::DisplayRole:
            return analysis::overviewText(row, column);
        case SortRole:
            return analysis::overviewSortKey(row, column);
        case Qt::TextAlignmentRole:
            // Alignment flags are returned as int, the form views read from this role.
            return int(isNumberColumn(column) ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ToolTipRole:
            // The machine and band cells show the row's state line as their tooltip.
            if (column == OverviewColumn::Faixa || column == OverviewColumn::Maquina)
                return row.figures.stateLine;
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return analysis::overviewHeading(OverviewColumn(section));
        // The band's heading leaves its lower half to the shared time axis.
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && OverviewColumn(section) == OverviewColumn::Faixa)
            return int(Qt::AlignHCenter | Qt::AlignTop);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Takes a source row number; BandDelegate maps its proxy index before calling this.
    const analysis::OverviewRow &row(int i) const { return m_run.rows().at(i); }
    // Drops every row before a new run starts filling the model again.
    void restart()
    {
        beginResetModel();
        m_rows = 0;
        endResetModel();
    }
    // Rows are expected to arrive in order. Each call exposes every row up to `row`, so after
    // add(1), add(2) grows the count from 2 to 3.
    void add(int row)
    {
        beginInsertRows({}, row, row);
        m_rows = row + 1;
        endInsertRows();
    }

private:
    // A reference to the window's run; the window's destructor deletes the model before the run is
    // destroyed.
    const analysis::OverviewRun &m_run;
    int m_rows = 0;
};

namespace {

// The same colour marks the present moment in the band cells and in the header.
const QColor NowColour(0, 0, 160);

// Where a moment of the overview's range lies across a band drawn in `band`.
int xOf(const QRect &band, qint64 from, qint64 to, qint64 moment)
{
    // A linear map from the axis range onto the band. For example, with a band starting at x 10
    // and 200 px wide, and a range of 0 to 86400, moment 43200 lands at 10 + 100 = 110. The max
    // with 1 avoids dividing by zero when from equals to.
    return band.left() + int(double(moment - from) * band.width() / std::max<qint64>(1, to - from));
}

// The "Linha do tempo" column: the machine's band over the whole range, the days of the shared axis as
// faint lines over it and the present moment as a line across it.
class BandDelegate : public QStyledItemDelegate {
public:
    BandDelegate(const OverviewModel &model, const QSortFilterProxyModel &sorted, const TfrmVisaoGeral &window)
        : QStyledItemDelegate(window.grid()), m_model(model), m_sorted(sorted), m_window(window)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // An empty index makes the style draw the cell's background and selection but no model
        // text.
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        // The index belongs to the sorted proxy; only the source row reaches the run's rows.
        const QModelIndex source = m_sorted.mapToSource(index);
        if (!source.isValid())
            return;
        const analysis::Timeline &t = m_model.row(source.row()).figures.timeline;
        const QRect band = TfrmVisaoGeral::bandOf(option.rect);
        // The band is drawn over its own timeline's start and end, while the day lines and the
        // present moment below use the window's axis range.
        analysis::paintBand(*painter, band, t, t.start(), t.end(), band.width());
        const auto [from, to] = m_window.axisRange();
        painter->save();
        QColor day = option.palette.color(QPalette::Shadow);
        // Faint, so the day lines do not hide the band's colours.
        day.setAlpha(70);
        painter->setPen(day);
        for (const analysis::AxisTick &tick : m_window.axisTicks(band.width()))
            painter->drawLine(xOf(band, from, to, tick.moment), band.top(), xOf(band, from, to, tick.moment), band.bottom());
        if (const auto now = m_window.nowOnAxis()) {
            painter->setPen(QPen(NowColour, 2));
            const int x = xOf(band, from, to, *now);
            // Spans the whole cell height, not only the band, so the present moment reads as one
            // line down the column.
            painter->drawLine(x, option.rect.top(), x, option.rect.bottom());
        }
        painter->restore();
    }
    // The band has no text to measure, so the hint is a fixed size; the column stretches anyway.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(220, 20); }

private:
    const OverviewModel &m_model;
    const QSortFilterProxyModel &m_sorted;
    const TfrmVisaoGeral &m_window;
};

// The grid's heading; under "Linha do tempo" the axis every band shares: its days or months and the
// present moment.
class AxisHeader : public QHeaderView {
public:
    explicit AxisHeader(const TfrmVisaoGeral &window) : QHeaderView(Qt::Horizontal), m_window(window) {}

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        // At least two text lines plus 8 px: the upper half holds the heading, the lower half the
        // tick labels.
        size.setHeight(std::max(size.height(), 2 * fontMetrics().height() + 8));
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The style leaves the painter clipped to nothing.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (OverviewColumn(logicalIndex) != OverviewColumn::Faixa)
            return;
        const QRect band = TfrmVisaoGeral::bandOf(rect);
        const auto [from, to] = m_window.axisRange();
        const QFontMetrics fm = fontMetrics();
        painter->save();
        painter->setPen(palette().color(QPalette::ButtonText));
        // The right edge of the last label drawn, plus a 6 px gap. A label that would start before
        // it is skipped, but its tick mark is still drawn. For example, a label 30 px wide at x 50
        // starts at 35 and sets lastRight to 71; the next one at x 80 would start at 65 and is
        // skipped.
        int lastRight = std::numeric_limits<int>::min();
        for (const analysis::AxisTick &tick : m_window.axisTicks(band.width())) {
            const int x = xOf(band, from, to, tick.moment);
            painter->drawLine(x, rect.bottom() - 4, x, rect.bottom());
            const int w = fm.horizontalAdvance(tick.text);
            // Keeps the label inside the section. The inner max keeps the bounds ordered when the
            // label is wider than the section.
            const int left = std::clamp(x - w / 2, rect.left(), std::max(rect.left(), rect.right() - w));
            if (left < lastRight)
                continue;
            // The baseline sits just above the 4 px tick marks.
            painter->drawText(left, rect.bottom() - 5 - fm.descent(), tick.text);
            lastRight = left + w + 6;
        }
        if (const auto now = m_window.nowOnAxis()) {
            painter->setPen(QPen(NowColour, 2));
            const int x = xOf(band, from, to, *now);
            // Only the lower half of the header, under the centred heading text.
            painter->drawLine(x, rect.top() + rect.height() / 2, x, rect.bottom());
        }
        painter->restore();
    }

private:
    const TfrmVisaoGeral &m_window;
};

} // namespace

QRect TfrmVisaoGeral::bandOf(const QRect &cell)
{
    // Shared by the header and the delegate, so ticks line up with the bands. For example, a cell
    // at (0, 0) that is 100 by 20 gives a band at (3, 4) that is 94 by 12.
    return cell.adjusted(3, 4, -3, -4);
}

std::pair<qint64, qint64> TfrmVisaoGeral::axisRange() const
{
    // The end is the midnight after the last day, so a single-day range runs from that day's
    // midnight to the next one.
    return {analysis::momentOf(m_run.startDate()), analysis::momentOf(m_run.endDate().addDays(1))};
}

QList<analysis::AxisTick> TfrmVisaoGeral::axisTicks(int width) const
{
    // Before any run has started there is no start date, and no axis.
    if (!m_run.startDate().isValid())
        return {};
    const auto [from, to] = axisRange();
    if (to <= from || width <= 0)
        return {};
    // The ticks are measured with the grid's font, the font the header labels are drawn in.
    return analysis::dayTicks(m_grid->fontMetrics(), from, to, width, m_run.startDate());
}

std::optional<qint64> TfrmVisaoGeral::nowOnAxis() const
{
    if (!m_run.startDate().isValid())
        return std::nullopt;
    const auto [from, to] = axisRange();
    const QDateTime now = m_ctx.clock.now();
    // The clock's time of day is turned into whole seconds since midnight for momentOf.
    const qint64 moment = analysis::momentOf(now.date(), now.time().msecsSinceStartOfDay() / 1000);
    // Half-open range: the end midnight itself counts as outside.
    if (moment < from || moment >= to)
        return std::nullopt;
    return moment;
}

TfrmVisaoGeral::TfrmVisaoGeral(devlink::Context &ctx, store::Table &collected, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_run(ctx, collected)
{
    setObjectName(QStringLiteral("frmVisaoGeral"));
    setWindowTitle(QStringLiteral("Visao Geral"));

    m_model = new OverviewModel(m_run, this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(SortRole);
    m_grid = named<QTableView>(QStringLiteral("gridVisaoGeral"));
    // The header is installed before the model, so it is in place when the model is attached.
    m_grid->setHorizontalHeader(new AxisHeader(*this));
    m_grid->setModel(m_sorted);
    m_grid->setSortingEnabled(true);
    // Opens sorted by address; clicking any heading sorts on that column's SortRole values.
    m_grid->sortByColumn(int(OverviewColumn::Endereco), Qt::AscendingOrder);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->setItemDelegateForColumn(int(OverviewColumn::Faixa), new BandDelegate(*m_model, *m_sorted, *this));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its contents except the band, which takes the remaining width.
    m_grid->horizontalHeader()->setSectionResizeMode(int(OverviewColumn::Faixa), QHeaderView::Stretch);
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // The clicked row is in sorted order and is mapped back to the run's row. Nothing happens
        // when the row does not map or no showMachine is set.
        const int row = runRowOfGridRow(index.row());
        if (row < 0 || !showMachine)
            return;
        const analysis::OverviewRow &r = m_run.rows().at(row);
        showMachine(r.machine.address, r.start, r.end);
    });

    addSaveImageAction(
        m_grid, m_ctx.prompts,
        [this] {
            // A copy of the report is retitled for the image; the window's report is unchanged.
            analysis::ProductionReport overview = report();
            overview.title = QStringLiteral("Visao Geral");
            return analysis::reportImage(overview);
        },
        [this] { return QStringLiteral("visao-geral-%1.png").arg(m_run.startDate().toString(Qt::ISODate)); });

    m_range = named<QLabel>(QStringLiteral("lbFaixa"));
    m_messages = named<QLabel>(QStringLiteral("lbMensagens"));
    m_messages->setWordWrap(true);
    m_messages->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = named<QProgressBar>(QStringLiteral("pbVisaoGeral"));
    m_progress->setTextVisible(true);
    m_selectedOnly = named<QCheckBox>(QStringLiteral("ckbSelecionadas"), QStringLiteral("So as selecionadas"));
    m_refresh = named<QPushButton>(QStringLiteral("btAtualizar"), QStringLiteral("Atualizar"));
    m_cancel = named<QPushButton>(QStringLiteral("btCancelar"), QStringLiteral("Cancelar"));
    m_print = named<QPushButton>(QStringLiteral("btImprimir"), QStringLiteral("Imprimir"));
    m_print->setToolTip(QStringLiteral("Relatorio de producao das maquinas da tabela:\r\nvisualizar, imprimir ou "
                                       "salvar em PDF."));
    connect(m_print, &QPushButton::clicked, this, [this] { runCommand(m_ctx, [this] { btImprimirClick(); }); });
    m_saveCsv = named<QPushButton>(QStringLiteral("btSalvarCsv"), QStringLiteral("Salvar CSV..."));
    m_saveCsv->setToolTip(QStringLiteral("A tabela em um arquivo .csv, como a exportacao da tabela."));
    connect(m_saveCsv, &QPushButton::clicked, this, [this] { runCommand(m_ctx, [this] { btSalvarCsvClick(); }); });
    preview = [this](const analysis::ProductionReport &report) { previewReport(report); };
    connect(m_refresh, &QPushButton::clicked, this, &TfrmVisaoGeral::refresh);
    connect(m_selectedOnly, &QCheckBox::toggled, this, &TfrmVisaoGeral::refresh);
    // Cancel goes straight to the run; its cancelled signal then updates the window.
    connect(m_cancel, &QPushButton::clicked, &m_run, &analysis::OverviewRun::cancel);

    // The bar counts finished rows: with 5 machines, row 4 sets it to 5 of 5.
    connect(&m_run, &analysis::OverviewRun::rowReady, this, [this](int row) {
        m_model->add(row);
        m_progress->setValue(row + 1);
    });
    connect(&m_run, &analysis::OverviewRun::finished, this, &TfrmVisaoGeral::finished);
    connect(&m_run, &analysis::OverviewRun::cancelled, this, [this] {
        // The message gives how many rows were done out of the run's total.
        m_messages->setText(QStringLiteral("Calculo cancelado: %1 de %2 maquinas").arg(m_run.rows().size()).arg(m_run.total()));
        showState();
    });

    auto *top = new QHBoxLayout;
    top->addWidget(m_range, 1);
    top->addWidget(m_selectedOnly);
    top->addWidget(m_refresh);
    top->addWidget(m_cancel);
    top->addWidget(m_print);
    top->addWidget(m_saveCsv);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_messages, 1);
    bottom->addWidget(m_progress);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(1400, 440);
    // Sets the initial state: no dates yet, so nothing to cancel, print or save, and no range
    // text.
    showState();
}

TfrmVisaoGeral::~TfrmVisaoGeral()
{
    // The grid and its models read the run's rows: they go before the run does.
    m_run.disconnect(this);
    delete m_grid;
    delete m_sorted;
    delete m_model;
}

void TfrmVisaoGeral::hideEvent(QHideEvent *event)
{
    // Hiding the window stops any computation in progress.
    m_run.cancel();
    QWidget::hideEvent(event);
}

int TfrmVisaoGeral::runRowOfGridRow(int gridRow) const
{
    // Returns -1 when the grid row has no source row.
    const QModelIndex source = m_sorted->mapToSource(m_sorted->index(gridRow, 0));
    return source.isValid() ? source.row() : -1;
}

void TfrmVisaoGeral::refresh()
{
    const QDate today = m_ctx.clock.now().date();
    // Without a dates callback the typed texts are empty.
    const analysis::DateTexts typed = dates ? dates() : analysis::DateTexts{};
    const auto start = devlink::readDate(typed.start, today);
    const auto end = devlink::readDate(typed.end, today);
    // The old run is cancelled before the model is emptied, so the new run starts from zero rows.
    m_run.cancel();
    m_model->restart();
    // With an unreadable date every action is disabled and the progress bar hidden.
    if (!start || !end) {
        m_messages->setText(QStringLiteral("Entre com a data inicial e a data final na aba ResultData"));
        m_range->clear();
        m_cancel->setEnabled(false);
        m_print->setEnabled(false);
        m_saveCsv->setEnabled(false);
        m_progress->hide();
        return;
    }
    QList<int> only;
    if (m_selectedOnly->isChecked())
        for (int i = 1; i <= m_ctx.selection.count; ++i)
            only << m_ctx.selection.addresses[size_t(i)];
    // The `only` list is empty when the box is unchecked.
    const QList<analysis::OverviewMachine> machines = analysis::overviewMachines(m_ctx.machines, only);
    m_messages->clear();
    m_run.start(machines, *start, *end);
    // The max with 1 keeps the range from being 0 to 0, which QProgressBar would show as a busy
    // indicator when there are no machines.
    m_progress->setRange(0, std::max(1, m_run.total()));
    m_progress->setValue(0);
    showState();
}

void TfrmVisaoGeral::finished()
{
    // Collects the messages of the finished rows; the buttons and range label are updated first.
    const QStringList gathered = analysis::gatheredMessages(m_run.rows());
    showState();
    if (gathered.isEmpty()) {
        // No messages: the list is cleared, or says there were no machines when the run produced
        // no rows.
        m_messages->setText(m_run.rows().isEmpty() ? QStringLiteral("Nenhuma maquina na lista") : QString());
        return;
    }
    m_messages->setText(gathered.join(QLatin1Char('\n')));
    // Once for the whole overview, without holding the program.
    m_ctx.prompts.notice(QStringLiteral("Visao Geral de %1 a %2:\n")
                                 .arg(devlink::shortDate(m_run.startDate()), devlink::shortDate(m_run.endDate())) +
                             gathered.join(QLatin1Char('\n')),
                         {});
}

analysis::ProductionReport TfrmVisaoGeral::report() const
{
    // In the order the grid shows them.
    QList<analysis::OverviewRow> rows;
    // Rows are taken in grid order, so the report and the CSV follow the column the operator
    // sorted on.
    for (int r = 0; r < m_sorted->rowCount(); ++r)
        rows << m_run.rows().at(runRowOfGridRow(r));
    return analysis::productionReport(rows, m_run.startDate(), m_run.endDate(), m_run.computedAt());
}

void TfrmVisaoGeral::btImprimirClick()
{
    // Only a finished, complete run prints: a cancelled run has fewer rows than its total, and
    // computedAt is invalid until a run completes.
    if (m_run.running() || m_run.rows().size() != m_run.total() || !m_run.computedAt().isValid())
        return;
    preview(report());
}

void TfrmVisaoGeral::btSalvarCsvClick()
{
    if (m_run.running() || m_run.rows().size() != m_run.total() || !m_run.computedAt().isValid())
        return;
    // The suggested name carries the range's first and last dates in ISO form.
    QString path = askCsvFile(this, QStringLiteral("visao-geral-%1-%2.csv")
                                        .arg(m_run.startDate().toString(Qt::ISODate), m_run.endDate().toString(Qt::ISODate)));
    if (path.isEmpty())
        return;
    // The extension is added when missing, so "dados" becomes "dados.csv", while "DADOS.CSV" is
    // kept as typed.
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    // Written beside the file and moved over it: a reader never sees half a table.
    QSaveFile file(path);
    // A failure to open, write or commit gives the same message; without commit, QSaveFile leaves
    // any existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(analysis::overviewCsv(report().rows)) < 0 || !file.commit())
        m_ctx.prompts.message(QStringLiteral("Nao foi possivel salvar a tabela em %1").arg(QDir::toNativeSeparators(path)));
}

void TfrmVisaoGeral::previewReport(const analysis::ProductionReport &report)
{
    QPrinter printer(QPrinter::HighResolution);
    // A4 landscape with 12 mm margins all round.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
    printer.setDocName(report.title);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(report.title);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [&report](QPrinter *target) { analysis::renderReport(report, *target); });
    dialog.exec();
}

void TfrmVisaoGeral::showState()
{
    const bool running = m_run.running();
    m_cancel->setEnabled(running);
    // Print, and with it CSV, is enabled only for a complete run that is no longer running.
    m_print->setEnabled(!running && m_run.computedAt().isValid() && m_run.rows().size() == m_run.total());
    m_saveCsv->setEnabled(m_print->isEnabled());
    m_progress->setVisible(running);
    if (!m_run.startDate().isValid()) {
        m_range->clear();
        return;
    }
    const QString range = QStringLiteral("De %1 a %2").arg(devlink::shortDate(m_run.startDate()), devlink::shortDate(m_run.endDate()));
    // The range label reads as computing while running, carries the completion time once complete,
    // and is bare after a cancel.
    if (running)
        m_range->setText(range + QStringLiteral(" - calculando..."));
    else if (m_run.rows().size() == m_run.total() && m_run.computedAt().isValid())
        m_range->setText(range + QStringLiteral(" - calculado em ") + analysis::momentText(m_run.computedAt()));
    else
        m_range->setText(range);
}

} // namespace app
