/*
 * Runs the installed command-line program as a child process against a throwaway folder laid out
 * like an installation. Each check goes by exit status, standard output, standard error and the
 * files the program writes. initTestCase copies the program and its settings files into the folder
 * and seeds one day of rows for machines 1 and 3. The slots that add a row for machine 2 delete it
 * again so later slots see the seeded rows, since QtTest runs slots in declaration order. The pdf
 * and chartPng slots also compute the same report or chart in this process through InProcess and
 * require the program's output to match it.
 */
#include "analysis/productionreport.h"
#include "analysis/timelinepainter.h"
#include "store/database.h"
#include "store/sqliterows.h"
#include "support/cannedline.h"
#include "support/fixedclock.h"
#include "support/csvtext.h"
#include "support/pdftext.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// `scada-morvane-cli report`: the production report without a window, as a PDF, as JSON or as lines,
// from a folder laid out as installed.
class TestCliReport : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 when the program does not finish within cli()'s wait or does not exit normally,
        // so a hang or crash fails every exit-status comparison.
        int exitCode = -1;
        QString out, err;
    };

    // The folder plays the installation: the program, its dados folder and every file the slots
    // write live here, and QTemporaryDir removes it all when the test object is destroyed.
    QTemporaryDir m_dir;
    QString dir() const { return m_dir.path(); }
    // The collected table's SQLite file, opened by this process and by every program run through
    // the same path.
    QString database() const { return dir() + "/dados/MX4270.sqlite"; }

    static bool copyInto(const QString &from, const QString &to)
    {
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(to);
        // Copying the permissions keeps the program executable in its new folder; the result is
        // false if either step fails.
        return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
    }
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // True only when the file opened and every byte was written; a short write counts as
        // failure.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    Run cli(const QStringList &arguments, const QString &workingDir = {})
    {
        QProcess process;
        // Relative output paths such as semana.pdf or semanal/so-a-um.pdf resolve against this
        // folder, so they land in the temporary installation unless a caller passes another
        // folder.
        process.setWorkingDirectory(workingDir.isEmpty() ? dir() : workingDir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The Brazilian Portuguese locale gives decimal commas, e.g. 4,000 hours, as every
        // expected string below requires.
        env.insert("LC_ALL", "pt_BR.UTF-8");
        env.remove("QT_QPA_PLATFORM"); // the program picks a platform without a screen itself
        process.setProcessEnvironment(env);
        process.start(dir() + "/scada-morvane-cli", arguments);
        Run run;
        // Waits up to two minutes; on timeout the returned Run keeps exitCode -1 and empty
        // streams.
        if (!process.waitForFinished(120000))
            return run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    bool add(int address, const char *date, const char *event, int pieces)
    {
        // The event's first word names the column and its second the value: "Hon 08:00:00" becomes
        // column Hon holding 08:00:00; every caller passes exactly a word and a time.
        const QStringList parts = QString::fromLatin1(event).split(' ');
        // Contador gets the piece count and DataLin the date exactly as given, so a date in
        // another form, as messages() passes, is stored for the program to reject.
        return QSqlQuery(store::openDatabase(database()))
            .exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, Contador, %1) VALUES (%2, '%3', %4, '%5')")
                      .arg(parts[0])
                      .arg(address)
                      .arg(QLatin1String(date))
                      .arg(pieces)
                      .arg(parts[1]));
    }
    // The program's side in this process over the folder's collected table, as the window has it.
    struct InProcess {
        FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(9, 5, 30))}; // the day after the one counted
        CannedLine line;
        InstantPacer pacer;
        ScriptedPrompts prompts;
        devlink::InfoLines info;
        // ctx is built from the members above, which C++ constructs first because they are
        // declared earlier; moving it above them would hand it objects not yet constructed.
        devlink::Context ctx{line, pacer, prompts, info, clock};
        store::Table table{QStringLiteral("tbHorimetro")};

        explicit InProcess(const QString &path) { table.open(path); }
        ~InProcess()
        {
            // The path is read before the table closes, then the named connection is closed, so no
            // connection of this process stays on the file once the block ends.
            const QString path = table.db().databaseName();
            table.close();
            store::closeDatabase(path);
        }
    };
    // The table's lines of a report's text: everything but when it was computed.
    static QStringList tableLines(const QString &text)
    {
        // Lines are trimmed and blank ones dropped so two PDFs compare by text alone; the
        // Calculado em line is dropped because it holds the time of computation, which need not
        // match between renderings.
        QStringList lines;
        for (const QString &line : text.split('\n'))
            if (!line.trimmed().isEmpty() && !line.contains("Calculado em"))
                lines << line.trimmed();
        return lines;
    }

private slots:
    void initTestCase()
    {
        // Sets this process's locale to match the LC_ALL given to the program, so the in-process
        // renderings format numbers the same way.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QVERIFY(copyInto(QStringLiteral(MORVANE_CLI), dir() + "/scada-morvane-cli"));
        QVERIFY(QDir(dir()).mkpath("dados"));
        for (const char *file : {"MX4270Konfg.txt", "MX_4270Log.txt"})
            QVERIFY(copyInto(QStringLiteral(MORVANE_SOURCE_DIR "/dados/") + file, dir() + "/dados/" + file));
        // CRLF lines: after the first line, line n names address n, giving Prensa 1, Torno 2 and
        // Prensa 3.
        QVERIFY(writeFile(dir() + "/dados/MX4270makina.txt", "Tx_Todas\r\nPrensa 1\r\nTorno 2\r\nPrensa 3\r\n"));
        QVERIFY(store::openDatabase(database()).isValid());
        // Each insert takes the next count, so machine 3 gets 101 to 106 and machine 1 gets 107
        // and 108; the expected reports show the last count and the difference, 106 and 5 for
        // machine 3, 108 and 1 for machine 1.
        int pieces = 100;
        // Machine 3's day: powered 07:00 to 18:00 and working 08:00–12:00 and 13:00–17:00, so 8 h
        // worked, 3 h stopped in three one-hour stops, 11 h energised and 13 h off; 8/24 gives
        // 33,3 % and 8/11 gives 72,7 %.
        for (const char *event : {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00", "Hoff 17:00:00",
                                  "HLinOff 18:00:00"})
            QVERIFY(add(3, "2026-12-14", event, ++pieces));
        // Machine 1 has only Hon and Hoff rows: 4 h worked of 24 gives 16,7 %, and the expected
        // rows count it energised all day with 20 h stopped in 2 stops; machine 2 has no rows and
        // reads 24 h off.
        QVERIFY(add(1, "2026-12-14", "Hon 06:00:00", ++pieces));
        QVERIFY(add(1, "2026-12-14", "Hoff 10:00:00", ++pieces));
        // Closes this process's connection before any program run opens the file.
        store::closeDatabase(database());
    }
    // Closes any connection left open by a slot that returned early on a failed check.
    void cleanupTestCase() { store::closeDatabase(database()); }

    // The PDF holds the title, the range and every machine's row, as the window's report does.
    void pdf()
    {
        // Mixes the two date forms the program accepts, dd/MM/yyyy and yyyy-MM-dd; with --pdf
        // nothing goes to standard output.
        const Run run = cli({"report", "14/12/2026", "2026-12-14", "--pdf", "semana.pdf"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString());
        const auto text = pdfText(dir() + "/semana.pdf");
        // pdfText yields nothing when the PDF cannot be read as text, and the slot stops here with
        // a hint rather than dereferencing it below.
        QVERIFY2(text, "pdftotext (poppler-utils, scripts/setup) could not read the report");
        QVERIFY(text->contains("Relatorio de Producao"));
        QVERIFY(text->contains("Periodo: 14/12/2026 a 14/12/2026 (1 dia)"));
        QVERIFY(text->contains("Calculado em: "));
        // On failure the whole extracted text is printed to show what the PDF held.
        QVERIFY2(!lineWith(*text, {"Prensa 1", "1", "4,000", "20,000", "24,000", "0,000", "16,7", "108"}).isEmpty(),
                 qPrintable(*text));
        QVERIFY(!lineWith(*text, {"Torno 2", "2", "0,000", "0,000", "0,000", "24,000", "0,0"}).isEmpty());
        QVERIFY(!lineWith(*text, {"Prensa 3", "3", "8,000", "3,000", "11,000", "13,000", "33,3", "106"}).isEmpty());

        // The same report as the window renders it, from the same rows.
        {
            InProcess p(database());
            QVERIFY(p.table.isOpen());
            // The same lines as dados/MX4270makina.txt, so the in-process report names the
            // machines as the program does.
            const QStringList machines{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"};
            const auto rows = analysis::computeOverview(p.ctx, p.table, analysis::overviewMachines(machines),
                                                        QDate(2026, 12, 14), QDate(2026, 12, 14));
            QPdfWriter writer(dir() + "/janela.pdf");
            // A4 landscape with 12 mm margins; because the comparison below goes line by line, a
            // layout that wrapped rows differently would break it.
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                             QPageLayout::Millimeter));
            // renderReport must return 1 for this one-day, three-machine report built from the
            // same rows.
            QCOMPARE(analysis::renderReport(
                         analysis::productionReport(rows, QDate(2026, 12, 14), QDate(2026, 12, 14), p.clock.now()), writer),
                     1);
        }
        // The program's PDF and the in-process one must carry the same table lines in the same
        // order; value_or turns an unreadable janela.pdf into empty text, which fails the
        // comparison.
        QCOMPARE(tableLines(*text), tableLines(pdfText(dir() + "/janela.pdf").value_or(QString())));

        // A path is the command's: a folder of the working folder, only the machines asked for.
        QVERIFY(QDir(dir()).mkpath("semanal"));
        // Address 1 limits the report to Prensa 1, and the output path names a subfolder of the
        // working folder, made just above.
        const Run one = cli({"report", "14/12/2026", "14/12/2026", "1", "--pdf", "semanal/so-a-um.pdf"});
        QCOMPARE(one.exitCode, 0);
        const auto oneText = pdfText(dir() + "/semanal/so-a-um.pdf");
        QVERIFY(oneText && oneText->contains("Prensa 1") && !oneText->contains("Prensa 3"));
    }

    void jsonAndLines()
    {
        // --json may come before the dates, and the addresses are asked as 3 then 1.
        const Run json = cli({"report", "--json", "2026-12-14", "2026-12-14", "3", "1"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(object.value("inicio").toString(), "2026-12-14");
        QCOMPARE(object.value("fim").toString(), "2026-12-14");
        const QJsonArray machines = object.value("maquinas").toArray();
        QCOMPARE(machines.size(), 2);
        // Machines come out ordered by address, not in the order asked: address 1 first.
        QCOMPARE(machines[0].toObject().value("endereco").toInt(), 1);
        const QJsonObject three = machines[1].toObject();
        QCOMPARE(three.value("nome").toString(), "Prensa 3");
        // Figures are strings with decimal commas as in the other forms, while segundos carries
        // integers: 8 h is 28800 s.
        QCOMPARE(three.value("teTrabalhado").toString(), "8,000");
        QCOMPARE(three.value("teParado").toString(), "3,000");
        QCOMPARE(three.value("tePecas").toString(), "106");
        QCOMPARE(three.value("percentualTrabalhado").toString(), "33,3");
        QCOMPARE(three.value("segundos").toObject().value("trabalhado").toInt(), 8 * 3600);
        // An empty mensagens array means no walk reported a problem; in messages() one does.
        QCOMPARE(object.value("mensagens").toArray(), QJsonArray());

        // Without --pdf, --json or --csv the report goes to standard output as tab-separated
        // lines.
        const Run lines = cli({"report", "14/12/2026", "14/12/2026"});
        QCOMPARE(lines.exitCode, 0);
        // Torno 2 has an empty % Trab. Energizado because it was never energised, and empty Pecas
        // and Produzidas because it has no rows.
        QCOMPARE(lines.out, QStringLiteral("Maquina\tEndereco\tTrabalhado (h)\tParado (h)\tEnergizado (h)\tDesligado (h)\t"
                                           "% Trabalhado\t% Trab. Energizado\tParadas\tParadas (h)\tPecas\tProduzidas\n"
                                           "Prensa 1\t1\t4,000\t20,000\t24,000\t0,000\t16,7\t16,7\t2\t20,000\t108\t1\n"
                                           "Torno 2\t2\t0,000\t0,000\t0,000\t24,000\t0,0\t\t0\t0,000\t\t\n"
                                           "Prensa 3\t3\t8,000\t3,000\t11,000\t13,000\t33,3\t72,7\t3\t3,000\t106\t5\n"));
    }

    // The walks' messages: once each, naming the machines, on standard error; the report is written
    // and the exit status is 1.
    void messages()
    {
        // The date is in dd/MM/yyyy form instead of yyyy-MM-dd, which the program rejects with
        // E064 for machine 2 alone.
        QVERIFY(add(2, "14/12/2026", "Hon 09:00:00", 200));
        // Closes this process's connection before the program opens the file.
        store::closeDatabase(database());
        const Run run = cli({"report", "14/12/2026", "14/12/2026", "--pdf", "com-erro.pdf"});
        QCOMPARE(run.exitCode, 1);
        // Exactly one line: the message appears once, naming address and machine.
        QCOMPARE(run.err, QStringLiteral("Data no padrao errado ou nula. E064 (2 Torno 2)\n"));
        const auto text = pdfText(dir() + "/com-erro.pdf");
        // The PDF is still written despite exit status 1, and carries the same message.
        QVERIFY(text && text->contains("Data no padrao errado ou nula. E064 (2 Torno 2)"));
        // Removing machine 2's row restores the seeded data the later slots expect.
        QSqlQuery(store::openDatabase(database())).exec("DELETE FROM tbHorimetro WHERE Endereco = 2");
        store::closeDatabase(database());
    }

    // --csv: the table in the export's form on standard output, reading back as the lines show it.
    void csv()
    {
        // --csv with no file writes the table to standard output.
        const Run run = cli({"report", "14/12/2026", "14/12/2026", "--csv"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QList<QStringList> expected;
        // The tab-separated form of the same report is the expected table: a header and three
        // machine rows.
        for (const QString &line : cli({"report", "14/12/2026", "14/12/2026"}).out.split('\n', Qt::SkipEmptyParts))
            expected << line.split('\t');
        QCOMPARE(expected.size(), 4);
        // csvRows parses the output back; every field must equal the tab form's, empty ones
        // included.
        QCOMPARE(csvRows(run.out.toUtf8()), expected);
        // Each field is quoted, and each row ends in CRLF.
        QVERIFY(run.out.startsWith("\"Maquina\",\"Endereco\",\"Trabalhado (h)\",\"Parado (h)\""));
        QVERIFY(run.out.contains("\"Prensa 3\",\"3\",\"8,000\",\"3,000\",\"11,000\",\"13,000\",\"33,3\",\"72,7\",\"3\",\"3,000\","
                                 "\"106\",\"5\"\r\n"));
    }

    // stops: every stop of one machine with start, end and duration, and the summary; as JSON and in the
    // export's form; short stops below MicroParadaS= of the settings.
    void stops()
    {
        // Stops of machine 3 alone: the three one-hour gaps, 07–08, 12–13 and 17–18, total
        // 3:00:00.
        const Run lines = cli({"stops", "3", "14/12/2026", "2026-12-14"});
        QCOMPARE(lines.err, QString());
        QCOMPARE(lines.exitCode, 0);
        // With the settings file as copied, the short-stop threshold shown is 120 s, and no
        // one-hour stop falls under it.
        QCOMPARE(lines.out, QStringLiteral("Inicio\tFim\tDuracao\n"
                                           "14/12/2026 07:00:00\t14/12/2026 08:00:00\t1:00:00\n"
                                           "14/12/2026 12:00:00\t14/12/2026 13:00:00\t1:00:00\n"
                                           "14/12/2026 17:00:00\t14/12/2026 18:00:00\t1:00:00\n"
                                           "Paradas: 3; total 3:00:00; mais longa 1:00:00; curtas (menos de 120 s): 0\n"));

        const Run json = cli({"stops", "3", "14/12/2026", "14/12/2026", "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(object.value("nome").toString(), "Prensa 3");
        QCOMPARE(object.value("quantidade").toInt(), 3);
        // Durations are whole seconds: three stops of 3600 s total 10800.
        QCOMPARE(object.value("totalSegundos").toInt(), 3 * 3600);
        QCOMPARE(object.value("maisLongaSegundos").toInt(), 3600);
        // toInt(-1) tells a missing key, read as -1, from a real zero.
        QCOMPARE(object.value("curtas").toInt(-1), 0);
        const QJsonArray list = object.value("paradas").toArray();
        QCOMPARE(list.size(), 3);
        // JSON uses the yyyy-MM-dd form for timestamps, while the lines and CSV forms use
        // dd/MM/yyyy.
        QCOMPARE(list[1].toObject().value("inicio").toString(), "2026-12-14 12:00:00");
        QCOMPARE(list[1].toObject().value("fim").toString(), "2026-12-14 13:00:00");
        QCOMPARE(list[1].toObject().value("segundos").toInt(), 3600);

        const QString settings = dir() + "/dados/MX4270Konfg.txt";
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The settings are kept so they can be restored after two runs with a raised threshold.
        const QByteArray kept = file.readAll();
        file.close();
        // MicroParadaS=3601 puts each 3600 s stop one second under the threshold, so all three
        // count as short.
        QVERIFY(writeFile(settings, kept + "MicroParadaS=3601\r\n"));
        const Run csv = cli({"stops", "3", "14/12/2026", "14/12/2026", "--csv"});
        const Run shorter = cli({"stops", "3", "14/12/2026", "14/12/2026"});
        // Restored before any check, since a failing QCOMPARE returns from the slot and would
        // otherwise leave the raised threshold for later slots.
        QVERIFY(writeFile(settings, kept));
        QCOMPARE(csv.exitCode, 0);
        // The CSV form adds a Segundos column and has no summary row.
        QCOMPARE(csvRows(csv.out.toUtf8()),
                 (QList<QStringList>{{"Inicio", "Fim", "Duracao", "Segundos"},
                                     {"14/12/2026 07:00:00", "14/12/2026 08:00:00", "1:00:00", "3600"},
                                     {"14/12/2026 12:00:00", "14/12/2026 13:00:00", "1:00:00", "3600"},
                                     {"14/12/2026 17:00:00", "14/12/2026 18:00:00", "1:00:00", "3600"}}));
        // The output ends with the last stop's seconds and CRLF, so no summary line follows.
        QVERIFY(csv.out.endsWith("\"3600\"\r\n"));
        // The lines form reports the raised threshold and counts all three stops as short.
        QVERIFY2(shorter.out.endsWith("curtas (menos de 3601 s): 3\n"), qPrintable(shorter.out));

        // A machine whose times cannot be counted lists nothing and says why.
        QVERIFY(add(2, "2026-12-14", "Hoff 8h30", 200));
        store::closeDatabase(database());
        const Run failed = cli({"stops", "2", "14/12/2026", "14/12/2026"});
        // Deleted before the checks, so a failed comparison still leaves the seeded rows for later
        // slots.
        QSqlQuery(store::openDatabase(database())).exec("DELETE FROM tbHorimetro WHERE Endereco = 2");
        store::closeDatabase(database());
        QCOMPARE(failed.exitCode, 1);
        QCOMPARE(failed.out, QString());
        // Standard error names the bad value and then the machine whose count failed.
        QVERIFY2(failed.err.contains("'8h30' nao e uma hora valida"), qPrintable(failed.err));
        QVERIFY(failed.err.contains("stops: the times of machine 2 could not be counted"));
    }

    // chart --png: the picture of the ResultData tab's chart, read back: the size asked for, the pixels the
    // tab's drawing routine gives for the machine's timeline, green over a third of the band.
    void chartPng()
    {
        // Width and height are given explicitly; the default size is checked at the end of the
        // slot.
        const Run run = cli({"chart", "3", "14/12/2026", "14/12/2026", "--png", "linha.png", "--width", "600",
                             "--height", "160"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString());
        const QImage png(dir() + "/linha.png");
        QCOMPARE(png.size(), QSize(600, 160));

        // The in-process drawing target, in RGB32 so it compares pixel for pixel with the
        // converted PNG.
        QImage drawn(png.size(), QImage::Format_RGB32);
        {
            InProcess p(database());
            QVERIFY(p.table.isOpen());
            store::SqliteRows rows(p.table);
            analysis::DateRangeFigures figures(p.ctx, rows);
            // Computes machine 3 over the one day from the same rows the program reads; the
            // timeline is then taken from figures.result().
            figures.ResultadoOf(3, QDate(2026, 12, 14), QDate(2026, 12, 14));
            const analysis::Timeline &t = figures.result().timeline;
            // 8 h of work: 8 × 3600 = 28800 s.
            QCOMPARE(t.total(analysis::MachineState::Trabalhando), 8 * 3600);
            const QList<analysis::FaultMark> faults;
            // The caption takes the form address - name, because the drawing must equal the
            // program's picture pixel for pixel and so needs the same text.
            const QString caption = QStringLiteral("3 - Prensa 3"), empty;
            QPainter painter(&drawn);
            const analysis::ChartContent content{t, faults, caption, empty, t.start(), t.end()};
            // Geometry comes from the application font and the image size, so for the same size it
            // places the band where the program's picture has it.
            const analysis::ChartGeometry geometry(QGuiApplication::font(), drawn.size(), content);
            analysis::paintTimelineChart(painter, geometry, analysis::ChartColours::of(QGuiApplication::palette()),
                                         content);

            // Counts pure-green pixels along the band's middle row of the program's PNG: 8 h of a
            // 24 h band is a third, so a 540-pixel band, for example, should give 180 within 2.
            int green = 0;
            const QRect band = geometry.bandRect();
            for (int x = band.left(); x <= band.right(); ++x)
                green += png.pixelColor(x, band.center().y()) == QColor(0, 255, 0);
            QVERIFY2(std::abs(green - band.width() / 3) <= 2, qPrintable(QString::number(green)));
        }
        // Beyond the green share, the whole picture must equal the in-process drawing.
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32), drawn);
        // Without --width or --height the picture is 1000 × 220, and a name with no .png suffix is
        // still read back as PNG.
        const Run plain = cli({"chart", "3", "14/12/2026", "14/12/2026", "--png", "padrao"});
        QCOMPARE(plain.exitCode, 0);
        QCOMPARE(QImage(dir() + "/padrao", "PNG").size(), QSize(1000, 220));
    }

    // Each row is an argument list that must be refused with exit status 2, nothing on standard
    // output, and a standard error containing the given text.
    void rangeCommandUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no file") << QStringList{"chart", "3", "14/12/2026", "14/12/2026"} << "Informe o arquivo da imagem: --png ARQUIVO. E329";
        QTest::newRow("too narrow") << QStringList{"chart", "3", "14/12/2026", "14/12/2026", "--png", "a.png", "--width", "50"}
                                    << "--width deve ter de 200 a 8000 pixels, nao 50. E330";
        QTest::newRow("no height") << QStringList{"chart", "3", "14/12/2026", "14/12/2026", "--png", "a.png", "--height", "x"}
                                   << "--height deve ter de 100 a 8000 pixels, nao x. E330";
        QTest::newRow("chart: start after end") << QStringList{"chart", "3", "15/12/2026", "14/12/2026", "--png", "a.png"}
                                         << "Data inicial depois da data final. E069";
        QTest::newRow("one date") << QStringList{"stops", "3", "14/12/2026"} << "Informe o endereco de um servo e duas datas. E321";
        QTest::newRow("start after end") << QStringList{"stops", "3", "15/12/2026", "14/12/2026"}
                                         << "Data inicial depois da data final. E069";
        QTest::newRow("not a date") << QStringList{"stops", "3", "14/13/2026", "14/12/2026"} << "Data invalida: \"14/13/2026\"";
        QTest::newRow("no such machine") << QStringList{"stops", "9", "14/12/2026", "14/12/2026"}
                                         << "Nenhuma maquina no endereco 9 em dados/MX4270makina.txt. E315";
        QTest::newRow("two forms") << QStringList{"stops", "3", "14/12/2026", "14/12/2026", "--json", "--csv"}
                                   << "Use --json ou --csv, nao os dois. E331";
        QTest::newRow("report in two forms") << QStringList{"report", "14/12/2026", "14/12/2026", "--json", "--csv"}
                                             << "Use --json ou --csv, nao os dois. E331";
    }
    void rangeCommandUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // No refusal may leave a chart file behind, including rows that name a.png.
        QVERIFY(!QFile::exists(dir() + "/a.png"));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // These refusals print the report command's usage text instead of a coded message.
        QTest::newRow("one date") << QStringList{"report", "14/12/2026"};
        QTest::newRow("not a date") << QStringList{"report", "32/12/2026", "14/12/2026"};
        QTest::newRow("no such machine") << QStringList{"report", "14/12/2026", "14/12/2026", "9"};
        QTest::newRow("not an address") << QStringList{"report", "14/12/2026", "14/12/2026", "x"};
        QTest::newRow("pdf without a file") << QStringList{"report", "14/12/2026", "14/12/2026", "--pdf"};
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains("usage: scada-morvane-cli report"), qPrintable(run.err));
    }

    // A start after the end is refused with its coded message: no report, no file, whatever the form.
    void startAfterEnd_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("lines") << QStringList{"report", "15/12/2026", "14/12/2026"};
        // The JSON form, with yyyy-MM-dd dates and an address, is refused the same way.
        QTest::newRow("json") << QStringList{"report", "--json", "2026-12-15", "2026-12-14", "3"};
        QTest::newRow("pdf") << QStringList{"report", "15/12/2026", "14/12/2026", "--pdf", "invertida.pdf"};
    }
    void startAfterEnd()
    {
        QFETCH(QStringList, arguments);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        // Exactly the message and a newline: nothing else is printed for an inverted range.
        QCOMPARE(run.err, QStringLiteral("Data inicial depois da data final. E069\n"));
        // The PDF row must not create its file.
        QVERIFY(!QFile::exists(dir() + "/invertida.pdf"));
        // The same day at both ends is a range.
        QCOMPARE(cli({"report", "14/12/2026", "14/12/2026", "3"}).exitCode, 0);
    }

    void unwritableFile()
    {
        // A folder that does not exist makes the PDF unwritable, which counts as a usage error
        // with status 2.
        const Run run = cli({"report", "14/12/2026", "14/12/2026", "--pdf", "/nonexistent/folder/r.pdf"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("cannot write /nonexistent/folder/r.pdf"), qPrintable(run.err));
        // --help prints usage to standard output with status 0, while the refusals above print
        // theirs to standard error with status 2.
        const Run help = cli({"report", "--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("Usage: scada-morvane-cli report [--central [--line NAME]] FROM TO [ADDRESS...] [--pdf FILE] [--json|--csv]"));
    }
};

MORVANE_TEST_MAIN(TestCliReport)
#include "tst_clireport.moc"
