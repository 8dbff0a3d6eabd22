#pragma once

#include "analysis/figures.h"
#include "store/sqliterows.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

namespace analysis {

// A machine of the overview: its address (its position in the machine list) and its name.
struct OverviewMachine {
    int address = 0;
    QString name;
};

// The machines of the machine list (`machines`, an entry's position is its address): the addresses in
// `only` when it holds any, otherwise every entry from 1 to the highest device address that has a name.
QList<OverviewMachine> overviewMachines(const QStringList &machines, const QList<int> &only = {});

// One machine over the range: exactly what "Resultado" finds for it (DateRangeFigures::ResultadoOf).
struct OverviewRow {
    OverviewMachine machine;
    ResultFigures figures;
    QDate start, end;

    // Seconds of the range, both days counted; the worked share of them, in percent (nothing when the
    // worked time could not be counted or the range holds no day).
    qint64 rangeSeconds() const;
    std::optional<double> workedShare() const;
    // The worked share of the powered (energized) time, in percent; nothing without powered time.
    std::optional<double> energizedShare() const;

    // How many stops the range holds and their seconds (stopsOf the timeline); nothing where the
    // timeline was not counted.
    std::optional<qsizetype> stops;
    std::optional<qint64> stopSeconds;
};

// The columns of the overview and of the production report.
enum class OverviewColumn {
    Maquina, Endereco, Faixa, Trabalhado, Parado, Energizado, Desligado, Percentual, PercentualEnergizado, Paradas,
    TempoParadas, Pecas, Produzidas
};
inline constexpr int OverviewColumns = 13;
QString overviewHeading(OverviewColumn column);
// A cell as the overview and the report show it: the hours are the figure boxes' own texts (1/1000 h),
// the shares have one decimal; a machine without a pieces value shows 0 Pecas. A figure that was not
// counted (pieces produced without a counter reading, stops without a timeline) is empty. The band has
// no text.
QString overviewText(const OverviewRow &row, OverviewColumn column);
// What a column sorts by: numbers for the figures (a figure not counted sorts first), text otherwise.
QVariant overviewSortKey(const OverviewRow &row, OverviewColumn column);

// The row of one machine.
OverviewRow overviewRow(DateRangeFigures &figures, const OverviewMachine &machine, QDate start, QDate end);
// Every row at once (the command line, the benchmark): several machines at a time, each read on a
// read-only connection of its own to the collected table's file.
QList<OverviewRow> computeOverview(devlink::Context &ctx, store::Table &collected,
                                   const QList<OverviewMachine> &machines, QDate start, QDate end);
// The same over the rows of `rows`, one machine after the other.
QList<OverviewRow> computeOverview(devlink::Context &ctx, store::RowSource &rows, const QList<OverviewMachine> &machines,
                                   QDate start, QDate end);

// The rows as one JSON object: the range ("inicio", "fim", ISO dates), "calculadoEm", and per machine
// "endereco", "nome", the figure boxes' texts by their names (teTrabalhado, ..., tePecas, Edit1),
// "percentualTrabalhado" (of the range), "percentualTrabalhadoEnergizado" (of the powered time),
// "pecasProduzidas", "paradas" (how many) and "tempoParadas" (1/1000 h), the seconds behind the figures
// ("segundos": trabalhado, parado, energizado, desligado, paradas) and its "mensagens" (numbers are null
// where not counted); then the gathered "mensagens".
QJsonObject overviewJson(const QList<OverviewRow> &rows, QDate start, QDate end, const QDateTime &computedAt);

// The headings and a row's texts of every column but the band, as a table of text shows them.
QStringList overviewTextHeadings();
QStringList overviewTextCells(const OverviewRow &row);
// The overview's table (every column but the band) as comma-separated text in the table export's
// form: a heading line, then a line per row.
QByteArray overviewCsv(const QList<OverviewRow> &rows);

// What the walks told, each text once with the machines that told it, in the order first told:
// "Data no padrao errado ou nula. E064 (1 Prensa 01; 3 Torno CNC 03)".
QStringList gatheredMessages(const QList<OverviewRow> &rows);

// The overview computed a few machines at a time on the event loop, so the window never waits for a
// long range: each step computes rows for up to `stepMs` (several machines at once, as computeOverview
// does; one a step when `stepMs` is 0) and lets the events in. A step never runs
// while a command holds the busy guard; it waits for the guard to be free. A new start cancels the
// run in progress.
class OverviewRun : public QObject {
    Q_OBJECT
public:
    OverviewRun(devlink::Context &ctx, store::Table &collected, QObject *parent = nullptr);

    void start(const QList<OverviewMachine> &machines, QDate start, QDate end);
    void cancel();
    bool running() const { return m_timer.isActive(); }

    const QList<OverviewRow> &rows() const { return m_rows; }
    int total() const { return int(m_machines.size()); }
    QDate startDate() const { return m_start; }
    QDate endDate() const { return m_end; }
    // When the run ended; invalid until every row is there.
    QDateTime computedAt() const { return m_computedAt; }

    int stepMs = 30;

signals:
    void rowReady(int row);
    void finished();
    void cancelled();

private:
    void step();

    devlink::Context &m_ctx;
    store::Table &m_collected;
    store::SqliteRows m_source;
    DateRangeFigures m_figures;
    QTimer m_timer;
    QList<OverviewMachine> m_machines;
    QList<OverviewRow> m_rows;
    QDate m_start, m_end;
    QDateTime m_computedAt;
    quint64 m_generation = 0; // a start or a cancel makes the steps of the run before it stop
};

} // namespace analysis
