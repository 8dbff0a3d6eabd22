#include "analysis/figures.h"
#include "link/localtext.h"
#include "link/selection.h"
#include "store/database.h"
#include "store/sqliterows.h"
#include "support/offlinebench.h"
#include "support/testmain.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <optional>

using analysis::DateRangeFigures;

// The date-range figures of the "ResultData" tab: display forms, date entry, worked and stopped time,
// energized and switched-off time, the state line and the pieces total, on a collected table.
class TestFigures : public QObject {
    Q_OBJECT

    struct Fixture {
        OfflineBench bench;
        store::Table table{QStringLiteral("tbHorimetro")};
        store::SqliteRows rows{table};
        DateRangeFigures figures{bench.ctx, rows};
        analysis::DateTexts texts; // as typed in the date boxes

        explicit Fixture(bool programSchema = true)
        {
            // A week after the days the tests count: they are past days, counted to their midnight.
            bench.clock.time = QDateTime(QDate(2026, 12, 21), QTime(9, 5, 30));
            const QString path = bench.dir.filePath(QStringLiteral("MX4270.sqlite"));
            if (!programSchema) { // a file made elsewhere: the table without any index
                QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
                raw.setDatabaseName(path);
                raw.open();
                QSqlQuery(raw).exec(QStringLiteral(
                    "CREATE TABLE tbHorimetro (id INTEGER PRIMARY KEY, Endereco INTEGER, NomeServo TEXT, Contador "
                    "LARGEINT, DataLin DATE, Hon TEXT, Hoff TEXT, HLinOn TEXT, HLinOff TEXT)"));
                raw.close();
                raw = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("raw"));
            }
            table.open(path);
            bench.ctx.machines << QStringLiteral("Tx_Todas");
            for (int a = 1; a <= 12; ++a)
                bench.ctx.machines << QStringLiteral("Maquina %1").arg(a);
            select({3});
            dates(QStringLiteral("14/12/2026"), QStringLiteral("14/12/2026"));
        }
        ~Fixture()
        {
            const QString path = table.db().databaseName();
            table.close();
            store::closeDatabase(path);
        }

        void select(const QList<int> &addresses) { devlink::RebuildSelection(bench.ctx, addresses); }
        void dates(const QString &start, const QString &end) { texts = {start, end}; }
        // One event row: "HLinOn 07:00:00", "Hon 08:00", "Hoff ...", "HLinOff ...", or "-" for a row
        // without an event.
        void add(int address, const QVariant &date, const QString &event, const QVariant &contador = {})
        {
            const QStringList parts = event.split(QLatin1Char(' '));
            QSqlQuery q(table.db());
            const QString column = parts.size() == 2 ? parts[0] : QStringLiteral("Hon");
            q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, Contador, %1) VALUES (?, ?, ?, ?)")
                          .arg(column));
            q.addBindValue(address);
            q.addBindValue(date);
            q.addBindValue(contador);
            q.addBindValue(parts.size() == 2 ? QVariant(parts[1]) : QVariant());
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // Events with the pieces counter the device stores with each.
        void addDay(int address, const QString &isoDate, const QStringList &events)
        {
            for (const QString &e : events)
                add(address, isoDate, e, ++pieces);
        }
        int pieces = 100;
        void resultado()
        {
            bool ateAgora = false;
            figures.Resultado(ateAgora, texts);
        }
        // What the tab shows in a box after the command, from the figures it found, and the info lines.
        QString box(const char *name) const
        {
            const analysis::ResultFigures &r = figures.result();
            auto hours = [](const std::optional<qint64> &s) { return analysis::thousandthsText(s); };
            auto hm = [](const std::optional<qint64> &s) { return analysis::hoursMinutesText(s); };
            const QByteArray n(name);
            const std::pair<const char *, QString> figureBoxes[] = {
                {"teTrabalhado", hours(r.worked)},      {"teTrabalhoSexa", hm(r.worked)},
                {"teParado", hours(r.stopped)},         {"teParadoSexa", hm(r.stopped)},
                {"teEnergizado", hours(r.energized)},   {"teEnergizadoSexa", hm(r.energized)},
                {"teTDesligado", hours(r.switchedOff)}, {"teTDesligadoSexa", hm(r.switchedOff)},
                {"tePecas", r.pieces.value_or(QString())}};
            for (const auto &[box, text] : figureBoxes)
                if (n == box)
                    return text;
            if (n == "Label20")
                return !r.untilNow ? QStringLiteral("(as it was)")
                       : r.untilNow->checked ? QStringLiteral("Ate ") + analysis::momentText(r.untilNow->at)
                                             : QStringLiteral("Ate agora");
            if (n.startsWith("Edit"))
                return bench.info.edit(n.mid(4).toInt());
            if (n.startsWith("Label"))
                return bench.info.label(n.mid(5).toInt());
            return QStringLiteral("(no such box)");
        }
        QStringList boxes() const
        {
            QStringList texts;
            for (const char *name : {"teTrabalhado", "teTrabalhoSexa", "teParado", "teParadoSexa", "teEnergizado",
                                     "teEnergizadoSexa", "teTDesligado", "teTDesligadoSexa", "tePecas", "Label20",
                                     "Label1", "Edit1", "Label2", "Edit2", "Label3", "Edit3"})
                texts << box(name);
            return texts;
        }
        QStringList messages() const { return figures.result().messages; }
    };

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void displayForms_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("thousandths");
        QTest::addColumn<QString>("hoursMinutes");
        QTest::newRow("a year, no grouping") << qint64(365 * 86400) << "8760,000" << "8760:00";
        QTest::newRow("08:00 to 08:13") << qint64(13 * 60) << "0,216" << "0:13";
        QTest::newRow("half an hour") << qint64(1800) << "0,500" << "0:30";
        QTest::newRow("2:59:59 truncated") << qint64(3 * 3600 - 1) << "2,999" << "2:59";
        QTest::newRow("nothing") << qint64(0) << "0,000" << "0:00";
        QTest::newRow("events out of order") << qint64(-5400) << "-1,500" << "-1:30";
    }
    void displayForms()
    {
        QFETCH(qint64, seconds);
        QTEST(analysis::thousandthsText(seconds), "thousandths");
        QTEST(analysis::hoursMinutesText(seconds), "hoursMinutes");
    }

    // What the date boxes hold reads back as the date, in the system's short form of each locale or ISO.
    void dateEntry_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("date"); // invalid: not a date
        const QDate today(2026, 12, 14);
        QTest::newRow("pt_BR short date") << "pt_BR" << "01/02/2024" << today << QDate(2024, 2, 1);
        QTest::newRow("pt_BR one-digit day and month") << "pt_BR" << "1/2/2024" << today << QDate(2024, 2, 1);
        QTest::newRow("pt_BR blanks around") << "pt_BR" << " 14/12/2026 " << today << QDate(2026, 12, 14);
        QTest::newRow("pt_BR no such day") << "pt_BR" << "31/02/2024" << today << QDate();
        QTest::newRow("pt_BR ISO date") << "pt_BR" << "2024-02-01" << today << QDate(2024, 2, 1);
        QTest::newRow("pt_BR ISO, no such day") << "pt_BR" << "2024-02-31" << today << QDate();
        QTest::newRow("pt_BR two-digit year") << "pt_BR" << "14/12/26" << today << QDate(2026, 12, 14);
        QTest::newRow("pt_BR three-digit year") << "pt_BR" << "14/12/202" << today << QDate();
        QTest::newRow("pt_BR trailing text") << "pt_BR" << "14/12/2026 x" << today << QDate();
        QTest::newRow("pt_BR no year") << "pt_BR" << "14/12" << today << QDate();
        QTest::newRow("pt_BR empty") << "pt_BR" << "" << today << QDate();
        QTest::newRow("en_US as shown") << "en_US" << "12/14/26" << today << QDate(2026, 12, 14);
        QTest::newRow("en_US four-digit year") << "en_US" << "12/14/2026" << today << QDate(2026, 12, 14);
        QTest::newRow("en_US 50 years back") << "en_US" << "1/2/76" << today << QDate(1976, 1, 2);
        QTest::newRow("en_US 49 years on") << "en_US" << "1/2/75" << today << QDate(2075, 1, 2);
        QTest::newRow("en_US window moves with today") << "en_US" << "1/2/26" << QDate(2080, 1, 1) << QDate(2126, 1, 2);
        QTest::newRow("en_US day first is no date") << "en_US" << "14/12/26" << today << QDate();
        QTest::newRow("de_DE as shown") << "de_DE" << "14.12.26" << today << QDate(2026, 12, 14);
        QTest::newRow("de_DE one-digit day and month") << "de_DE" << "1.2.2027" << today << QDate(2027, 2, 1);
        QTest::newRow("de_DE ISO date") << "de_DE" << "2026-12-14" << today << QDate(2026, 12, 14);
        QTest::newRow("C as shown") << "C" << "14 Dec 2026" << today << QDate(2026, 12, 14);
        QTest::newRow("C month name in any case") << "C" << "3 DEC 2026" << today << QDate(2026, 12, 3);
        QTest::newRow("C long month name") << "C" << "3 December 26" << today << QDate(2026, 12, 3);
        QTest::newRow("C month number where the form has a name") << "C" << "14 12 2026" << today << QDate();
        QTest::newRow("C ISO date") << "C" << "2026-12-14" << today << QDate(2026, 12, 14);
    }
    void dateEntry()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDate, today);
        QFETCH(QDate, date);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(devlink::readDate(text, today).value_or(QDate()), date);
    }

    // A command line's date means one day in every locale: ISO or day first, nothing else.
    void commandLineDate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: refused
        for (const char *locale : {"pt_BR", "en_US", "C", "de_DE"}) {
            const QByteArray l(locale);
            QTest::newRow(l + " day first") << locale << "01/12/2026" << QDate(2026, 12, 1);
            QTest::newRow(l + " one-digit day and month") << locale << "1/2/2027" << QDate(2027, 2, 1);
            QTest::newRow(l + " ISO") << locale << "2026-12-14" << QDate(2026, 12, 14);
            QTest::newRow(l + " month first is no date") << locale << "12/14/2026" << QDate();
            QTest::newRow(l + " two-digit year") << locale << "14/12/26" << QDate();
            QTest::newRow(l + " the locale's dots") << locale << "14.12.2026" << QDate();
            QTest::newRow(l + " month name") << locale << "14 Dec 2026" << QDate();
        }
        QTest::newRow("no 31 November") << "pt_BR" << "31/11/2026" << QDate();
        QTest::newRow("ISO month 13") << "C" << "2026-13-01" << QDate();
        QTest::newRow("29 February of a leap year") << "C" << "29/02/2028" << QDate(2028, 2, 29);
        QTest::newRow("blanks around") << "C" << " 2026-01-05 " << QDate(2026, 1, 5);
        QTest::newRow("empty") << "C" << "" << QDate();
    }
    void commandLineDate()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QTEST(devlink::readCommandLineDate(text).value_or(QDate()), "date");
    }

    // Whatever the locale, the short date the program writes reads back as the same date.
    void everyLocaleReadsItsOwnShortDate()
    {
        const QDate today(2026, 12, 14);
        for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                               QLocale::AnyTerritory)) {
            QLocale::setDefault(locale);
            for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1)) {
                const QString shown = devlink::shortDate(d);
                QVERIFY2(devlink::readDate(shown, today) == d,
                         qPrintable(QStringLiteral("%1: \"%2\"").arg(locale.name(), shown)));
            }
        }
    }

    void timeEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: not a time
        QTest::newRow("long time") << "08:13:20" << 8 * 3600 + 13 * 60 + 20;
        QTest::newRow("short time, one-digit hour") << "8:13" << 8 * 3600 + 13 * 60;
        QTest::newRow("last second") << "23:59:59" << 86399;
        QTest::newRow("hour 24") << "24:00:00" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("minutes 60") << "08:60:00" << -1;
        QTest::newRow("a date") << "01/02/2024" << -1;
    }
    void timeEntry()
    {
        QFETCH(QString, text);
        QTEST(analysis::parseTimeOfDay(text).value_or(-1), "seconds");
    }

    void momentLeavesOutMidnight()
    {
        QCOMPARE(analysis::momentText(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30))), "14/12/2026 09:05:30");
        QCOMPARE(analysis::momentText(QDateTime(QDate(2026, 12, 14), QTime(0, 0))), "14/12/2026");
    }

    // One day of device 3; every figure of "Resultado".
    void oneDay_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("worked");
        QTest::addColumn<QString>("workedHm");
        QTest::addColumn<QString>("stopped");
        QTest::addColumn<QString>("stoppedHm");
        QTest::addColumn<QString>("energized");
        QTest::addColumn<QString>("switchedOff");
        QTest::addColumn<QString>("state");
        QTest::addColumn<quint32>("colour");
        const QStringList example = {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00",
                                     "Hon 13:00:00",    "Hoff 17:00:00", "HLinOff 18:00:00"};
        QTest::newRow("the defined day") << example << "8,000" << "8:00" << "3,000" << "3:00" << "11,000" << "13,000"
                                         << "14/12/2026  18:00:00 Desligado" << analysis::StateColour::Desligado;
        QTest::newRow("first work-on at 06:00")
            << QStringList{"Hon 06:00:00", "Hoff 10:00:00", "HLinOff 11:00:00"} << "4,000" << "4:00" << "7,000"
            << "7:00" << "11,000" << "13,000" << "14/12/2026  11:00:00 Desligado" << analysis::StateColour::Desligado;
        QTest::newRow("last work-off at 20:00")
            << QStringList{"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 20:00:00"} << "12,000" << "12:00" << "5,000"
            << "5:00" << "17,000" << "7,000" << "14/12/2026  20:00:00 Parado" << analysis::StateColour::Parado;
        QTest::newRow("power cut at 15:00 in work from 13:00")
            << QStringList{"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00", "HLinOff 15:00:00"}
            << "6,000" << "6:00" << "2,000" << "2:00" << "8,000" << "16,000" << "14/12/2026  15:00:00 Desligado"
            << analysis::StateColour::Desligado;
        QTest::newRow("power off after power on: no stopped time")
            << QStringList{"HLinOn 07:00:00", "HLinOff 09:00:00", "HLinOn 10:00:00"} << "0,000" << "0:00" << "0,000"
            << "0:00" << "0,000" << "24,000" << "14/12/2026  10:00:00 Energizado" << analysis::StateColour::Energizado;
        QTest::newRow("08:00 to 08:13")
            << QStringList{"HLinOn 08:00:00", "Hon 08:00:00", "Hoff 08:13:00", "HLinOff 08:13:00"} << "0,216"
            << "0:13" << "0,000" << "0:00" << "0,216" << "23,783" << "14/12/2026  08:13:00 Desligado"
            << analysis::StateColour::Desligado;
        QTest::newRow("still working at the last event: to midnight")
            << QStringList{"HLinOn 07:00:00", "Hon 08:00:00"} << "16,000" << "16:00" << "1,000" << "1:00"
            << "17,000" << "7,000" << "14/12/2026  08:00:00 Trabalhando" << analysis::StateColour::Trabalhando;
    }
    void oneDay()
    {
        QFETCH(QStringList, events);
        Fixture f;
        f.add(3, "2026-12-13", "Hoff 23:00:00"); // outside the range
        f.addDay(3, "2026-12-14", events);
        f.add(3, "2026-12-15", "HLinOn 07:00:00");
        f.resultado();
        QCOMPARE(f.messages(), QStringList());
        QTEST(f.box("teTrabalhado"), "worked");
        QTEST(f.box("teTrabalhoSexa"), "workedHm");
        QTEST(f.box("teParado"), "stopped");
        QTEST(f.box("teParadoSexa"), "stoppedHm");
        QTEST(f.box("teEnergizado"), "energized");
        QTEST(f.box("teTDesligado"), "switchedOff");
        QTEST(f.box("Edit1"), "state");
        QTEST(f.figures.result().stateColour.value_or(0), "colour");
        QCOMPARE(f.bench.info.edit1Colour(), f.figures.result().stateColour);
        QTEST(analysis::stateColour(f.figures.result().lastState.value_or(analysis::LastState{}).state), "colour");
        QCOMPARE(f.bench.info.label(1), "Estado do Servo em:");
        // The pieces total runs last and leaves the info lines.
        QCOMPARE(f.bench.info.label(2), " Total Pecas");
        QCOMPARE(f.bench.info.label(3), "Endereco do Servo");
        QCOMPARE(f.figures.result().stateLine, f.box("Edit1"));
    }

    // A range that holds today ends at the present moment: the rest of today is neither stopped, worked
    // nor switched off, and the timeline ends there too; past days count to their midnight.
    void todayEndsNow_data()
    {
        QTest::addColumn<QStringList>("events"); // of the 14th
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("worked");
        QTest::addColumn<QString>("stopped");
        QTest::addColumn<QString>("energized");
        QTest::addColumn<QString>("switchedOff");
        const QStringList stopped = {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00"};
        const QDateTime at1352(QDate(2026, 12, 14), QTime(13, 52));
        QTest::newRow("stopped at 12:00, now 13:52")
            << stopped << "14/12/2026" << "14/12/2026" << at1352 << "4,000" << "2,866" << "6,866" << "7,000";
        QTest::newRow("the same day when it has passed")
            << stopped << "14/12/2026" << "14/12/2026" << QDateTime(QDate(2026, 12, 15), QTime(0, 5)) << "4,000"
            << "13,000" << "17,000" << "7,000";
        QTest::newRow("working again since 12:30, now 13:52")
            << (stopped + QStringList{"Hon 12:30:00"}) << "14/12/2026" << "14/12/2026" << at1352 << "5,366"
            << "1,500" << "6,866" << "7,000";
        QTest::newRow("yesterday and today")
            << stopped << "13/12/2026" << "14/12/2026" << at1352 << "4,000" << "2,866" << "6,866" << "31,000";
        QTest::newRow("today and tomorrow") << stopped << "14/12/2026" << "15/12/2026" << at1352 << "4,000"
                                            << "2,866" << "6,866" << "7,000";
        QTest::newRow("a range that has not begun")
            << QStringList() << "15/12/2026" << "16/12/2026" << at1352 << "0,000" << "0,000" << "0,000" << "0,000";
        // The device's clock ahead of the PC's: what it logged is counted, the range ends at its last event.
        QTest::newRow("events after now") << stopped << "14/12/2026" << "14/12/2026"
                                          << QDateTime(QDate(2026, 12, 14), QTime(10, 0)) << "4,000" << "1,000"
                                          << "5,000" << "7,000";
    }
    void todayEndsNow()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QDateTime, now);
        Fixture f;
        f.bench.clock.time = now;
        f.addDay(3, "2026-12-14", events);
        f.dates(start, end);
        f.resultado();
        QCOMPARE(f.messages(), QStringList());
        QTEST(f.box("teTrabalhado"), "worked");
        QTEST(f.box("teParado"), "stopped");
        QTEST(f.box("teEnergizado"), "energized");
        QTEST(f.box("teTDesligado"), "switchedOff");
        // The picture agrees with the figures and ends where they do.
        const analysis::ResultFigures &r = f.figures.result();
        using S = analysis::MachineState;
        const qint64 first = analysis::momentOf(*devlink::readDate(start, now.date()));
        const qint64 midnight = analysis::momentOf(devlink::readDate(end, now.date())->addDays(1));
        if (r.timeline.isEmpty()) { // nothing of the range has happened
            QCOMPARE(r.switchedOff.value_or(-1), 0);
            return;
        }
        QCOMPARE(r.timeline.total(S::Trabalhando), r.worked.value_or(-1));
        QCOMPARE(r.timeline.total(S::Parado) + r.timeline.total(S::Energizado), r.stopped.value_or(-1));
        QCOMPARE(r.timeline.total(S::Desligado), r.switchedOff.value_or(-1));
        QCOMPARE(r.timeline.end(), midnight);
        const qint64 counted = r.timeline.until() - first;
        QCOMPARE(counted, r.energized.value_or(-1) + r.switchedOff.value_or(-1));
        QCOMPARE(r.timeline.indexAt(r.timeline.until()), -1);
        if (now < analysis::dateTimeOf(midnight))
            QVERIFY(r.timeline.until() < midnight);
        else
            QCOMPARE(r.timeline.until(), midnight);
    }

    // The chart's periods of the one-day example: every second of the day in one state, each state's
    // seconds the figure's own.
    void oneDayTimeline()
    {
        Fixture f;
        f.addDay(3, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00",
                                   "Hoff 17:00:00", "HLinOff 18:00:00"});
        f.resultado();
        const analysis::Timeline &t = f.figures.result().timeline;
        using S = analysis::MachineState;
        const QDate day(2026, 12, 14);
        auto at = [&day](int hour) { return analysis::momentOf(day, hour * 3600); };
        const QList<analysis::Period> expected = {{S::Desligado, at(0), at(7)},    {S::Energizado, at(7), at(8)},
                                                  {S::Trabalhando, at(8), at(12)}, {S::Parado, at(12), at(13)},
                                                  {S::Trabalhando, at(13), at(17)}, {S::Parado, at(17), at(18)},
                                                  {S::Desligado, at(18), at(24)}};
        QCOMPARE(t.periods(), expected);
        QCOMPARE(t.total(S::Trabalhando), 8 * 3600);
        QCOMPARE(t.total(S::Trabalhando), f.figures.result().worked.value_or(-1));
        QCOMPARE(f.box("teTrabalhado"), "8,000");
        QCOMPARE(t.indexAt(at(12)), 3);
        QCOMPARE(t.indexAt(at(12) - 1), 2);
        QCOMPARE(t.indexAt(at(24)), -1);
        QCOMPARE(analysis::dateTimeOf(at(13)), QDateTime(day, QTime(13, 0)));
    }

    // A power cut during work ends the working period at the cut; the machine is off from there.
    void powerCutEndsTheWorkingPeriod()
    {
        Fixture f;
        f.addDay(3, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00",
                                   "HLinOff 15:00:00", "HLinOn 16:00:00", "HLinOff 16:30:00"});
        f.resultado();
        using S = analysis::MachineState;
        const QDate day(2026, 12, 14);
        auto at = [&day](int hour, int minute = 0) { return analysis::momentOf(day, hour * 3600 + minute * 60); };
        const QList<analysis::Period> expected = {{S::Desligado, at(0), at(7)},    {S::Energizado, at(7), at(8)},
                                                  {S::Trabalhando, at(8), at(12)}, {S::Parado, at(12), at(13)},
                                                  {S::Trabalhando, at(13), at(15)}, {S::Desligado, at(15), at(24)}};
        QCOMPARE(f.figures.result().timeline.periods(), expected);
        QCOMPARE(f.box("teTrabalhado"), "6,000");
        QCOMPARE(f.figures.result().timeline.total(S::Trabalhando), *f.figures.result().worked);
    }

    // Whatever the day, the periods add up to the figures to the second: working to the worked time,
    // stopped and energized to the stopped time, the rest to the switched-off time.
    void timelineAddsUpToTheFigures_data() { oneDay_data(); }
    void timelineAddsUpToTheFigures()
    {
        QFETCH(QStringList, events);
        Fixture f;
        f.add(3, "2026-12-13", "Hoff 23:00:00");
        f.addDay(3, "2026-12-14", events);
        f.add(3, "2026-12-15", "HLinOn 07:00:00");
        f.resultado();
        const analysis::ResultFigures &r = f.figures.result();
        using S = analysis::MachineState;
        QVERIFY(!r.timeline.isEmpty());
        QCOMPARE(r.timeline.total(S::Trabalhando), r.worked.value_or(-1));
        QCOMPARE(r.timeline.total(S::Parado) + r.timeline.total(S::Energizado), r.stopped.value_or(-1));
        QCOMPARE(r.timeline.total(S::Desligado), r.switchedOff.value_or(-1));
        QCOMPARE(r.timeline.start(), analysis::momentOf(QDate(2026, 12, 14)));
        QCOMPARE(r.timeline.end(), analysis::momentOf(QDate(2026, 12, 15)));
        QTEST(analysis::thousandthsText(r.timeline.total(S::Trabalhando)), "worked");
    }

    // Across days, across collections that found nothing, and with "Ate agora".
    void timelineOverDays()
    {
        Fixture f;
        f.dates("13/12/2026", "14/12/2026");
        f.addDay(3, "2026-12-13", {"HLinOn 21:00:00", "Hon 21:49:38"});
        f.add(3, QVariant(), "-", 140);
        f.addDay(3, "2026-12-14", {"Hoff 07:42:23", "HLinOff 08:00:00"});
        f.resultado();
        using S = analysis::MachineState;
        const analysis::ResultFigures &r = f.figures.result();
        auto at = [](int day, int h, int m, int s) { return analysis::momentOf(QDate(2026, 12, day), h * 3600 + m * 60 + s); };
        const QList<analysis::Period> expected = {
            {S::Desligado, at(13, 0, 0, 0), at(13, 21, 0, 0)},      {S::Energizado, at(13, 21, 0, 0), at(13, 21, 49, 38)},
            {S::Trabalhando, at(13, 21, 49, 38), at(14, 7, 42, 23)}, {S::Parado, at(14, 7, 42, 23), at(14, 8, 0, 0)},
            {S::Desligado, at(14, 8, 0, 0), at(15, 0, 0, 0)}};
        QCOMPARE(r.timeline.periods(), expected);
        QCOMPARE(r.timeline.total(S::Trabalhando), *r.worked);

        // "Ate agora" at 02:00 on the 14th: work up to now, and nothing of the night drawn as work.
        f.bench.clock.time = QDateTime(QDate(2026, 12, 14), QTime(2, 0));
        f.figures.AteAgoraChanged(true, f.texts);
        QCOMPARE(f.figures.result().timeline.total(S::Trabalhando), *f.figures.result().worked);
        QCOMPARE(f.box("teTrabalhado"), "9,879"); // the work-off follows: the period is not open
    }

    // A day whose worked time cannot be finished (E060A) has no picture: it would disagree with the boxes.
    void noTimelineWithoutTheFigures()
    {
        Fixture f;
        f.addDay(3, "2026-12-14", {"Hon 08:00:00", "HLinOn 09:00:00", "Hoff 10:00:00"});
        f.resultado();
        QCOMPARE(f.messages(), QStringList{"Erro desconhecido. E060A"});
        QVERIFY(f.figures.result().timeline.isEmpty());
    }

    // Drawing a range on columns: runs of columns in one state, and a column of several periods alone,
    // with the share of each state in it.
    void timelineRuns()
    {
        using S = analysis::MachineState;
        using Run = analysis::Timeline::Run;
        const qint64 day = analysis::momentOf(QDate(2026, 12, 14));
        const analysis::Timeline t(day, day + 86400,
                                   {{S::Trabalhando, day + 8 * 3600, day + 12 * 3600},
                                    {S::Trabalhando, day + 12 * 3600 + 600, day + 13 * 3600}},
                                   {{S::Parado, day + 12 * 3600, day + 12 * 3600 + 600}});
        auto run = [](int first, int last, std::initializer_list<std::pair<S, double>> shares) {
            Run r{first, last, {}};
            for (const auto &[state, share] : shares)
                r.share[size_t(state)] = share;
            return r;
        };
        auto same = [](const QList<Run> &got, const QList<Run> &expected) {
            if (got.size() != expected.size())
                return false;
            for (qsizetype i = 0; i < got.size(); ++i) {
                if (got[i].first != expected[i].first || got[i].last != expected[i].last)
                    return false;
                for (int s = 0; s < analysis::MachineStates; ++s)
                    if (std::abs(got[i].share[size_t(s)] - expected[i].share[size_t(s)]) > 1e-9)
                        return false;
            }
            return true;
        };
        // 24 columns of an hour: the ten minutes stopped at noon keep their sixth of its column.
        const QList<Run> hours = t.runs(day, day + 86400, 24);
        QVERIFY(same(hours, {run(0, 7, {{S::Desligado, 1}}), run(8, 11, {{S::Trabalhando, 1}}),
                             run(12, 12, {{S::Trabalhando, 5 / 6.0}, {S::Parado, 1 / 6.0}}),
                             run(13, 23, {{S::Desligado, 1}})}));
        QCOMPARE(hours[2].state(), S::Trabalhando);
        QVERIFY(hours[2].isMixed() && !hours[1].isMixed());
        // Six columns of ten minutes from noon: the stop has its own.
        QVERIFY(same(t.runs(day + 12 * 3600, day + 13 * 3600, 6),
                     {run(0, 0, {{S::Parado, 1}}), run(1, 5, {{S::Trabalhando, 1}})}));
        // Columns of ten minutes across the stop: 4 minutes of work and 6 stopped, then 4 stopped and 6 of work.
        QVERIFY(same(t.runs(day + 12 * 3600 - 240, day + 12 * 3600 + 960, 2),
                     {run(0, 0, {{S::Trabalhando, 0.4}, {S::Parado, 0.6}}),
                      run(1, 1, {{S::Parado, 0.4}, {S::Trabalhando, 0.6}})}));
        QCOMPARE(t.runs(day, day + 86400, 0), QList<Run>());
        QCOMPARE(t.total(S::Desligado), 86400 - 5 * 3600);
    }

    // A band's columns stacked in rows: over a stretch of columns each state holds its share of the
    // pixels within a row, also a state that has less than a row in every column.
    void columnStack_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("stopped"); // share of each column stopped, the rest worked
        QTest::newRow("a fifth of 12 rows") << 12 << 600 << 0.2;
        QTest::newRow("a quarter of a row") << 40 << 600 << 0.25 / 40;
        QTest::newRow("just under half") << 7 << 333 << 0.49;
        QTest::newRow("one row, a third") << 1 << 90 << 1 / 3.0;
    }
    void columnStack()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(double, stopped);
        using S = analysis::MachineState;
        analysis::Timeline::Run mixed{0, 0, {}};
        mixed.share[size_t(S::Parado)] = stopped;
        mixed.share[size_t(S::Trabalhando)] = 1 - stopped;
        analysis::ColumnStack stack(rows);
        qint64 red = 0;
        for (int c = 0; c < columns; ++c) {
            const auto parts = stack.rowsOf(mixed);
            QCOMPARE(parts[size_t(S::Parado)] + parts[size_t(S::Trabalhando)], rows);
            QCOMPARE(parts[size_t(S::Desligado)] + parts[size_t(S::Energizado)], 0);
            red += parts[size_t(S::Parado)];
        }
        QVERIFY2(std::abs(red - stopped * rows * columns) <= 1, qPrintable(QString::number(red)));
        // A run of one state fills its columns whatever was carried.
        analysis::Timeline::Run whole{0, 9, {}};
        whole.share[size_t(S::Desligado)] = 1;
        QCOMPARE(stack.rowsOf(whole)[size_t(S::Desligado)], rows);
    }

    void workAcrossMidnight()
    {
        Fixture f;
        f.dates("14/12/2026", "15/12/2026");
        f.addDay(3, "2026-12-14", {"HLinOn 21:00:00", "Hon 22:00:00"});
        f.addDay(3, "2026-12-15", {"Hoff 02:00:00", "HLinOff 03:00:00"});
        f.resultado();
        QCOMPARE(f.box("teTrabalhado"), "4,000");
        QCOMPARE(f.box("teParado"), "2,000");
        QCOMPARE(f.box("teTDesligadoSexa"), "42:00");
    }

    // A machine working through a shift-change collection that found no new event: the collection's
    // summary row (no date, no event) or an event whose date cannot be read lies between the work-on
    // and its work-off, and is passed over.
    void workAcrossARowWithoutADate_data()
    {
        QTest::addColumn<QVariant>("between");    // DataLin of the row between
        QTest::addColumn<QString>("event");       // its event, "-" for none
        QTest::addColumn<int>("unreadableTold"); // E064, once per walk
        QTest::newRow("summary row, no date") << QVariant() << "-" << 0;
        QTest::newRow("summary row, empty date") << QVariant(QStringLiteral("")) << "-" << 0;
        QTest::newRow("event with an unreadable date") << QVariant(QStringLiteral("14/12/2026")) << "Hoff 06:34:00" << 3;
    }
    void workAcrossARowWithoutADate()
    {
        QFETCH(QVariant, between);
        QFETCH(QString, event);
        QFETCH(int, unreadableTold);
        Fixture f;
        f.addDay(3, "2026-12-13", {"HLinOn 21:00:00", "Hon 21:49:38"});
        f.add(3, between, event, 140);
        f.addDay(3, "2026-12-14", {"Hoff 07:42:23", "HLinOff 08:00:00"});

        // Both days: 21:49:38 to 07:42:23 is 9:52:45 of work.
        f.dates("13/12/2026", "14/12/2026");
        f.resultado();
        QCOMPARE(f.messages().count("Data no padrao errado ou nula. E064"), unreadableTold);
        QCOMPARE(f.messages().size(), unreadableTold);
        QCOMPARE(f.box("teTrabalhado"), "9,879");
        QCOMPARE(f.box("teTrabalhoSexa"), "9:52");
        QCOMPARE(f.box("teParado"), "1,120"); // 21:00 to 21:49:38 and 07:42:23 to 08:00
        QCOMPARE(f.box("teEnergizado"), "11,000");
        QCOMPARE(f.box("teTDesligado"), "37,000");
        QCOMPARE(f.box("Edit1"), "14/12/2026  08:00:00 Desligado");
        QCOMPARE(f.box("tePecas"), "104");

        // The 13th alone: the rest of its day, 2:10:22, and still working at its last event.
        f.dates("13/12/2026", "13/12/2026");
        f.resultado();
        QCOMPARE(f.box("teTrabalhado"), "2,172");
        QCOMPARE(f.box("teTrabalhoSexa"), "2:10");
        QCOMPARE(f.box("teParado"), "0,827");
        QCOMPARE(f.box("teEnergizado"), "3,000");
        QCOMPARE(f.box("teTDesligado"), "21,000");
        QCOMPARE(f.box("Edit1"), "13/12/2026  21:49:38 Trabalhando");
        QCOMPARE(f.figures.result().stateColour.value_or(0), analysis::StateColour::Trabalhando);
    }

    // "Ate agora" counts a period still open up to now, also when a collection that found nothing came
    // after its work-on.
    void untilNowAcrossACollectionThatFoundNothing()
    {
        Fixture f;
        f.bench.clock.time = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        f.addDay(3, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00"});
        f.add(3, QVariant(), "-", 150);
        f.figures.AteAgoraChanged(true, f.texts);
        QCOMPARE(f.figures.result().messages, QStringList());
        QCOMPARE(f.box("teTrabalhado"), "2,000");
    }

    // Collecting again when the devices have no new event leaves every figure of the day as it was.
    void collectionsThatFoundNothingChangeNoFigure_data()
    {
        QTest::addColumn<int>("after"); // events of the day before the empty collections
        QTest::newRow("while working") << 2;
        QTest::newRow("while stopped") << 3;
        QTest::newRow("after the last event") << 6;
    }
    void collectionsThatFoundNothingChangeNoFigure()
    {
        QFETCH(int, after);
        const QStringList day = {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00",
                                 "Hon 13:00:00",    "Hoff 17:00:00", "HLinOff 18:00:00"};
        Fixture plain;
        plain.addDay(3, "2026-12-14", day);
        plain.resultado();
        Fixture collected;
        collected.addDay(3, "2026-12-14", day.mid(0, after));
        for (int collection = 0; collection < 2; ++collection)
            collected.add(3, QVariant(), "-", collected.pieces);
        collected.addDay(3, "2026-12-14", day.mid(after));
        collected.resultado();
        QCOMPARE(collected.messages(), QStringList());
        QCOMPARE(collected.boxes(), plain.boxes());
        QCOMPARE(collected.figures.result().produced, plain.figures.result().produced);
        QCOMPARE(collected.box("teTrabalhado"), "8,000");
        QCOMPARE(collected.box("teParado"), "3,000");
    }

    // The two walks over rows handed to them, no database: "DATE COLUMN TIME" each, DATE "-" for a row
    // without one. Seconds worked out by hand from the rules; -1 where the figure cannot be had.
    void walksOverRows_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<qint64>("worked");
        QTest::addColumn<qint64>("stopped");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("told");
        using State = analysis::TimelineWalk::State;
        const QDate d13(2026, 12, 13), d14(2026, 12, 14);
        const QString e064 = "Data no padrao errado ou nula. E064";
        const QString e065 =
            "Sequencia incoerente coletada por este servo na tabela tbHorimetro. (Erro: Delta negativo na data) E065";
        // 22:00 to 02:00 worked; powered 21:00 to 22:00 and 02:00 to 03:00 stopped.
        QTest::newRow("work across midnight")
            << QStringList{"2026-12-13 HLinOn 21:00:00", "2026-12-13 Hon 22:00:00", "2026-12-14 Hoff 02:00:00",
                           "2026-12-14 HLinOff 03:00:00"}
            << d13 << d14 << qint64(4 * 3600) << qint64(2 * 3600) << int(State::SwitchedOff) << QStringList();
        // The range ends on the 13th: the work-off after it ends the walk, the work counts to midnight.
        QTest::newRow("work past the range's last day")
            << QStringList{"2026-12-13 HLinOn 21:00:00", "2026-12-13 Hon 22:00:00", "2026-12-14 Hoff 02:00:00"}
            << d13 << d13 << qint64(2 * 3600) << qint64(3600) << int(State::Working) << QStringList();
        // Worked 08:00-10:00 and 10:30-12:00; stopped 07:00-08:00, 10:00-10:30 and 12:00-13:00.
        QTest::newRow("a stop")
            << QStringList{"2026-12-14 HLinOn 07:00:00", "2026-12-14 Hon 08:00:00", "2026-12-14 Hoff 10:00:00",
                           "2026-12-14 Hon 10:30:00", "2026-12-14 Hoff 12:00:00", "2026-12-14 HLinOff 13:00:00"}
            << d14 << d14 << qint64(3 * 3600 + 1800) << qint64(2 * 3600 + 1800) << int(State::SwitchedOff)
            << QStringList();
        // The cut ends the work at 09:30; only the hour before work is stopped.
        QTest::newRow("a power off during work")
            << QStringList{"2026-12-14 HLinOn 07:00:00", "2026-12-14 Hon 08:00:00", "2026-12-14 HLinOff 09:30:00"}
            << d14 << d14 << qint64(3600 + 1800) << qint64(3600) << int(State::SwitchedOff) << QStringList();
        // The work-off's time cannot be read: the period adds nothing (E065), the stop cannot be ended.
        QTest::newRow("an unreadable time")
            << QStringList{"2026-12-14 HLinOn 07:00:00", "2026-12-14 Hon 08:00:00", "2026-12-14 Hoff 8h30"} << d14
            << d14 << qint64(0) << qint64(-1) << int(State::Stopped) << QStringList{e065};
        // A work-off two hours before its work-on: -2 h worked, added as it is; stopped from midnight to
        // the work-on (10 h) and from the work-off to midnight (16 h).
        QTest::newRow("rows out of order")
            << QStringList{"2026-12-14 Hon 10:00:00", "2026-12-14 Hoff 08:00:00"} << d14 << d14 << qint64(-2 * 3600)
            << qint64(26 * 3600) << int(State::Stopped) << QStringList();
        // The row between has no readable date: passed over by both walks, told once by each.
        QTest::newRow("an unreadable date between")
            << QStringList{"2026-12-14 Hon 08:00:00", "14/12/2026 Hoff 09:00:00", "2026-12-14 Hoff 10:00:00"} << d14
            << d14 << qint64(2 * 3600) << qint64(8 * 3600 + 14 * 3600) << int(State::Stopped)
            << QStringList{e064, e064};
        QTest::newRow("a row without a date between")
            << QStringList{"2026-12-14 Hon 08:00:00", "- Hoff 09:00:00", "2026-12-14 Hoff 10:00:00"} << d14 << d14
            << qint64(2 * 3600) << qint64(8 * 3600 + 14 * 3600) << int(State::Stopped) << QStringList();
        // The last work-on has no later row: its day runs on to midnight.
        QTest::newRow("working at the last row")
            << QStringList{"2026-12-14 HLinOn 07:00:00", "2026-12-14 Hon 08:00:00"} << d14 << d14
            << qint64(16 * 3600) << qint64(3600) << int(State::Working) << QStringList();
    }
    void walksOverRows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        // The texts live as long as the walks read them.
        std::vector<QList<QByteArray>> texts;
        for (const QString &r : rows)
            texts.push_back(r.toUtf8().split(' '));
        const analysis::DayRange range{start, end};
        const QDateTime now(QDate(2026, 12, 21), QTime(9, 0));
        analysis::WorkedWalk worked(range, false, now);
        analysis::TimelineWalk timeline(range, analysis::secondsOf(now));
        store::DateColumn dates;
        qint64 id = 0;
        for (const QList<QByteArray> &t : texts) {
            store::RangeRow row;
            row.id = ++id;
            dates.read(t[0] == "-" ? QByteArrayView() : QByteArrayView(t[0]), row);
            (t[1] == "HLinOn" ? row.hLinOn : t[1] == "Hon" ? row.hon : t[1] == "Hoff" ? row.hoff : row.hLinOff) = t[2];
            const analysis::WalkRow walkRow(row);
            if (worked.wants())
                worked.feed(walkRow, false);
            if (timeline.wants())
                timeline.feed(walkRow, false);
        }
        if (worked.wants())
            worked.endOfRows();
        timeline.endOfRows();
        QTEST(worked.worked().value_or(-1), "worked");
        QTEST(timeline.restOfDay() ? timeline.total : qint64(-1), "stopped");
        QTEST(int(timeline.state), "state");
        QTEST(worked.notes.messages() + timeline.notes.messages(), "told");
        // What the picture gets adds up to the worked time where every period could be read.
        if (worked.worked().value_or(-1) >= 0 && !worked.open) {
            qint64 periods = 0;
            for (const analysis::Period &p : worked.periods)
                periods += p.seconds();
            QCOMPARE(periods, *worked.worked());
        }
    }

    void threeEmptyDays()
    {
        Fixture f;
        f.dates("1/12/2026", "3/12/2026");
        f.add(3, "2026-12-14", "Hon 08:00:00", 10);
        f.resultado();
        QCOMPARE(f.box("teTDesligado"), "72,000");
        QCOMPARE(f.box("teTDesligadoSexa"), "72:00");
        QCOMPARE(f.box("teTrabalhado"), "0,000");
        QCOMPARE(f.box("teTrabalhoSexa"), "0:00");
        QCOMPARE(f.box("teParado"), "0,000");
        QCOMPARE(f.box("Edit1"), "Nao existe essa maquina ou a faixa de datas");
        QCOMPARE(f.box("Edit2"), "Maquina nao operou nesta Data Final");
        QCOMPARE(f.box("tePecas"), "");
        QVERIFY(!f.figures.result().stateColour);
        QVERIFY(!f.figures.result().lastState);
    }

    void startAfterEndCountsNoDay()
    {
        Fixture f;
        f.dates("15/12/2026", "14/12/2026");
        f.addDay(3, "2026-12-14", {"Hon 08:00:00", "Hoff 09:00:00"});
        f.resultado();
        QCOMPARE(f.box("teTrabalhado"), "0,000");
        QCOMPARE(f.box("teTDesligado"), "0,000");
    }

    void dateEntryOfEachRoutine_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no start date") << "" << "14/12/2026"
                                       << QStringList{"Entre com a data inicial. W063", "Entre com a data inicial. W065",
                                                      "Entre com a data inicial. W061"};
        QTest::newRow("no end date") << "14/12/2026" << " "
                                     << QStringList{"Entre com a data final. W064", "Entre com a data final. W066",
                                                    "Entre com a data final. W062"};
        QTest::newRow("not a date") << "14/12/2026" << "32/12/2026"
                                    << QStringList{"Data Invalida.(tempo trab)E060", "Data Invalida.(tempo trab). E061",
                                                   "Data invalida. (total pecas) E058"};
    }
    void dateEntryOfEachRoutine()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        Fixture f;
        f.dates(start, end);
        f.resultado();
        QTEST(f.messages(), "shown");
        QCOMPARE(f.bench.prompts.shown, f.messages());
    }

    // A collection appends device after device: each device's walk sees its own rows only.
    void interleavedDownloads()
    {
        Fixture f;
        f.addDay(3, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00"});
        f.addDay(5, "2026-12-14", {"HLinOn 06:00:00", "Hon 06:30:00", "Hoff 07:30:00"});
        f.addDay(3, "2026-12-14", {"Hoff 10:00:00", "HLinOff 12:00:00"});
        f.addDay(5, "2026-12-14", {"HLinOff 09:30:00"});
        f.resultado();
        QCOMPARE(f.box("teTrabalhado"), "2,000");
        QCOMPARE(f.box("teParado"), "3,000");
        QCOMPARE(f.box("Edit1"), "14/12/2026  12:00:00 Desligado");
        f.select({5});
        f.resultado();
        QCOMPARE(f.box("teTrabalhado"), "1,000");
        QCOMPARE(f.box("teParado"), "2,500");
        QCOMPARE(f.box("Edit1"), "14/12/2026  09:30:00 Desligado");
    }

    void aFileWithoutIndexes()
    {
        Fixture f(false);
        f.addDay(3, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00"});
        f.addDay(5, "2026-12-14", {"Hon 06:30:00", "Hoff 07:30:00"});
        f.addDay(3, "2026-12-14", {"Hoff 10:00:00"});
        f.add(3, "14/12/2026", "HLinOff 12:00:00");
        f.resultado();
        QCOMPARE(f.box("teTrabalhado"), "2,000");
        QCOMPARE(f.box("teParado"), "15,000");
        QCOMPARE(f.messages().count("Data no padrao errado ou nula. E064"), 3);
    }

    void onlyOneMachineAtATime_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::newRow("3 and 5 (not machine 35)") << QList<int>{3, 5};
        QTest::newRow("1 and 2 (not machine 12)") << QList<int>{1, 2};
        QTest::newRow("none") << QList<int>{};
    }
    void onlyOneMachineAtATime()
    {
        QFETCH(QList<int>, selected);
        Fixture f;
        f.add(12, "2026-12-14", "Hon 08:00:00", 77);
        f.bench.info.setEdit(2, "5,000horas");
        f.select(selected);
        bool ateAgora = true;
        f.figures.Resultado(ateAgora, f.texts);
        QCOMPARE(f.messages(), QStringList{"Selecione uma maquina e Entre com as datas. W005"});
        QVERIFY(ateAgora);
        // Nothing counted, so nothing in sight changes.
        const analysis::ResultFigures &r = f.figures.result();
        QVERIFY(!r.workedRan && !r.timelineRan && !r.piecesRan && !r.producedRan && !r.untilNow);
        QCOMPARE(f.box("Edit2"), "5,000horas");
        f.figures.TotalPecas(f.texts);
        QCOMPARE(f.messages(), QStringList{"Selecione uma maquina e Entre com as datas. W047"});
        QCOMPARE(f.box("tePecas"), "");
        QVERIFY(!f.figures.result().piecesRan);
    }

    void piecesTotal()
    {
        Fixture f;
        f.select({12});
        f.add(1, "2026-12-14", "Hon 08:00:00", 500);
        f.add(12, "2026-12-14", "Hon 08:00:00", 100);
        f.add(2, "2026-12-14", "Hon 08:00:00", 600);
        f.add(12, "2026-12-14", "Hoff 09:00:00", 120);
        f.add(12, "2026-12-15", "Hon 08:00:00", 130);
        f.add(1, "2026-12-14", "Hoff 09:00:00", 700);
        f.figures.TotalPecas(f.texts);
        QCOMPARE(f.messages(), QStringList());
        QCOMPARE(f.box("tePecas"), "120");
        QCOMPARE(f.box("Edit2"), "120");
        QCOMPARE(f.box("Label2"), " Total Pecas");

        // The last event of the range has no counter value: an earlier one is shown.
        f.add(12, "2026-12-14", "HLinOff 10:00:00");
        f.figures.TotalPecas(f.texts);
        QCOMPARE(f.box("tePecas"), "120");
        QCOMPARE(f.box("Edit2"), "Maquina nao operou nesta Data Final");
        QCOMPARE(f.box("Edit1"), "Nao existe essa maquina ou a faixa de datas");
    }

    void unreadableDatesToldOncePerWalk()
    {
        Fixture f;
        f.add(3, "2026-12-14", "Hon 08:00:00", 40);
        f.table.db().transaction();
        for (int i = 0; i < 1000; ++i)
            f.add(3, i % 2 ? QVariant(QStringLiteral("14/12/2026")) : QVariant(46000.5), "Hoff 09:00:00");
        f.table.db().commit();
        f.add(3, QVariant(), "Hoff 09:30:00"); // no date: skipped without a word
        f.add(3, "2026-12-14", "Hoff 10:00:00", 50);
        f.figures.TotalPecas(f.texts);
        QCOMPARE(f.messages(), QStringList{"Data no padrao errado ou nula. E064"});
        QCOMPARE(f.box("tePecas"), "50");
        f.resultado();
        QCOMPARE(f.messages(), QStringList(3, "Data no padrao errado ou nula. E064"));
        // The rows after the work-on have no readable date: its partner is the work-off at 10:00.
        QCOMPARE(f.box("teTrabalhado"), "2,000");
        QCOMPARE(f.box("teParado"), "22,000");
    }

    // "Ate agora" ends at now only a period that is still open, and adds no rest of the day.
    void untilNow()
    {
        Fixture f;
        f.bench.clock.time = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        f.addDay(3, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00"});
        f.figures.AteAgoraChanged(true, f.texts);
        QCOMPARE(f.box("teTrabalhado"), "2,000");
        QCOMPARE(f.box("Label20"), "Ate 14/12/2026 10:00:00");
        QCOMPARE(f.box("Edit2"), "2,000horas");
        // Unchecked, the rest of the day: today's up to now, a past day's to midnight.
        f.figures.AteAgoraChanged(false, f.texts);
        QCOMPARE(f.box("teTrabalhado"), "2,000");
        QCOMPARE(f.box("Label20"), "Ate agora");
        f.bench.clock.time = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
        f.figures.AteAgoraChanged(false, f.texts);
        QCOMPARE(f.box("teTrabalhado"), "16,000");

        // Never past the end date's midnight.
        f.bench.clock.time = QDateTime(QDate(2026, 12, 16), QTime(10, 0));
        f.figures.AteAgoraChanged(true, f.texts);
        QCOMPARE(f.box("teTrabalhado"), "16,000");

        // A period with a later row of its device is not open, "Ate agora" or not: it runs to midnight.
        f.add(3, "2026-12-14", "HLinOn 11:00:00");
        f.figures.AteAgoraChanged(true, f.texts);
        QCOMPARE(f.box("teTrabalhado"), "16,000");

        // "Resultado" unchecks the box first, which runs the worked time once more.
        f.dates("", "14/12/2026");
        bool ateAgora = true;
        f.figures.Resultado(ateAgora, f.texts);
        QVERIFY(!ateAgora);
        QCOMPARE(f.box("Label20"), "Ate agora");
        QCOMPARE(f.messages().count("Entre com a data inicial. W063"), 2);
    }

    void noStaleFigure()
    {
        Fixture f;
        f.addDay(3, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "HLinOff 18:00:00"});
        f.resultado();
        QCOMPARE(f.box("teEnergizado"), "11,000");
        // A work-on followed by a power-on, then a work-off: the worked time cannot end its period.
        f.dates("15/12/2026", "15/12/2026");
        f.addDay(3, "2026-12-15", {"Hon 08:00:00", "HLinOn 09:00:00", "Hoff 10:00:00"});
        f.resultado();
        QCOMPARE(f.messages(), QStringList{"Erro desconhecido. E060A"});
        QCOMPARE(f.box("teTrabalhado"), "");
        QCOMPARE(f.box("teTrabalhoSexa"), "");
        QCOMPARE(f.box("teEnergizado"), "");
        QCOMPARE(f.box("teEnergizadoSexa"), "");
        QCOMPARE(f.box("teTDesligado"), "");
        QCOMPARE(f.box("teTDesligadoSexa"), "");
        QCOMPARE(f.box("teParado"), "22,000");
        QVERIFY(f.figures.result().workedRan && f.figures.result().timelineRan);
    }

    // The worked time guards only its dates and its last step: anything else ends "Resultado".
    void workedTimeThatCannotReadAWorkOff()
    {
        Fixture f;
        f.addDay(3, "2026-12-14", {"Hoff 6h", "HLinOff 07:00:00"});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.resultado());
        // The worked time's figure was cleared, the pieces total never ran.
        const analysis::ResultFigures &r = f.figures.result();
        QVERIFY(r.workedRan && !r.worked);
        QVERIFY(!r.piecesRan && !r.pieces);
    }

    void timelineThatCannotReadATime()
    {
        Fixture f;
        f.addDay(3, "2026-12-14", {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 8h30"});
        f.resultado();
        QCOMPARE(f.messages(),
                 (QStringList{"Sequencia incoerente coletada por este servo na tabela tbHorimetro. (Erro: Delta negativo "
                              "na data) E065",
                              "Inconsistencia na tabela de dados deste servo(tempo parado)E062"}));
        QCOMPARE(f.box("teParado"), "");
        QCOMPARE(f.box("teEnergizado"), "");
        QCOMPARE(f.box("tePecas"), "103"); // the pieces total still runs
    }
};

MORVANE_TEST_MAIN(TestFigures)
#include "tst_figures.moc"
