#include "analysis/faults.h"
#include "analysis/figures.h"
#include "analysis/maintenance.h"
#include "app/tform1.h"
#include "link/selection.h"
#include "store/collector.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>
#include <optional>

// The "ResultData" tab of the real main window, offscreen: typed and picked dates, "Ate agora",
// "Resultado" and "Total Pecas" as the operator uses them.
class TestResultData : public QObject {
    Q_OBJECT

    // The main window over a collected table holding the one-day example of device 3 on the 14th.
    struct Window {
        OfflineBench b;
        app::Settings settings;
        store::Table collected{QStringLiteral("tbHorimetro")};
        std::optional<store::Collector> collector;
        analysis::Maintenance maintenance;
        RecordingSound sound;
        std::optional<analysis::Faults> faults;
        std::optional<app::TForm1> form;
        bool ready = false; // the table holds the day and the window is shown

        Window()
        {
            b.clock.time = QDateTime(QDate(2026, 12, 15), QTime(19, 30)); // the day after the one counted
            if (!collected.open(b.dir.filePath(QStringLiteral("MX4270.sqlite"))))
                return;
            QSqlQuery q(collected.db());
            int pieces = 100;
            for (const char *event : {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00",
                                      "Hoff 17:00:00", "HLinOff 18:00:00"}) {
                const QStringList parts = QString::fromLatin1(event).split(' ');
                if (!q.exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, Contador, %1) VALUES "
                                           "(3, '2026-12-14', %2, '%3')")
                                .arg(parts[0])
                                .arg(++pieces)
                                .arg(parts[1])))
                    return;
            }
            collector.emplace(b.ctx, collected);
            faults.emplace(b.ctx, sound);
            form.emplace(b.ctx, settings, collected, *collector, maintenance, *faults, QStringList{QStringLiteral("ttyS0")});
            form->show();
            b.ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"};
            devlink::RebuildSelection(b.ctx, {3});
            ready = true;
        }
        template<typename T>
        T *find(const char *name) const
        {
            return form->findChild<T *>(QLatin1String(name));
        }
        // The month calendar of a date picker, which is there once the picker has been opened.
        QCalendarWidget *calendar(const char *name) const
        {
            emit find<QToolButton>((QByteArray(name) + "Button").constData())->menu()->aboutToShow();
            return find<QCalendarWidget>(name);
        }
    };

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void cleanup() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void resultadoThroughTheTab()
    {
        Window w;
        OfflineBench &b = w.b;
        QVERIFY(w.ready);
        app::TForm1 &form = *w.form;

        auto *start = form.findChild<QLineEdit *>("DtEditIni");
        auto *end = form.findChild<QLineEdit *>("DtEditFim");
        auto *ateAgora = form.findChild<QCheckBox *>("CheckBox3");
        auto *resultado = form.findChild<QPushButton *>("btResultFaixa");
        QVERIFY(start && end && ateAgora && resultado);
        QCOMPARE(start->text(), "");
        QTest::keyClicks(start, "14/12/2026");
        // Picked from the calendar: the short date appears in the box.
        QVERIFY(!form.findChild<QCalendarWidget *>()); // built when a picker first opens
        emit w.calendar("CalendarFim")->clicked(QDate(2026, 12, 14));
        QCOMPARE(end->text(), "14/12/2026");

        ateAgora->click();
        QCOMPARE(form.findChild<QLabel *>("Label20")->text(), "Ate 15/12/2026 19:30:00");
        QCOMPARE(form.findChild<QLineEdit *>("teTrabalhado")->text(), "8,000");

        resultado->click();
        QCOMPARE(b.prompts.shown, QStringList());
        QVERIFY(!ateAgora->isChecked());
        QCOMPARE(form.findChild<QLabel *>("Label20")->text(), "Ate agora");
        const QList<std::pair<const char *, const char *>> shown = {
            {"teTrabalhado", "8,000"},  {"teTrabalhoSexa", "8:00"},    {"teParado", "3,000"},
            {"teParadoSexa", "3:00"},   {"teEnergizado", "11,000"},    {"teEnergizadoSexa", "11:00"},
            {"teTDesligado", "13,000"}, {"teTDesligadoSexa", "13:00"}, {"tePecas", "106"},
            {"Edit1", "14/12/2026  18:00:00 Desligado"}, {"Edit2", "106"}};
        for (const auto &[box, text] : shown)
            QCOMPARE(form.findChild<QLineEdit *>(box)->text(), QString::fromLatin1(text));
        auto *Edit1 = form.findChild<QLineEdit *>("Edit1");
        QCOMPARE(Edit1->palette().color(QPalette::Base), QColor(128, 128, 128));

        // Emptied by the operator: each routine tells it in turn.
        start->selectAll();
        QTest::keyClick(start, Qt::Key_Delete);
        resultado->click();
        QCOMPARE(b.prompts.shown, (QStringList{"Entre com a data inicial. W063", "Entre com a data inicial. W065",
                                               "Entre com a data inicial. W061"}));

        // A one-digit day and month is a date too.
        b.prompts.shown.clear();
        QTest::keyClicks(start, "1/12/2026");
        form.findChild<QPushButton *>("Button19")->click();
        QCOMPARE(b.prompts.shown, QStringList());
        QCOMPARE(form.findChild<QLineEdit *>("tePecas")->text(), "106");
    }

    // A date picked in the calendar is written in the system's short form and read back as the same
    // date, whatever the locale: by "Resultado", and by the calendar when it opens again.
    void calendarDateReadsBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shownDate");
        QTest::addColumn<QString>("worked");
        QTest::newRow("en_US") << "en_US" << "12/14/26" << "8.000";
        QTest::newRow("de_DE") << "de_DE" << "14.12.26" << "8,000";
        QTest::newRow("pt_BR") << "pt_BR" << "14/12/2026" << "8,000";
        QTest::newRow("C") << "C" << "14 Dec 2026" << "8.000";
    }
    void calendarDateReadsBack()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shownDate);
        QLocale::setDefault(QLocale(locale));
        Window w;
        QVERIFY(w.ready);
        const QDate day(2026, 12, 14);
        for (const char *calendar : {"CalendarIni", "CalendarFim"})
            emit w.calendar(calendar)->clicked(day);
        QCOMPARE(w.find<QLineEdit>("DtEditIni")->text(), shownDate);
        QCOMPARE(w.find<QLineEdit>("DtEditFim")->text(), shownDate);

        w.find<QPushButton>("btResultFaixa")->click();
        QCOMPARE(w.b.prompts.shown, QStringList());
        QTEST(w.find<QLineEdit>("teTrabalhado")->text(), "worked");
        QCOMPARE(w.find<QLineEdit>("tePecas")->text(), "106");
        QCOMPARE(w.find<QLineEdit>("Edit1")->text(), shownDate + "  18:00:00 Desligado");

        // Opened again, the calendar shows the box's date.
        auto *calendar = w.find<QCalendarWidget>("CalendarIni");
        calendar->setSelectedDate(QDate(2020, 1, 1));
        emit w.find<QToolButton>("CalendarIniButton")->menu()->aboutToShow();
        QCOMPARE(calendar->selectedDate(), day);
    }
};

MORVANE_TEST_MAIN(TestResultData)
#include "tst_resultdata.moc"
