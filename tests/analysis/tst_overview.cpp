#include "analysis/overview.h"
#include "analysis/production.h"
#include "analysis/stops.h"
#include "store/sqliterows.h"
#include "support/csvtext.h"
#include "link/localtext.h"
#include "link/selection.h"
#include "support/offlinebench.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using analysis::OverviewColumn;

// The overview of all machines: each row is that machine's "Resultado", the walks' messages are
// gathered once naming the machines, the steps let the events in and a new request cancels the old.
class TestOverview : public QObject {
    Q_OBJECT

    struct Fixture {
        OfflineBench bench;
        store::Table table{QStringLiteral("tbHorimetro")};

        Fixture()
        {
            bench.clock.time = QDateTime(QDate(2026, 12, 15), QTime(9, 30)); // the day after the days counted
            table.open(bench.dir.filePath(QStringLiteral("MX4270.sqlite")));
            bench.ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "", "Fresa 4", "Solda 5"};
        }
        ~Fixture()
        {
            const QString path = table.db().databaseName();
            table.close();
            store::closeDatabase(path);
        }
        void add(int address, const QVariant &date, const QString &event, const QVariant &contador = {})
        {
            const QStringList parts = event.split(QLatin1Char(' '));
            QSqlQuery q(table.db());
            q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, Contador, %1) VALUES (?, ?, ?, ?)")
                          .arg(parts.value(0)));
            q.addBindValue(address);
            q.addBindValue(date);
            q.addBindValue(contador);
            q.addBindValue(parts.value(1));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        void addDay(int address, const QString &isoDate, const QStringList &events)
        {
            for (const QString &e : events)
                add(address, isoDate, e, ++pieces);
        }
        int pieces = 100;
        // "Resultado" of one machine through the tab's own path: selection and date boxes. The state line
        // starts empty, as the overview's row does (a machine without rows leaves it as it was).
        analysis::ResultFigures resultado(int address, const QString &start, const QString &end)
        {
            bench.info.setEdit(1, QString());
            bench.info.setEdit1Colour(std::nullopt);
            devlink::RebuildSelection(bench.ctx, {address});
            store::SqliteRows rows(table);
            analysis::DateRangeFigures figures(bench.ctx, rows);
            bool ateAgora = false;
            figures.Resultado(ateAgora, {start, end});
            return figures.result();
        }
        // Interleaved downloads of four machines over two days, with the troubles the walks tell.
        void fill()
        {
            addDay(1, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00"});
            addDay(2, "2026-12-14", {"HLinOn 06:00:00", "Hon 06:30:00"});
            addDay(1, "2026-12-14", {"Hon 13:00:00", "Hoff 17:00:00", "HLinOff 18:00:00"});
            add(2, "14/12/2026", "Hoff 07:00:00"); // a date that cannot be read: E064
            addDay(2, "2026-12-15", {"Hoff 02:00:00", "HLinOff 03:00:00"});
            addDay(4, "2026-12-15", {"Hon 08:00:00", "HLinOn 09:00:00", "Hoff 10:00:00"}); // E060A
            add(5, "2026-12-15", "Hoff 8h30"); // the worked time cannot read it: the command would stop
            add(1, "2026-12-15", "HLinOn 07:00:00");
            add(2, "2026-12-15", "HLinOn 07:00:00", 900);
        }
    };

    static QString hours(const std::optional<qint64> &seconds)
    {
        return seconds ? analysis::thousandthsText(*seconds) : QStringLiteral("-");
    }
    // What the tab would show of a result.
    static QStringList shownBoxes(const analysis::ResultFigures &r)
    {
        const auto state = r.lastState.value_or(analysis::LastState{});
        return {hours(r.worked),
                hours(r.stopped),
                hours(r.energized),
                hours(r.switchedOff),
                r.pieces.value_or(QStringLiteral("-")),
                r.stateLine,
                r.lastState ? QStringLiteral("%1 %2 %3").arg(int(state.state)).arg(state.date.toString(Qt::ISODate), state.time)
                            : QString()};
    }

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void machinesOfTheList()
    {
        const QStringList list{"Tx_Todas", "Prensa 1", "Torno 2", "", "Fresa 4"};
        QList<int> addresses;
        for (const auto &m : analysis::overviewMachines(list))
            addresses << m.address;
        QCOMPARE(addresses, (QList<int>{1, 2, 4}));
        addresses.clear();
        for (const auto &m : analysis::overviewMachines(list, {4, 2, 4, 9}))
            addresses << m.address;
        QCOMPARE(addresses, (QList<int>{2, 4}));
        QCOMPARE(analysis::overviewMachines(list, {4}).first().name, "Fresa 4");
    }

    // Every row is that machine's "Resultado": the same boxes, the same messages, the same periods.
    void eachRowIsTheMachinesResultado_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("first day") << "14/12/2026" << "14/12/2026";
        QTest::newRow("both days") << "14/12/2026" << "15/12/2026";
        QTest::newRow("second day") << "15/12/2026" << "15/12/2026";
        QTest::newRow("a week without rows") << "01/12/2026" << "07/12/2026";
        QTest::newRow("start after end") << "16/12/2026" << "14/12/2026";
    }
    void eachRowIsTheMachinesResultado()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        Fixture f;
        f.fill();
        const QDate from = *devlink::readDate(start, QDate(2026, 12, 14));
        const QDate to = *devlink::readDate(end, QDate(2026, 12, 14));
        const auto machines = analysis::overviewMachines(f.bench.ctx.machines);
        const QList<analysis::OverviewRow> rows = analysis::computeOverview(f.bench.ctx, f.table, machines, from, to);
        QCOMPARE(rows.size(), 4);
        for (const analysis::OverviewRow &row : rows) {
            f.bench.prompts.shown.clear();
            std::optional<analysis::ResultFigures> own;
            try {
                own = f.resultado(row.machine.address, start, end);
            } catch (const std::exception &e) {
                // The window's error box; the overview keeps its text as the machine's last message.
                QCOMPARE(row.figures.messages.last(), QString::fromLocal8Bit(e.what()));
                QCOMPARE(row.figures.messages.mid(0, row.figures.messages.size() - 1), f.bench.prompts.shown);
                QVERIFY(!row.figures.worked);
                continue;
            }
            QCOMPARE(shownBoxes(row.figures), shownBoxes(*own));
            QCOMPARE(own->stateLine, f.bench.info.edit(1));
            QCOMPARE(row.figures.messages, own->messages);
            QCOMPARE(row.figures.messages, f.bench.prompts.shown);
            QCOMPARE(row.figures.worked, own->worked);
            QCOMPARE(row.figures.stopped, own->stopped);
            QCOMPARE(row.figures.energized, own->energized);
            QCOMPARE(row.figures.switchedOff, own->switchedOff);
            QCOMPARE(row.figures.stateColour, own->stateColour);
            QCOMPARE(row.figures.timeline.periods(), own->timeline.periods());
            QCOMPARE(analysis::overviewText(row, OverviewColumn::Trabalhado), own->worked ? hours(own->worked) : QString());
        }
    }

    // The cells of the one-day example, and of a machine without rows: switched off, zero figures.
    void cells()
    {
        Fixture f;
        f.fill();
        const auto rows = analysis::computeOverview(f.bench.ctx, f.table, analysis::overviewMachines(f.bench.ctx.machines),
                                                    QDate(2026, 12, 14), QDate(2026, 12, 14));
        QStringList first;
        for (int c = 0; c < analysis::OverviewColumns; ++c)
            first << analysis::overviewText(rows[0], OverviewColumn(c));
        QCOMPARE(first, (QStringList{"Prensa 1", "1", "", "8,000", "3,000", "11,000", "13,000", "33,3", "72,7", "3",
                                     "3,000", "108", "7"}));
        QCOMPARE(rows[0].figures.timeline.total(analysis::MachineState::Trabalhando), 8 * 3600);

        const analysis::OverviewRow &empty = rows[2]; // machine 4: nothing on the 14th
        QCOMPARE(empty.machine.address, 4);
        QStringList cells;
        for (int c = 0; c < analysis::OverviewColumns; ++c)
            cells << analysis::overviewText(empty, OverviewColumn(c));
        QCOMPARE(cells, (QStringList{"Fresa 4", "4", "", "0,000", "0,000", "0,000", "24,000", "0,0", "", "0", "0,000",
                                     "", ""}));
        // Pieces as the tab's box and the report's JSON give them: nothing, not a count of 0.
        const QJsonObject json = analysis::overviewJson({empty}, QDate(2026, 12, 14), QDate(2026, 12, 14), {});
        QCOMPARE(json.value("maquinas").toArray().at(0).toObject().value("tePecas").toString(),
                 cells.at(int(OverviewColumn::Pecas)));
        QCOMPARE(empty.figures.messages, QStringList());
        QCOMPARE(empty.figures.timeline.periods(),
                 (QList<analysis::Period>{{analysis::MachineState::Desligado, analysis::momentOf(QDate(2026, 12, 14)),
                                           analysis::momentOf(QDate(2026, 12, 15))}}));
        QCOMPARE(analysis::overviewSortKey(rows[0], OverviewColumn::Trabalhado), QVariant(qint64(8 * 3600)));
        QCOMPARE(analysis::overviewSortKey(rows[0], OverviewColumn::Pecas), QVariant(108LL));
    }

    // The messages of the walks, once each, naming the machines that told them.
    void messagesGatheredOnce()
    {
        Fixture f;
        f.fill();
        f.add(1, "15/12/2026", "Hoff 09:00:00"); // machine 1 has an unreadable date too
        const auto rows = analysis::computeOverview(f.bench.ctx, f.table, analysis::overviewMachines(f.bench.ctx.machines),
                                                    QDate(2026, 12, 14), QDate(2026, 12, 15));
        QCOMPARE(f.bench.prompts.shown, QStringList()); // nothing told while computing
        const QStringList gathered = analysis::gatheredMessages(rows);
        QCOMPARE(gathered.size(), 3);
        QCOMPARE(gathered[0], "Data no padrao errado ou nula. E064 (1 Prensa 1; 2 Torno 2)");
        QCOMPARE(gathered[1], "Erro desconhecido. E060A (4 Fresa 4)");
        QVERIFY2(gathered[2].startsWith("'8h30' nao e uma hora valida") && gathered[2].endsWith("(5 Solda 5)"),
                 qPrintable(gathered[2]));
    }

    // The pieces made: the counter's rises; a drop is a reset from which the counter counted from zero;
    // texts that are no count are passed over.
    void piecesRise_data()
    {
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<qint64>("produced"); // -1: nothing counted
        QTest::newRow("rising") << QStringList{"100", "120", "150"} << qint64(50);
        QTest::newRow("one download's rows share a reading") << QStringList{"100", "100", "100"} << qint64(0);
        QTest::newRow("a reset") << QStringList{"500", "520", "10", "40"} << qint64(60);
        QTest::newRow("reset to zero") << QStringList{"500", "0", "25"} << qint64(25);
        QTest::newRow("two resets") << QStringList{"90", "3", "8", "1", "2"} << qint64(3 + 5 + 1 + 1);
        QTest::newRow("no counts among them") << QStringList{"", "100", "x", "-5", " 130 "} << qint64(30);
        QTest::newRow("a single reading") << QStringList{"7"} << qint64(0);
        QTest::newRow("no reading") << QStringList{"", "abc"} << qint64(-1);
        QTest::newRow("past 32 bits") << QStringList{"4294967290", "4294967300"} << qint64(10);
    }
    void piecesRise()
    {
        QFETCH(QStringList, readings);
        QFETCH(qint64, produced);
        analysis::PiecesRise rise;
        for (const QString &r : readings)
            rise.feed(r.toUtf8());
        QCOMPARE(rise.produced().value_or(-1), produced);
    }

    // Over the range's rows of the machine, in collection order, across the shift collection's reset: on
    // the ResultData tab, in the overview's cell and in its JSON.
    void producedAcrossAReset()
    {
        Fixture f;
        f.bench.clock.time = QDateTime(QDate(2026, 12, 20), QTime(8, 0));
        f.add(1, "2026-12-10", "HLinOn 07:00:00", 500);
        f.add(1, "2026-12-10", "Hon 08:00:00", 500);
        f.add(2, "2026-12-10", "Hon 08:00:00", 9000); // another machine's counter
        f.add(1, "2026-12-10", "Hoff 12:00:00", 520);
        f.add(1, "2026-12-10", "Hon 13:00:00"); // no counter stored
        f.add(1, "2026-12-11", "Hoff 06:00:00", 10); // reset at the collection
        f.add(1, "2026-12-11", "Hon 07:00:00", 40);
        f.add(1, "2026-12-12", "Hoff 08:00:00", 45);
        const auto produced = [&f](const QString &start, const QString &end) -> qint64 {
            const analysis::ResultFigures r = f.resultado(1, start, end);
            return r.producedRan ? r.produced.value_or(-1) : qint64(-2);
        };
        QCOMPARE(produced("10/12/2026", "11/12/2026"), qint64(20 + 10 + 30));
        QCOMPARE(produced("11/12/2026", "12/12/2026"), qint64(30 + 5));
        QCOMPARE(produced("10/12/2026", "10/12/2026"), qint64(20));
        QCOMPARE(produced("01/12/2026", "05/12/2026"), qint64(-1));
        QCOMPARE(f.resultado(1, "10/12/2026", "11/12/2026").pieces, "40");

        const auto rows = analysis::computeOverview(f.bench.ctx, f.table, analysis::overviewMachines(f.bench.ctx.machines),
                                                    QDate(2026, 12, 10), QDate(2026, 12, 11));
        QCOMPARE(analysis::overviewText(rows[0], OverviewColumn::Produzidas), "60");
        QCOMPARE(analysis::overviewText(rows[1], OverviewColumn::Produzidas), "0"); // one reading
        QCOMPARE(analysis::overviewText(rows[2], OverviewColumn::Produzidas), ""); // machine 4: no reading
        const QJsonArray json = analysis::overviewJson(rows, QDate(2026, 12, 10), QDate(2026, 12, 11), f.bench.clock.now())
                                    .value("maquinas")
                                    .toArray();
        QCOMPARE(json[0].toObject().value("pecasProduzidas").toInt(-1), 60);
        QVERIFY(json[2].toObject().value("pecasProduzidas").isNull());
    }

    // Every stop of a hand-made day: start, end and duration; count, total, longest and short stops. The
    // power-on hour before work is a stop, as the stopped time counts it; the stops' total is that time.
    void stopsOfAHandMadeDay_data()
    {
        QTest::addColumn<qint64>("shortBelow");
        QTest::addColumn<int>("shortStops");
        QTest::newRow("the default 120 s") << analysis::DefaultShortStopSeconds << 1;
        QTest::newRow("91 s") << qint64(91) << 1;
        QTest::newRow("90 s: not shorter than itself") << qint64(90) << 0;
        QTest::newRow("half an hour") << qint64(1801) << 3;
    }
    void stopsOfAHandMadeDay()
    {
        QFETCH(qint64, shortBelow);
        QFETCH(int, shortStops);
        Fixture f;
        f.bench.clock.time = QDateTime(QDate(2026, 12, 20), QTime(8, 0));
        f.addDay(1, "2026-12-10", {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 12:01:30", "Hoff 12:31:30",
                                   "Hon 13:01:30", "Hoff 16:00:00", "Hon 16:10:00", "Hoff 17:00:00", "HLinOff 18:00:00"});
        f.addDay(1, "2026-12-11", {"HLinOn 07:00:00", "Hon 07:10:00", "Hoff 20:00:00"}); // stopped up to midnight
        const analysis::ResultFigures day = f.resultado(1, "10/12/2026", "10/12/2026");
        const analysis::Stops stops = analysis::stopsOf(day.timeline, shortBelow);
        const auto at = [](int h, int m, int s = 0) { return analysis::momentOf(QDate(2026, 12, 10), h * 3600 + m * 60 + s); };
        QCOMPARE(stops.list, (QList<analysis::Stop>{{at(7, 0), at(8, 0)},
                                                    {at(12, 0), at(12, 1, 30)},
                                                    {at(12, 31, 30), at(13, 1, 30)},
                                                    {at(16, 0), at(16, 10)},
                                                    {at(17, 0), at(18, 0)}}));
        QCOMPARE(stops.count(), 5);
        QCOMPARE(stops.total, 3600 + 90 + 1800 + 600 + 3600);
        QCOMPARE(stops.longest, 3600);
        QCOMPARE(stops.shortStops, shortStops);
        QCOMPARE(stops.total, *day.stopped);
        QCOMPARE(analysis::stopTexts(stops.list[1]), (QStringList{"10/12/2026 12:00:00", "10/12/2026 12:01:30", "0:01:30"}));

        const analysis::Stops two = analysis::stopsOf(f.resultado(1, "10/12/2026", "11/12/2026").timeline, shortBelow);
        QCOMPARE(two.count(), 7);
        QCOMPARE(two.list.last(), (analysis::Stop{analysis::momentOf(QDate(2026, 12, 11), 20 * 3600),
                                                  analysis::momentOf(QDate(2026, 12, 12))}));
        QCOMPARE(two.longest, 4 * 3600);

        const auto rows = analysis::computeOverview(f.bench.ctx, f.table, analysis::overviewMachines(f.bench.ctx.machines, {1}),
                                                    QDate(2026, 12, 10), QDate(2026, 12, 10));
        QCOMPARE(analysis::overviewText(rows[0], OverviewColumn::Paradas), "5");
        QCOMPARE(analysis::overviewText(rows[0], OverviewColumn::TempoParadas), "2,691"); // 9690 s
        // Worked 8:18:30 of the range's 24 h and of its 11 powered hours.
        QCOMPARE(analysis::overviewText(rows[0], OverviewColumn::Percentual), "34,6");
        QCOMPARE(analysis::overviewText(rows[0], OverviewColumn::PercentualEnergizado), "75,5");
        QCOMPARE(analysis::stopsSummary(stops), QStringLiteral("Paradas: 5; total 2:41:30; mais longa 1:00:00; curtas "
                                                               "(menos de %1 s): %2")
                                                    .arg(shortBelow)
                                                    .arg(shortStops));
    }

    // The table in the export's form reads back as the overview shows it.
    void csvReadsBack()
    {
        Fixture f;
        f.bench.clock.time = QDateTime(QDate(2026, 12, 20), QTime(8, 0));
        f.fill();
        f.bench.ctx.machines[1] = QStringLiteral("Prensa \"A\", 1");
        const auto rows = analysis::computeOverview(f.bench.ctx, f.table, analysis::overviewMachines(f.bench.ctx.machines),
                                                    QDate(2026, 12, 14), QDate(2026, 12, 14));
        const QByteArray csv = analysis::overviewCsv(rows);
        QVERIFY(csv.endsWith("\r\n"));
        const QList<QStringList> table = csvRows(csv);
        QCOMPARE(table.size(), rows.size() + 1);
        QCOMPARE(table[0], analysis::overviewTextHeadings());
        QCOMPARE(table[0].first(), "Maquina");
        QCOMPARE(table[0].size(), analysis::OverviewColumns - 1);
        for (qsizetype r = 0; r < rows.size(); ++r)
            QCOMPARE(table[r + 1], analysis::overviewTextCells(rows[r]));
        QCOMPARE(table[1], (QStringList{"Prensa \"A\", 1", "1", "8,000", "3,000", "11,000", "13,000", "33,3", "72,7", "3",
                                        "3,000", "108", "7"}));
    }

    // In steps on the event loop: rows come one by one, a new start cancels the run in progress, and no
    // step runs while a command holds the program.
    void steps()
    {
        Fixture f;
        f.fill();
        analysis::OverviewRun run(f.bench.ctx, f.table);
        run.stepMs = 0; // one machine a step
        QSignalSpy rows(&run, &analysis::OverviewRun::rowReady);
        QSignalSpy finished(&run, &analysis::OverviewRun::finished);
        QSignalSpy cancelled(&run, &analysis::OverviewRun::cancelled);
        const auto machines = analysis::overviewMachines(f.bench.ctx.machines);
        run.start(machines, QDate(2026, 12, 14), QDate(2026, 12, 14));
        QVERIFY(run.running());
        QCOMPARE(run.rows().size(), 0); // nothing before the event loop runs
        QCoreApplication::processEvents();
        QCOMPARE(run.rows().size(), 1);
        run.start(machines, QDate(2026, 12, 15), QDate(2026, 12, 15));
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(run.rows().size(), 0);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(run.rows().size(), 4);
        for (const auto &row : run.rows())
            QCOMPARE(row.start, QDate(2026, 12, 15));
        QCOMPARE(run.computedAt(), f.bench.clock.now());

        // A command holds the guard: the run waits for it.
        finished.clear();
        f.bench.ctx.guard.run([&] {
            run.start(machines, QDate(2026, 12, 14), QDate(2026, 12, 14));
            QTest::qWait(120);
            QCOMPARE(run.rows().size(), 0);
        });
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(run.rows().size(), 4);

        run.start(machines, QDate(2026, 12, 14), QDate(2026, 12, 14));
        run.cancel();
        QVERIFY(!run.running());
        QTest::qWait(20);
        QCOMPARE(run.rows().size(), 0);
    }
};

MORVANE_TEST_MAIN(TestOverview)
#include "tst_overview.moc"
