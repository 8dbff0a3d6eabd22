/*
 * Builds the per-machine overview for a date range. Each OverviewMachine (address and name)
 * becomes an OverviewRow from DateRangeFigures, plus stop counts from its timeline. That row is
 * then turned into cell text, sort keys, CSV or JSON. computeOverview works serially over a row
 * source or, for a store table on a file, spreads machines over threads, each with its own
 * read-only connection and a frozen clock. OverviewRun does the same work in timer-driven steps on
 * the event loop, emitting rowReady per row and finished at the end. A generation counter lets a
 * restart or cancel made from a rowReady slot stop the current step.
 */
#include "analysis/overview.h"

#include "analysis/stops.h"
#include "link/selection.h"
#include "store/sqliterows.h"
#include "store/tableexport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QSqlDatabase>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace analysis {

QList<OverviewMachine> overviewMachines(const QStringList &machines, const QList<int> &only)
{
    QList<OverviewMachine> list;
    if (!only.isEmpty()) {
        QList<int> addresses = only;
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        for (const int a : addresses)
            if (a >= 1 && a <= devlink::MaxAddress && a < machines.size())
                list << OverviewMachine{a, machines.at(a).trimmed()};
        return list;
    }
    for (int a = 1; a < machines.size() && a <= devlink::MaxAddress; ++a)
        if (!machines.at(a).trimmed().isEmpty())
            list << OverviewMachine{a, machines.at(a).trimmed()};
    return list;
}

qint64 OverviewRow::rangeSeconds() const
{
    // Counts both ends. start equal to end gives 86400, days 1 to 3 give 259200, and an end before
    // the start gives 0.
    return std::max<qint64>(0, start.daysTo(end) + 1) * 86400;
}

std::optional<double> OverviewRow::workedShare() const
{
    // The worked share of the whole calendar range. For example, 43200 s worked over one day gives
    // 50.0.
    if (!figures.worked || rangeSeconds() == 0)
        return std::nullopt;
    return 100.0 * double(*figures.worked) / double(rangeSeconds());
}

std::optional<double> OverviewRow::energizedShare() const
{
    // The worked share of energized time. Nothing when the energized total is missing or not
    // positive, which also avoids dividing by zero.
    if (!figures.worked || !figures.energized || *figures.energized <= 0)
        return std::nullopt;
    return 100.0 * double(*figures.worked) / double(*figures.energized);
}

namespace {

// A share in percent with one decimal; empty when there is none.
QString shareText(const std::optional<double> &share)
{
    if (!share)
        return {};
    QLocale locale;
    // No group separator but the system's decimal mark. For example, 1234.56 becomes "1234.6", or
    // "1234,6" in a comma-decimal locale.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(*share, 'f', 1);
}

template<typename T>
QString countText(const std::optional<T> &count)
{
    return count ? QString::number(*count) : QString();
}

} // namespace

QString overviewHeading(OverviewColumn column)
{
    switch (column) {
    case OverviewColumn::Maquina:
        return QStringLiteral("Maquina");
    case OverviewColumn::Endereco:
        return QStringLiteral("Endereco");
    case OverviewColumn::Faixa:
        return QStringLiteral("Linha do tempo");
    case OverviewColumn::Trabalhado:
        return QStringLiteral("Trabalhado (h)");
    case OverviewColumn::Parado:
        return QStringLiteral("Parado (h)");
    case OverviewColumn::Energizado:
        return QStringLiteral("Energizado (h)");
    case OverviewColumn::Desligado:
        return QStringLiteral("Desligado (h)");
    case OverviewColumn::Percentual:
        return QStringLiteral("% Trabalhado");
    case OverviewColumn::PercentualEnergizado:
        return QStringLiteral("% Trab. Energizado");
    case OverviewColumn::Paradas:
        return QStringLiteral("Paradas");
    case OverviewColumn::TempoParadas:
        return QStringLiteral("Paradas (h)");
    case OverviewColumn::Pecas:
        return QStringLiteral("Pecas");
    case OverviewColumn::Produzidas:
        return QStringLiteral("Produzidas");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString overviewText(const OverviewRow &row, OverviewColumn column)
{
    switch (column) {
    case OverviewColumn::Maquina:
        return row.machine.name;
    case OverviewColumn::Endereco:
        return QString::number(row.machine.address);
    case OverviewColumn::Faixa:
        // The timeline column has no text; overviewTextHeadings and overviewTextCells leave it
        // out.
        return {};
    case OverviewColumn::Trabalhado:
        return thousandthsText(row.figures.worked);
    case OverviewColumn::Parado:
        return thousandthsText(row.figures.stopped);
    case OverviewColumn::Energizado:
        return thousandthsText(row.figures.energized);
    case OverviewColumn::Desligado:
        return thousandthsText(row.figures.switchedOff);
    case OverviewColumn::Percentual:
        return shareText(row.workedShare());
    case OverviewColumn::PercentualEnergizado:
        return shareText(row.energizedShare());
    case OverviewColumn::Paradas:
        return countText(row.stops);
    case OverviewColumn::TempoParadas:
        return row.stopSeconds ? thousandthsText(*row.stopSeconds) : QString();
    case OverviewColumn::Pecas: // empty for a machine without a row, as the tab shows it
        return row.figures.pieces.value_or(QString());
    case OverviewColumn::Produzidas:
        return countText(row.figures.produced);
    }
    return {};
}

QVariant overviewSortKey(const OverviewRow &row, OverviewColumn column)
{
    // A missing value sorts as -1, below any present one, so a machine without a worked figure
    // comes before one with 0.
    const auto seconds = [](const std::optional<qint64> &s) { return QVariant(s.value_or(-1)); };
    switch (column) {
    case OverviewColumn::Maquina:
        // Lowercased so names sort without regard to case.
        return row.machine.name.toLower();
    case OverviewColumn::Endereco:
        return row.machine.address;
    case OverviewColumn::Faixa:
    // The timeline column sorts like worked time.
    case OverviewColumn::Trabalhado:
        return seconds(row.figures.worked);
    case OverviewColumn::Parado:
        return seconds(row.figures.stopped);
    case OverviewColumn::Energizado:
        return seconds(row.figures.energized);
    case OverviewColumn::Desligado:
        return seconds(row.figures.switchedOff);
    case OverviewColumn::Percentual:
        return row.workedShare().value_or(-1.0);
    case OverviewColumn::PercentualEnergizado:
        return row.energizedShare().value_or(-1.0);
    case OverviewColumn::Paradas:
        return seconds(row.stops);
    case OverviewColumn::TempoParadas:
        return seconds(row.stopSeconds);
    case OverviewColumn::Produzidas:
        return seconds(row.figures.produced);
    // Pieces are text. They sort numerically when the text is a whole number; anything else sorts
    // as -1, before every number.
    case OverviewColumn::Pecas: {
        bool number = false;
        const qlonglong pieces = overviewText(row, column).toLongLong(&number);
        return number ? QVariant(pieces) : QVariant(-1LL);
    }
    }
    return {};
}

OverviewRow overviewRow(DateRangeFigures &figures, const OverviewMachine &machine, QDate start, QDate end)
{
    // The same figures object serves many machines. Its result is taken right after this call,
    // before the next machine replaces it.
    figures.ResultadoOf(machine.address, start, end);
    OverviewRow row{machine, figures.result(), start, end, {}, {}};
    // Without a timeline, stops and stopSeconds stay empty, which shows as blank cells and sorts
    // as -1.
    if (!row.figures.timeline.isEmpty()) {
        const Stops stops = stopsOf(row.figures.timeline);
        row.stops = stops.count();
        row.stopSeconds = stops.total;
    }
    return row;
}

namespace {

// The moment the overview was asked for, the same for every machine and every reader.
class FrozenClock : public devlink::Clock {
public:
    explicit FrozenClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

} // namespace

QList<OverviewRow> computeOverview(devlink::Context &ctx, store::Table &collected,
                                   const QList<OverviewMachine> &machines, QDate start, QDate end)
{
    // Each machine's walk reads that machine's rows alone: several machines are read at once, each
    // reader on a read-only connection of its own to the file (WAL lets readers share it with a
    // writer). A machine no reader could take is computed here, on the caller's connection.
    QList<std::optional<OverviewRow>> found(machines.size());
    // An unopened table gives an empty path, which is not a file, so everything runs serially
    // below.
    const QString path = collected.isOpen() ? collected.db().databaseName() : QString();
    const int readers = std::clamp(QThread::idealThreadCount(), 1, 8);
    // Threads are used only for at least two machines, at least two readers and a database that is
    // a real file that other connections can open.
    if (machines.size() > 1 && readers > 1 && QFileInfo(path).isFile()) {
        // Read once, so every machine and reader computes against the same "now".
        const FrozenClock clock(ctx.clock.now());
        std::atomic<qsizetype> next{0};
        // The static counter keeps connection names unique across calls, and the reader index
        // keeps them unique within a call. Each thread creates, uses and removes its own
        // connection.
        static std::atomic<quint64> runs{0};
        const quint64 run = ++runs;
        auto read = [&](int reader) {
            const QString name = QStringLiteral("morvane-overview-%1-%2").arg(run).arg(reader);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(path);
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=3000"));
                store::Table table(collected.name());
                FrozenClock own(clock.now());
                // Shares the caller's line, pacer, prompts and info, but uses its own frozen
                // clock.
                devlink::Context quiet{ctx.line, ctx.pacer, ctx.prompts, ctx.info, own};
                store::SqliteRows source(table);
                // A reader that cannot open takes no machines. Those left over are done below on
                // the caller's connection.
                if (db.open() && table.openOn(db)) {
                    DateRangeFigures figures(quiet, source);
                    // The atomic counter hands each index to exactly one reader. Each found
                    // element is then written by a single thread and read only after the joins.
                    for (qsizetype i; (i = next++) < machines.size();)
                        found[i] = overviewRow(figures, machines.at(i), start, end);
                }
                table.close();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        };
        std::vector<std::thread> threads;
        // The calling thread is reader 0, so min(readers, machines) - 1 extra threads start. With
        // 8 readers and 3 machines, that is two threads plus the caller.
        for (int r = 1; r < std::min<qsizetype>(readers, machines.size()); ++r)
            threads.emplace_back(read, r);
        read(0);
        for (std::thread &t : threads)
            t.join();
    }
    store::SqliteRows source(collected);
    DateRangeFigures figures(ctx, source);
    QList<OverviewRow> rows;
    rows.reserve(machines.size());
    for (qsizetype i = 0; i < machines.size(); ++i)
        rows << (found[i] ? *found[i] : overviewRow(figures, machines.at(i), start, end));
    return rows;
}

// The serial form, for any row source: one figures object, machines in order.
QList<OverviewRow> computeOverview(devlink::Context &ctx, store::RowSource &rows, const QList<OverviewMachine> &machines,
                                   QDate start, QDate end)
{
    DateRangeFigures figures(ctx, rows);
    QList<OverviewRow> found;
    found.reserve(machines.size());
    for (const OverviewMachine &machine : machines)
        found << overviewRow(figures, machine, start, end);
    return found;
}

QJsonObject overviewJson(const QList<OverviewRow> &rows, QDate start, QDate end, const QDateTime &computedAt)
{
    QJsonArray machines;
    for (const OverviewRow &row : rows) {
        QJsonObject m;
        m.insert(QStringLiteral("endereco"), row.machine.address);
        m.insert(QStringLiteral("nome"), row.machine.name);
        // figureTexts keys go in first; a later insert with the same key replaces it.
        const QJsonObject texts = figureTexts(row.figures, row.figures.stateLine);
        for (auto it = texts.begin(); it != texts.end(); ++it)
            m.insert(it.key(), it.value());
        m.insert(QStringLiteral("percentualTrabalhado"), overviewText(row, OverviewColumn::Percentual));
        m.insert(QStringLiteral("percentualTrabalhadoEnergizado"), overviewText(row, OverviewColumn::PercentualEnergizado));
        // A missing figure becomes JSON null rather than 0.
        auto number = [](const auto &s) { return s ? QJsonValue(double(*s)) : QJsonValue(); };
        m.insert(QStringLiteral("pecasProduzidas"), number(row.figures.produced));
        m.insert(QStringLiteral("paradas"), number(row.stops));
        m.insert(QStringLiteral("tempoParadas"), overviewText(row, OverviewColumn::TempoParadas));
        // Raw seconds next to the formatted texts, with stop seconds under "paradas".
        m.insert(QStringLiteral("segundos"), QJsonObject{{QStringLiteral("trabalhado"), number(row.figures.worked)},
                                                          {QStringLiteral("parado"), number(row.figures.stopped)},
                                                          {QStringLiteral("energizado"), number(row.figures.energized)},
                                                          {QStringLiteral("desligado"), number(row.figures.switchedOff)},
                                                          {QStringLiteral("paradas"), number(row.stopSeconds)}});
        m.insert(QStringLiteral("mensagens"), QJsonArray::fromStringList(row.figures.messages));
        machines.append(m);
    }
    // The range dates in ISO form, and the time of the computation to the second.
    return QJsonObject{{QStringLiteral("inicio"), start.toString(Qt::ISODate)},
                       {QStringLiteral("fim"), end.toString(Qt::ISODate)},
                       {QStringLiteral("calculadoEm"), computedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                       {QStringLiteral("maquinas"), machines},
                       {QStringLiteral("mensagens"), QJsonArray::fromStringList(gatheredMessages(rows))}};
}

QStringList overviewTextHeadings()
{
    QStringList headings;
    // Skips the timeline column, exactly as overviewTextCells does, so headings and cells line up.
    for (int c = 0; c < OverviewColumns; ++c)
        if (OverviewColumn(c) != OverviewColumn::Faixa)
            headings << overviewHeading(OverviewColumn(c));
    return headings;
}

QStringList overviewTextCells(const OverviewRow &row)
{
    QStringList cells;
    for (int c = 0; c < OverviewColumns; ++c)
        if (OverviewColumn(c) != OverviewColumn::Faixa)
            cells << overviewText(row, OverviewColumn(c));
    return cells;
}

QByteArray overviewCsv(const QList<OverviewRow> &rows)
{
    // One heading line, then one line per row in the order given.
    QByteArray text = store::csvLine(overviewTextHeadings());
    for (const OverviewRow &row : rows)
        text += store::csvLine(overviewTextCells(row));
    return text;
}

// Each distinct message appears once, in order of first appearance, followed by every machine that
// reported it. For example, "A" from 3 Prensa and 7 Torno gives "A (3 Prensa; 7 Torno)". An
// unnamed machine is shown by its address alone.
QStringList gatheredMessages(const QList<OverviewRow> &rows)
{
    QStringList texts;
    QList<QStringList> machines;
    for (const OverviewRow &row : rows) {
        const QString name = QStringLiteral("%1 %2").arg(row.machine.address).arg(row.machine.name).trimmed();
        for (const QString &message : row.figures.messages) {
            qsizetype i = texts.indexOf(message);
            if (i < 0) {
                texts << message;
                machines << QStringList();
                i = texts.size() - 1;
            }
            if (!machines[i].contains(name))
                machines[i] << name;
        }
    }
    QStringList gathered;
    for (qsizetype i = 0; i < texts.size(); ++i)
        gathered << QStringLiteral("%1 (%2)").arg(texts[i], machines[i].join(QStringLiteral("; ")));
    return gathered;
}

OverviewRun::OverviewRun(devlink::Context &ctx, store::Table &collected, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_collected(collected), m_source(collected), m_figures(ctx, m_source)
{
    m_timer.setSingleShot(true);
    // Single-shot: each step decides whether and when the next one runs.
    connect(&m_timer, &QTimer::timeout, this, &OverviewRun::step);
}

void OverviewRun::start(const QList<OverviewMachine> &machines, QDate start, QDate end)
{
    // Stops a pending run first; cancelled is emitted only if one was pending.
    cancel();
    ++m_generation;
    m_machines = machines;
    m_rows.clear();
    m_rows.reserve(machines.size());
    m_start = start;
    m_end = end;
    m_computedAt = QDateTime();
    // The first step runs once control returns to the event loop.
    m_timer.start(0);
}

void OverviewRun::cancel()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    ++m_generation;
    emit cancelled();
}

void OverviewRun::step()
{
    // A command holds the program (a collection writing rows, a box waiting for its answer): the rows
    // are read once it is done.
    if (m_ctx.guard.busy()) {
        m_timer.start(50);
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // Captured so a restart or cancel made from a rowReady slot can be noticed.
    const quint64 generation = m_generation;
    while (m_rows.size() < m_machines.size()) {
        // A step that may take its time reads several machines at once.
        const qsizetype left = m_machines.size() - m_rows.size();
        // One machine per step when stepMs is 0. Otherwise a batch of up to the thread count is
        // taken; for example, 20 machines left and 4 threads give 4.
        const qsizetype batch = stepMs > 0 ? std::min<qsizetype>(left, std::max(1, QThread::idealThreadCount())) : 1;
        const QList<OverviewRow> rows =
            batch > 1 ? computeOverview(m_ctx, m_collected, m_machines.mid(m_rows.size(), batch), m_start, m_end)
                      : QList<OverviewRow>{overviewRow(m_figures, m_machines.at(m_rows.size()), m_start, m_end)};
        for (const OverviewRow &row : rows) {
            m_rows << row;
            emit rowReady(int(m_rows.size()) - 1);
            if (generation != m_generation) // started again or cancelled by whoever took the row
                return;
        }
        // Batches continue until stepMs has elapsed. With stepMs at 0, a step ends after its first
        // batch.
        if (elapsed.elapsed() >= stepMs)
            break;
    }
    if (m_rows.size() < m_machines.size()) {
        // Unfinished: the next step is queued at 0 so other events run in between.
        m_timer.start(0);
        return;
    }
    // Stamped only once every row is in; start cleared it.
    m_computedAt = m_ctx.clock.now();
    emit finished();
}

} // namespace analysis
