#include "analysis/faults.h"
#include "analysis/figures.h"
#include "analysis/maintenance.h"
#include "app/tform1.h"
#include "link/selection.h"
#include "store/collector.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

// The "ResultData" tab of the real main window, offscreen: typed and picked dates, "Ate agora",
// "Resultado" and "Total Pecas" as the operator uses them.
class TestResultData : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void resultadoThroughTheTab()
    {
        OfflineBench b;
        b.clock.time = QDateTime(QDate(2026, 12, 14), QTime(19, 30));
        app::Settings settings;
        store::Table collected(QStringLiteral("tbHorimetro"));
        QVERIFY(collected.open(b.dir.filePath(QStringLiteral("MX4270.sqlite"))));
        {
            QSqlQuery q(collected.db());
            int pieces = 100;
            for (const char *event : {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00",
                                      "Hoff 17:00:00", "HLinOff 18:00:00"}) {
                const QStringList parts = QString::fromLatin1(event).split(' ');
                QVERIFY(q.exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, Contador, %1) VALUES "
                                              "(3, '2026-12-14', %2, '%3')")
                                   .arg(parts[0])
                                   .arg(++pieces)
                                   .arg(parts[1])));
            }
        }
        store::Collector collector(b.ctx, collected);
        analysis::Maintenance maintenance;
        RecordingSound sound;
        analysis::Faults faults(b.ctx, sound);
        app::TForm1 form(b.ctx, settings, collected, collector, maintenance, faults, {QStringLiteral("ttyS0")});
        form.show();
        b.ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"};
        devlink::RebuildSelection(b.ctx, {3});

        auto *start = form.findChild<QLineEdit *>("DtEditIni");
        auto *end = form.findChild<QLineEdit *>("DtEditFim");
        auto *ateAgora = form.findChild<QCheckBox *>("CheckBox3");
        auto *resultado = form.findChild<QPushButton *>("btResultFaixa");
        QVERIFY(start && end && ateAgora && resultado);
        QCOMPARE(start->text(), "");
        QTest::keyClicks(start, "14/12/2026");
        // Picked from the calendar: the short date appears in the box.
        emit form.findChild<QCalendarWidget *>("CalendarFim")->clicked(QDate(2026, 12, 14));
        QCOMPARE(end->text(), "14/12/2026");

        ateAgora->click();
        QCOMPARE(form.findChild<QLabel *>("Label20")->text(), "Ate 14/12/2026 19:30:00");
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
};

QTEST_MAIN(TestResultData)
#include "tst_resultdata.moc"
