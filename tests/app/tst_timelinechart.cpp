#include "analysis/faults.h"
#include "analysis/figures.h"
#include "analysis/maintenance.h"
#include "app/tform1.h"
#include "app/imageexport.h"
#include "app/timelinechart.h"
#include "link/selection.h"
#include "store/collector.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>
#include <optional>

using analysis::MachineState;

// The timeline chart of the "ResultData" tab: drawn by "Resultado" from the walks' own periods, with
// the machine's fault records; zoom, pan, reset and the tooltip.
class TestTimelineChart : public QObject {
    Q_OBJECT

    // The main window over a collected table holding the one-day example of device 3 on the 14th, and a
    // fault record of device 3 at 10:00 (device 2 has one too, and device 3 an "ok" one).
    struct Window {
        OfflineBench b;
        app::Settings settings;
        store::Table collected{QStringLiteral("tbHorimetro")};
        std::optional<store::Collector> collector;
        analysis::Maintenance maintenance;
        RecordingSound sound;
        std::optional<analysis::Faults> faults;
        std::optional<app::TForm1> form;
        bool ready = false;

        explicit Window(const QStringList &events = {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00",
                                                     "Hon 13:00:00", "Hoff 17:00:00", "HLinOff 18:00:00"})
        {
            b.clock.time = QDateTime(QDate(2026, 12, 14), QTime(19, 30));
            QDir(b.dir.path()).mkdir(QStringLiteral("dados"));
            if (!collected.open(b.dir.filePath(QStringLiteral("dados/MX4270.sqlite"))))
                return;
            QSqlQuery q(collected.db());
            int pieces = 100;
            for (const QString &event : events) {
                const QStringList parts = event.split(' ');
                if (!q.exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, Contador, %1) VALUES "
                                           "(3, '2026-12-14', %2, '%3')")
                                .arg(parts[0])
                                .arg(++pieces)
                                .arg(parts[1])))
                    return;
            }
            for (const char *fault : {"(3, '2026-12-14', '10:00:00', 'Contador', 'sensor solto')",
                                      "(3, '2026-12-14', '11:00:00', 'ok', NULL)",
                                      "(2, '2026-12-14', '09:00:00', 'Horimetro', NULL)",
                                      "(3, '2026-12-15', '09:00:00', 'Horimetro', NULL)"})
                if (!q.exec(QStringLiteral("INSERT INTO tbFalhas (Endereco, Data_Tx, Hora_Tx, Estado_Servo, "
                                           "Motivo_Falha) VALUES ") +
                            QLatin1String(fault)))
                    return;
            collector.emplace(b.ctx, collected);
            faults.emplace(b.ctx, sound);
            form.emplace(b.ctx, settings, collected, *collector, maintenance, *faults, QStringList{QStringLiteral("ttyS0")});
            form->resize(800, 600);
            form->show();
            auto *tabs = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
            tabs->setCurrentWidget(tabs->findChild<QWidget *>(QStringLiteral("TabResultData")));
            b.ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"};
            devlink::RebuildSelection(b.ctx, {3});
            b.ctx.panel.setText(QStringLiteral("DtEditIni"), QStringLiteral("14/12/2026"));
            b.ctx.panel.setText(QStringLiteral("DtEditFim"), QStringLiteral("14/12/2026"));
            ready = QTest::qWaitForWindowExposed(&*form);
        }
        ~Window()
        {
            form.reset();
            faults.reset();
            const QString path = collected.db().databaseName();
            collected.close();
            store::closeDatabase(path);
            store::closeDatabase(store::DatabasePath);
        }
        template<typename T>
        T *find(const char *name) const
        {
            return form->findChild<T *>(QLatin1String(name));
        }
        app::TimelineChart *chart() const { return find<app::TimelineChart>("chartLinhaTempo"); }
        void resultado() { find<QPushButton>("btResultFaixa")->click(); }
    };

    static qint64 at(int hour, int minute = 0) { return analysis::momentOf(QDate(2026, 12, 14), hour * 3600 + minute * 60); }
    // The middle of the band at a moment.
    static QPoint pointAt(const app::TimelineChart *chart, qint64 moment)
    {
        return QPoint(chart->xOf(moment), chart->bandRect().center().y());
    }
    static void wheel(QWidget *w, QPoint at, int delta)
    {
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // The one-day example: the segments, the green total equal to teTrabalhado, the fault of device 3
    // as the only mark, the colours on the screen.
    void resultadoDrawsTheDay()
    {
        Window w;
        QVERIFY(w.ready);
        app::TimelineChart *chart = w.chart();
        QVERIFY(chart);
        QVERIFY(chart->timeline().isEmpty());
        w.resultado();
        QCOMPARE(w.b.prompts.shown, QStringList());
        const QList<analysis::Period> expected = {
            {MachineState::Desligado, at(0), at(7)},    {MachineState::Energizado, at(7), at(8)},
            {MachineState::Trabalhando, at(8), at(12)}, {MachineState::Parado, at(12), at(13)},
            {MachineState::Trabalhando, at(13), at(17)}, {MachineState::Parado, at(17), at(18)},
            {MachineState::Desligado, at(18), at(24)}};
        QCOMPARE(chart->timeline().periods(), expected);
        QCOMPARE(w.find<QLineEdit>("teTrabalhado")->text(), "8,000");
        QCOMPARE(chart->timeline().total(MachineState::Trabalhando), 8 * 3600);
        QCOMPARE(chart->timeline().total(MachineState::Parado) + chart->timeline().total(MachineState::Energizado),
                 3 * 3600);
        QCOMPARE(w.find<QLineEdit>("teParado")->text(), "3,000");
        QCOMPARE(chart->faults().size(), 1);
        QCOMPARE(chart->faults().first().moment, at(10));
        QCOMPARE(chart->viewStart(), at(0));
        QCOMPARE(chart->viewEnd(), at(24));

        // On the screen: green at 10:00, red at 12:30, yellow at 07:30, grey at 20:00.
        const QImage image = chart->grab().toImage();
        const int y = chart->bandRect().center().y();
        QCOMPARE(image.pixelColor(chart->xOf(at(10)), y), QColor(0, 255, 0));
        QCOMPARE(image.pixelColor(chart->xOf(at(12, 30)), y), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(chart->xOf(at(7, 30)), y), QColor(255, 255, 0));
        QCOMPARE(image.pixelColor(chart->xOf(at(20)), y), QColor(128, 128, 128));

        // The tooltip: the period's state, start, end and duration; above the band, the fault.
        QCOMPARE(chart->toolTipAt(pointAt(chart, at(9))),
                 "Trabalhando\nInicio: 14/12/2026 08:00:00\nFim: 14/12/2026 12:00:00\nDuracao: 4:00:00");
        QCOMPARE(chart->toolTipAt(pointAt(chart, at(21))),
                 "Desligado\nInicio: 14/12/2026 18:00:00\nFim: 15/12/2026 00:00:00\nDuracao: 6:00:00");
        QCOMPARE(chart->toolTipAt(QPoint(chart->xOf(at(10)), chart->bandRect().top() - 3)),
                 "Falha: Contador\n14/12/2026 10:00:00\nMotivo: sensor solto");
        QCOMPARE(chart->toolTipAt(QPoint(chart->xOf(at(9)), chart->bandRect().top() - 3)), QString());
    }

    // A power cut during work ends the green segment at the cut.
    void powerCutEndsTheGreenSegment()
    {
        Window w({"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00", "HLinOff 15:00:00"});
        QVERIFY(w.ready);
        w.resultado();
        app::TimelineChart *chart = w.chart();
        const analysis::Period working = chart->timeline().period(chart->timeline().indexAt(at(14)));
        QCOMPARE(working, (analysis::Period{MachineState::Trabalhando, at(13), at(15)}));
        QCOMPARE(chart->timeline().period(chart->timeline().indexAt(at(15))).state, MachineState::Desligado);
        QCOMPARE(chart->timeline().total(MachineState::Trabalhando), 6 * 3600);
        QCOMPARE(w.find<QLineEdit>("teTrabalhado")->text(), "6,000");
    }

    // The wheel zooms around the pointer down to an hour, a drag pans within the range, a double-click
    // shows it whole again.
    void zoomPanReset()
    {
        Window w;
        QVERIFY(w.ready);
        w.resultado();
        app::TimelineChart *chart = w.chart();
        const QPoint pointer = pointAt(chart, at(10));
        const qint64 under = chart->momentAt(pointer.x());
        wheel(chart, pointer, 120);
        QCOMPARE(chart->viewEnd() - chart->viewStart(), qint64(0.8 * 86400));
        QVERIFY(std::abs(chart->momentAt(pointer.x()) - under) <= 86400 / chart->bandRect().width() + 1);
        for (int i = 0; i < 40; ++i)
            wheel(chart, pointer, 120);
        QCOMPARE(chart->viewEnd() - chart->viewStart(), app::TimelineChart::MinimumSpan);
        QVERIFY(chart->viewStart() <= under && under < chart->viewEnd());

        // Dragged to the right by a quarter of the band: a quarter of an hour earlier.
        const qint64 before = chart->viewStart();
        const int quarter = chart->bandRect().width() / 4;
        QTest::mousePress(chart, Qt::LeftButton, {}, pointer);
        QTest::mouseMove(chart, pointer + QPoint(quarter, 0));
        QTest::mouseRelease(chart, Qt::LeftButton, {}, pointer + QPoint(quarter, 0));
        QVERIFY(std::abs(before - chart->viewStart() - 900) <= 3600 / chart->bandRect().width() + 1);

        // Never past the range: dragged far right, the view starts at midnight.
        QTest::mousePress(chart, Qt::LeftButton, {}, pointer);
        QTest::mouseMove(chart, pointer + QPoint(chart->width() * 50, 0));
        QTest::mouseRelease(chart, Qt::LeftButton, {}, pointer);
        QCOMPARE(chart->viewStart(), at(0));

        // Zoomed out as far as it goes: the whole day.
        for (int i = 0; i < 40; ++i)
            wheel(chart, pointer, -120);
        QCOMPARE(chart->viewStart(), at(0));
        QCOMPARE(chart->viewEnd(), at(24));

        wheel(chart, pointer, 240);
        QVERIFY(chart->viewEnd() - chart->viewStart() < 86400);
        QTest::mouseDClick(chart, Qt::LeftButton, {}, pointer);
        QCOMPARE(chart->viewStart(), at(0));
        QCOMPARE(chart->viewEnd(), at(24));
    }

    // "Ate agora" recomputes the worked time: the picture follows it.
    void untilNowRedraws()
    {
        Window w({"HLinOn 07:00:00", "Hon 08:00:00"});
        QVERIFY(w.ready);
        w.b.clock.time = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        w.resultado();
        QCOMPARE(w.chart()->timeline().total(MachineState::Trabalhando), 16 * 3600); // to midnight
        w.find<QCheckBox>("CheckBox3")->click();
        QCOMPARE(w.find<QLineEdit>("teTrabalhado")->text(), "2,000");
        QCOMPARE(w.chart()->timeline().total(MachineState::Trabalhando), 2 * 3600);
    }

    // A range the figures cannot finish has no picture.
    void noPictureWithoutFigures()
    {
        Window w({"Hon 08:00:00", "HLinOn 09:00:00", "Hoff 10:00:00"});
        QVERIFY(w.ready);
        w.resultado();
        QCOMPARE(w.b.prompts.shown, QStringList{"Erro desconhecido. E060A"});
        QVERIFY(w.chart()->timeline().isEmpty());
        QCOMPARE(w.chart()->toolTipAt(QPoint(50, 50)), QString());
        w.chart()->grab(); // paints its text
    }

    // "Salvar imagem..." in the chart's context menu: a PNG of the chart as it shows, named by the operator.
    void savesAnImage()
    {
        Window w;
        QVERIFY(w.ready);
        w.resultado();
        app::TimelineChart *chart = w.chart();
        QCOMPARE(chart->contextMenuPolicy(), Qt::ActionsContextMenu);
        QAction *save = chart->findChild<QAction *>("acSalvarImagem");
        QVERIFY(save && chart->actions().contains(save));
        QCOMPARE(save->text(), "Salvar imagem...");
        QString suggested;
        const QString path = w.b.dir.filePath("linha");
        app::askImageFile = [&](QWidget *, const QString &name) {
            suggested = name;
            return path;
        };
        save->trigger();
        QCOMPARE(suggested, "linha-do-tempo-3-2026-12-14.png");
        const QImage image(path + ".png");
        QCOMPARE(image.size(), chart->size() * 2);
        const int y = chart->bandRect().center().y() * 2;
        QCOMPARE(image.pixelColor(chart->xOf(at(10)) * 2, y), QColor(0, 255, 0));
        QCOMPARE(image.pixelColor(chart->xOf(at(20)) * 2, y), QColor(128, 128, 128));
        QCOMPARE(w.b.prompts.shown, QStringList());

        app::askImageFile = [](QWidget *, const QString &) { return QStringLiteral("/nonexistent/folder/x.png"); };
        save->trigger();
        QCOMPARE(w.b.prompts.shown, QStringList{"Nao foi possivel salvar a imagem em /nonexistent/folder/x.png"});
        app::askImageFile = [](QWidget *, const QString &) { return QString(); }; // cancelled: nothing
        save->trigger();
        QCOMPARE(w.b.prompts.shown.size(), 1);
    }

    void durations()
    {
        QCOMPARE(app::durationText(4 * 3600), "4:00:00");
        QCOMPARE(app::durationText(13 * 60 + 20), "0:13:20");
        QCOMPARE(app::durationText(100 * 3600 + 59), "100:00:59");
    }
};

MORVANE_TEST_MAIN(TestTimelineChart)
#include "tst_timelinechart.moc"
