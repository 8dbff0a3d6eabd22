// Times the work done on a large collected table: a 2,000,000-row tbHorimetro of 20 devices,
// filled by interleaved downloads through the program's own insert path, schema and indexes; and the
// fault alarm's lookup and one "Busca Falha" step on a 1,000,000-row tbFalhas.
// Each section prints its figures with the same helper: time per run and the process's memory.
//
//   figures_bench [--db PATH]   keep (or reuse) the filled file at PATH instead of a temporary one
//   figures_bench --faults      only the fault records section
//   figures_bench --overview    only "Visao Geral", the stops list and the chart (with --db: on a filled file)
#include "analysis/faults.h"
#include "analysis/figures.h"
#include "analysis/overview.h"
#include "analysis/stops.h"
#include "analysis/timelinepainter.h"
#include "app/timelinechart.h"
#include "app/tfdatabase.h"
#include "store/collector.h"
#include "store/sqliterows.h"
#include "link/selection.h"
#include "sim/network.h"
#include "sim/simline.h"
#include "sim/simpacer.h"
#include "store/rowwriter.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// ---- shared: timing and memory ------------------------------------------------------------------

// A line of /proc/self/status in kB (VmRSS now, VmHWM the peak).
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts a new peak: what a section reports is its own, not the table fill's.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Processor time of this process in ms: on a shared machine the wall time also holds other work.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs `run` `repeats` times and prints the best and median wall time, the best processor time and
// the memory before and at the peak during the runs.
void measure(const char *label, int repeats, const std::function<void()> &run)
{
    resetPeakMemory();
    const long before = statusKb("VmRSS:");
    std::vector<double> wall, cpu;
    QElapsedTimer timer;
    for (int i = 0; i < repeats; ++i) {
        const double cpuStart = cpuMs();
        timer.start();
        run();
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("  %-36s wall best %8.2f ms, median %8.2f ms; cpu best %8.2f ms (%d runs); memory %.1f MB, peak %.1f MB\n",
                label, wall.front(), wall[wall.size() / 2], cpu.front(), repeats, before / 1024.0,
                statusKb("VmHWM:") / 1024.0);
    std::fflush(stdout);
}

class CountingPrompts : public devlink::Prompts {
public:
    void message(const QString &text) override { shown << text; }
    Answer ask(const QString &text, Buttons, const QString &) override
    {
        shown << text;
        return Answer::Cancel;
    }
    QString input(const QString &, const QString &, const QString &d) override { return d; }
    std::optional<QString> query(const QString &, const QString &, const QString &) override { return std::nullopt; }
    QStringList shown;
};

class FixedClock : public devlink::Clock {
public:
    QDateTime now() const override { return time; }
    QDateTime time{QDate(2026, 1, 31), QTime(12, 0)};
};

// The program's side without devices: the seams the operations need.
struct Program {
    sim::Network net;
    sim::SimLine line{net};
    sim::SimPacer pacer{net};
    CountingPrompts prompts;
    devlink::InfoLines info;
    FixedClock clock;
    devlink::Context ctx{line, pacer, prompts, info, clock};
    store::Table collected{QStringLiteral("tbHorimetro")};

    Program()
    {
        ctx.logPath = QStringLiteral("/dev/null");
        ctx.machines << QStringLiteral("Tx_Todas");
        for (int a = 1; a <= Devices; ++a)
            ctx.machines << QStringLiteral("Maquina %1").arg(a);
    }
    void select(int address) { devlink::RebuildSelection(ctx, {address}); }

    static constexpr int Devices = 20;
};

// ---- section: filling the table ------------------------------------------------------------------

constexpr qint64 TableRows = 2000000;
const QDate FirstDay(2025, 1, 1);

// One device's events of one day: power on near 06:00, work cycles of 3 to 8 minutes with stops of
// 1 to 3 minutes, now and then a power cut during work, power off near 22:00.
QList<store::EventRow> dayOfDevice(QDate day, int address, qint64 &pieces, QRandomGenerator &random)
{
    QList<store::EventRow> rows;
    const QString date = day.toString(QStringLiteral("dd/MM/yyyy"));
    auto add = [&](const char *column, int second) {
        store::EventRow row;
        row.endereco = address;
        row.nomeServo = QStringLiteral("Maquina %1").arg(address);
        row.dataLin = date;
        row.timeColumn = QString::fromLatin1(column);
        row.time = QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss"));
        row.contador = pieces;
        rows << row;
    };
    int t = 6 * 3600 + int(random.bounded(600));
    add("HLinOn", t);
    const int close = 22 * 3600 - int(random.bounded(600));
    while (true) {
        t += 30 + int(random.bounded(60));
        if (t >= close)
            break;
        add("Hon", t);
        t += 180 + int(random.bounded(300));
        pieces += 5 + random.bounded(20);
        if (random.bounded(400) == 0) { // a power cut, back a few minutes later
            add("HLinOff", t);
            t += 300;
            add("HLinOn", t);
            continue;
        }
        add("Hoff", t);
    }
    add("HLinOff", close);
    return rows;
}

// Three downloads a day (at 08:00, 16:00 and midnight), each device after the other, until the table
// holds `TableRows` rows. Returns the last day that has rows.
QDate fillTable(Program &p)
{
    QSqlQuery(p.collected.db()).exec(QStringLiteral("PRAGMA synchronous=OFF")); // a bench, not a plant
    QRandomGenerator random(427);
    std::vector<qint64> pieces(Program::Devices + 1, 0);
    qint64 written = 0;
    QDate day = FirstDay;
    for (;; day = day.addDays(1)) {
        std::vector<QList<store::EventRow>> today(Program::Devices + 1);
        for (int a = 1; a <= Program::Devices; ++a)
            today[a] = dayOfDevice(day, a, pieces[a], random);
        for (const int shiftEnd : {8 * 3600, 16 * 3600, 24 * 3600}) {
            for (int a = 1; a <= Program::Devices; ++a) {
                QList<store::EventRow> download;
                while (!today[a].isEmpty() &&
                       QTime::fromString(today[a].first().time, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay() / 1000 <
                           shiftEnd) {
                    download << today[a].takeFirst();
                }
                download = download.mid(0, qsizetype(std::min<qint64>(download.size(), TableRows - written)));
                if (!store::WriteRows(p.collected.db(), quint8(a), download).ok)
                    return {};
                written += download.size();
                if (written == TableRows)
                    return day;
            }
        }
    }
}

void fillSection(Program &p, const QString &path)
{
    QSqlQuery count(p.collected.db());
    if (count.exec(QStringLiteral("SELECT count(*), max(DataLin) FROM tbHorimetro")) && count.next() &&
        count.value(0).toLongLong() == TableRows) {
        std::printf("Table: %lld rows already in %s\n", count.value(0).toLongLong(), qPrintable(path));
        return;
    }
    std::printf("Filling tbHorimetro with %lld rows of %d devices in %s ...\n", TableRows, Program::Devices,
                qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const QDate last = fillTable(p);
    std::printf("  filled up to %s in %.1f s, file %.0f MB\n", qPrintable(last.toString(Qt::ISODate)),
                timer.elapsed() / 1000.0, QFile(path).size() / 1048576.0);
}

// ---- section: date-range figures ("Resultado" of the ResultData tab) ------------------------------

void figuresSection(Program &p)
{
    std::printf("Resultado (worked time, timeline, pieces total) of one device:\n");
    store::SqliteRows rows(p.collected);
    analysis::DateRangeFigures figures(p.ctx, rows);
    auto resultado = [&](int address, QDate start, QDate end) {
        p.select(address);
        const analysis::DateTexts dates{QLocale().toString(start, QLocale::ShortFormat),
                                        QLocale().toString(end, QLocale::ShortFormat)};
        return [&figures, dates] {
            bool ateAgora = false;
            figures.Resultado(ateAgora, dates);
        };
    };
    auto hours = [](const std::optional<qint64> &s) { return analysis::thousandthsText(s); };
    measure("device 7, one month (June 2025)", 20, resultado(7, QDate(2025, 6, 1), QDate(2025, 6, 30)));
    const auto &r = figures.result();
    std::printf("    worked %s h, stopped %s h, energized %s h, switched off %s h, pieces %s, %s; %lld messages\n",
                qPrintable(hours(r.worked)), qPrintable(hours(r.stopped)), qPrintable(hours(r.energized)),
                qPrintable(hours(r.switchedOff)), qPrintable(r.pieces.value_or(QString())), qPrintable(r.stateLine),
                static_cast<long long>(r.messages.size()));
    // The same month's worked time by one plain SQL query, as a report writer would ask the file: each
    // work-on with the next row of its device (LEAD), without the walks' rules.
    double sqlHours = 0;
    measure("device 7, June 2025, plain SQL with LEAD", 20, [&] {
        QSqlQuery q(p.collected.db());
        q.setForwardOnly(true);
        q.exec(QStringLiteral(
            "SELECT total(julianday(nextDate || ' ' || nextOff) - julianday(DataLin || ' ' || Hon)) * 24 FROM "
            "(SELECT DataLin, Hon, LEAD(DataLin) OVER w AS nextDate, LEAD(Hoff) OVER w AS nextOff FROM tbHorimetro "
            "WHERE Endereco = 7 AND DataLin BETWEEN '2025-06-01' AND '2025-06-30' WINDOW w AS (ORDER BY id)) "
            "WHERE Hon IS NOT NULL AND nextOff IS NOT NULL"));
        sqlHours = q.next() ? q.value(0).toDouble() : -1;
    });
    std::printf("    worked %.3f h by the query\n", sqlHours);
    measure("device 7, one year (2025)", 5, resultado(7, QDate(2025, 1, 1), QDate(2025, 12, 31)));
    std::printf("    worked %s h, stopped %s h, energized %s h, switched off %s h\n",
                qPrintable(hours(r.worked)), qPrintable(hours(r.stopped)), qPrintable(hours(r.energized)),
                qPrintable(hours(r.switchedOff)));
    measure("device 20, one day (15/03/2025)", 20, resultado(20, QDate(2025, 3, 15), QDate(2025, 3, 15)));
}

// ---- section: "Visao Geral" and the timeline chart -------------------------------------------------

void overviewSection(Program &p)
{
    std::printf("Visao Geral (\"Resultado\" of every machine, with its periods):\n");
    const QList<analysis::OverviewMachine> machines = analysis::overviewMachines(p.ctx.machines);
    QList<analysis::OverviewRow> rows;
    auto overview = [&](QDate start, QDate end) {
        return [&, start, end] { rows = analysis::computeOverview(p.ctx, p.collected, machines, start, end); };
    };
    auto summary = [&rows] {
        qint64 worked = 0, periods = 0, messages = 0;
        for (const auto &row : rows) {
            worked += row.figures.worked.value_or(0);
            periods += row.figures.timeline.size();
            messages += row.figures.messages.size();
        }
        std::printf("    %lld machines, worked %s h in all, %lld periods, %lld messages\n",
                    static_cast<long long>(rows.size()), qPrintable(analysis::thousandthsText(worked)),
                    static_cast<long long>(periods), static_cast<long long>(messages));
    };
    measure("20 machines, one month (June 2025)", 10, overview(QDate(2025, 6, 1), QDate(2025, 6, 30)));
    summary();
    measure("20 machines, one year (2025)", 3, overview(QDate(2025, 1, 1), QDate(2025, 12, 31)));
    summary();
    // The same month's worked time of every machine by plain SQL (a work-on paired with the next row):
    // what a query alone costs, without the walks' rules.
    qint64 sqlWorked = 0;
    measure("plain SQL LEAD, 20 machines, June 2025", 10, [&] {
        QSqlQuery q(p.collected.db());
        q.exec(QStringLiteral(
            "SELECT SUM((julianday(nd || ' ' || nh) - julianday(DataLin || ' ' || Hon)) * 86400) FROM "
            "(SELECT DataLin, Hon, LEAD(DataLin) OVER w AS nd, LEAD(Hoff) OVER w AS nh FROM tbHorimetro "
            "WHERE DataLin >= '2025-06-01' AND DataLin < '2025-07-01' WINDOW w AS (PARTITION BY Endereco ORDER BY id)) "
            "WHERE Hon <> '' AND nh <> ''"));
        sqlWorked = q.next() ? q.value(0).toLongLong() : -1;
    });
    std::printf("    worked %s h in all\n", qPrintable(analysis::thousandthsText(sqlWorked)));

    // The stops list of one machine over the year, as the "Paradas" window and `stops` give it.
    store::SqliteRows source(p.collected);
    analysis::DateRangeFigures quiet(p.ctx, source);
    analysis::Stops stops;
    measure("stops list, machine 7, one year", 5, [&] {
        quiet.ResultadoOf(7, QDate(2025, 1, 1), QDate(2025, 12, 31));
        stops = analysis::stopsOf(quiet.result().timeline);
    });
    std::printf("    %s\n", qPrintable(analysis::stopsSummary(stops)));

    // `chart --png` of machine 7 over the year: its figures, fault records, the drawing and the PNG.
    QByteArray png;
    measure("chart --png, machine 7, one year", 5, [&] {
        quiet.ResultadoOf(7, QDate(2025, 1, 1), QDate(2025, 12, 31));
        const analysis::Timeline &t = quiet.result().timeline;
        const QList<analysis::FaultMark> faults =
            analysis::faultMarks(p.collected.db(), 7, QDate(2025, 1, 1), QDate(2025, 12, 31));
        const QString caption = QStringLiteral("7 - Maquina 7"), empty;
        QImage image(1000, 220, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            const analysis::ChartContent content{t, faults, caption, empty, t.start(), t.end()};
            analysis::paintTimelineChart(painter, analysis::ChartGeometry(QGuiApplication::font(), image.size(), content),
                                         analysis::ChartColours::of(QGuiApplication::palette()), content);
        }
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    });
    std::printf("    1000 x 220 pixels, %lld bytes of PNG\n", static_cast<long long>(png.size()));

    // The chart of machine 7 over the year, as the ResultData tab draws it, 1000 pixels wide.
    const analysis::Timeline year = rows.value(6).figures.timeline;
    app::TimelineChart chart;
    chart.resize(1000, 220);
    chart.setTimeline(year);
    QPixmap target(chart.size());
    std::printf("Timeline chart, machine 7 over 2025 (%lld periods), 1000 x 220 pixels:\n",
                static_cast<long long>(year.size()));
    measure("repaint, whole year", 50, [&] { chart.render(&target); });
    measure("zoom step and repaint", 50, [&] {
        chart.zoomAt(0.8, 500);
        if (chart.viewEnd() - chart.viewStart() <= app::TimelineChart::MinimumSpan)
            chart.resetView();
        chart.render(&target);
    });
    chart.resetView();
    chart.zoomAt(0.1, 500); // about five weeks in sight
    qint64 step = (chart.viewEnd() - chart.viewStart()) / 20;
    measure("pan step (a twentieth) and repaint", 50, [&] {
        if (chart.viewEnd() + step > year.end() || chart.viewStart() + step < year.start())
            step = -step;
        chart.setView(chart.viewStart() + step, chart.viewEnd() + step);
        chart.render(&target);
    });
}

// ---- section: the data-logger table window (Button7 of the Coletar tab) --------------------------

constexpr qint64 WindowRows = 1000000;

void tableWindowSection(Program &p, const QTemporaryDir &dir)
{
    // The first million rows of the filled table, in a file of their own.
    const QString path = dir.filePath(QStringLiteral("window.sqlite"));
    store::Table table{QStringLiteral("tbHorimetro")};
    if (!table.open(path))
        return;
    QSqlQuery copy(table.db());
    copy.exec(QStringLiteral("ATTACH DATABASE '%1' AS filled").arg(p.collected.db().databaseName()));
    copy.exec(QStringLiteral("INSERT INTO tbHorimetro SELECT * FROM filled.tbHorimetro ORDER BY id LIMIT %1").arg(WindowRows));
    copy.exec(QStringLiteral("DETACH DATABASE filled"));
    std::printf("Table window over %lld rows of tbHorimetro:\n", WindowRows);
    app::Settings settings;
    settings.caminho = path;
    store::Collector collector(p.ctx, table);
    qint64 lastId = -1;
    auto open = [&](bool toTheLastRow) {
        return [&, toTheLastRow] {
            app::TFDataBase window(p.ctx, settings, table, collector);
            window.showPath(path);
            window.show();
            QApplication::processEvents();
            if (toTheLastRow) {
                auto *grid = window.findChild<QTableView *>(QStringLiteral("DBGrid1"));
                grid->scrollToBottom();
                grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 0));
                QApplication::processEvents();
                lastId = grid->model()->index(grid->model()->rowCount() - 1, 16).data().toLongLong();
            }
        };
    };
    measure("open the window", 5, open(false));
    measure("open and go to the last row", 5, open(true));
    std::printf("    last row shown: id %lld\n", lastId);
}

// ---- section: fault records (alarm lookup and "Busca Falha" on tbFalhas) ---------------------------

// A year of one-minute polls of 20 devices is about 10 million rows; this is a tenth of that: 50,000
// polls, all "ok" but device 7 failing for polls 10,000 to 10,049 and device 3 at the last poll.
constexpr int FaultPolls = 50000;
constexpr int FaultDevices = 20;

bool fillFaults(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN")))
        return false;
    q.prepare(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                             "VALUES (?, ?, ?, ?, ?)"));
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    for (int poll = 0; poll < FaultPolls; ++poll) {
        const QDateTime t = start.addSecs(60LL * poll);
        const QString date = t.date().toString(Qt::ISODate), time = t.time().toString(QStringLiteral("HH:mm:ss"));
        for (int a = 1; a <= FaultDevices; ++a) {
            const bool fault = (a == 7 && poll >= 10000 && poll < 10050) || (a == 3 && poll == FaultPolls - 1);
            q.addBindValue(a);
            q.addBindValue(QStringLiteral("Maquina %1").arg(a));
            q.addBindValue(date);
            q.addBindValue(time);
            q.addBindValue(fault ? QStringLiteral("Contador") : QStringLiteral("ok"));
            if (!q.exec())
                return false;
        }
    }
    return QSqlQuery(db).exec(QStringLiteral("COMMIT"));
}

void faultsSection()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("dados"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        const QSqlDatabase db = store::openDatabase(store::DatabasePath);
        std::printf("Fault records: filling tbFalhas with %d rows ...\n", FaultPolls * FaultDevices);
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        if (!fillFaults(db)) {
            std::printf("  cannot fill tbFalhas\n");
            QDir::setCurrent(previous);
            return;
        }
        std::printf("  filled in %.1f s\n", timer.elapsed() / 1000.0);

        // The alarm after the last poll: the largest id before it, then its first fault.
        const qint64 beforeLastPoll = qint64(FaultPolls - 1) * FaultDevices;
        std::optional<analysis::FaultRow> alarm;
        measure("alarm lookup after the last poll", 50, [&] {
            analysis::lastFaultId(db);
            alarm = analysis::firstFaultAbove(db, beforeLastPoll);
        });
        std::printf("    found row %lld (%s)\n", alarm ? alarm->id : -1LL, alarm ? qPrintable(alarm->nomeServo) : "none");

        // One search step: the next fault from a row (by the key and the index of the faulty rows);
        // then the grid's row number of what it found, to make it current.
        std::optional<analysis::FaultRow> found;
        const auto step = [&](qint64 from) { return [&, from] { analysis::nextFaultFrom(db, from, found); }; };
        measure("search step from the first row", 20, step(1));
        std::printf("    found row %lld\n", found ? found->id : -1LL);
        measure("search step past 800,000 \"ok\" rows", 20, step(10050LL * FaultDevices));
        std::printf("    found row %lld\n", found ? found->id : -1LL);
        std::optional<qint64> row;
        measure("grid row of the last row found", 20, [&] { row = analysis::faultRowNumber(db, found->id); });
        std::printf("    grid row %lld\n", row ? *row : -1LL);
    }
    store::closeDatabase(store::DatabasePath);
    QDir::setCurrent(previous);
}

} // namespace

int main(int argc, char **argv)
{
    // The table window is measured as a real window, offscreen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTemporaryDir dir;
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--faults"))) {
        faultsSection();
        return 0;
    }
    const qsizetype db = arguments.indexOf(QStringLiteral("--db"));
    const QString path = db > 0 && db + 1 < arguments.size() ? arguments.at(db + 1)
                                                             : dir.filePath(QStringLiteral("MX4270.sqlite"));
    Program p;
    if (!p.collected.open(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    fillSection(p, path);
    if (arguments.contains(QStringLiteral("--overview"))) {
        overviewSection(p);
        return 0;
    }
    figuresSection(p);
    overviewSection(p);
    tableWindowSection(p, dir);
    faultsSection();
    return 0;
}
