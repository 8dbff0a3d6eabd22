#include "analysis/faults.h"
#include "analysis/figures.h"
#include "analysis/maintenance.h"
#include "analysis/timelinepainter.h"
#include "app/tform1.h"
#include "app/imageexport.h"
#include "app/tfrmvisaogeral.h"
#include "app/timelinechart.h"
#include "link/selection.h"
#include "store/collector.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSqlQuery>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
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
            b.clock.time = QDateTime(QDate(2026, 12, 15), QTime(7, 30)); // the day after the one drawn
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
            find<QLineEdit>("DtEditIni")->setText(QStringLiteral("14/12/2026"));
            find<QLineEdit>("DtEditFim")->setText(QStringLiteral("14/12/2026"));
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

    // What the screen shows of a widget: its part of the window's backing store, as last painted.
    static QImage onScreen(QWidget *widget)
    {
        QWidget *top = widget->window();
        const QPoint at = widget->mapTo(top, QPoint(0, 0));
        return top->screen()
            ->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The widget painted afresh.
    static QImage rendered(QWidget *widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The share of the pixels of `area` in `colour`.
    static double share(const QImage &image, const QRect &area, QColor colour)
    {
        qint64 hits = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                hits += image.pixelColor(x, y) == colour;
        return double(hits) / (qint64(area.width()) * area.height());
    }
    // The share of [from, to) the timeline spends in `state`.
    static double timeShare(const analysis::Timeline &t, MachineState state, qint64 from, qint64 to)
    {
        qint64 seconds = 0;
        for (const analysis::Period &p : t.periods())
            if (p.state == state)
                seconds += std::max<qint64>(0, std::min(p.end, to) - std::max(p.start, from));
        return double(seconds) / (to - from);
    }
    // A day of work in cycles of 4 minutes working and 1 stopped, from 06:00 to 22:00.
    static QStringList shortStops()
    {
        QStringList events{"HLinOn 06:00:00"};
        for (int k = 0; k < 192; ++k) {
            const QTime on = QTime(6, 0).addSecs(300 * k);
            events << "Hon " + on.toString("HH:mm:ss") << "Hoff " + on.addSecs(240).toString("HH:mm:ss");
        }
        return events << "HLinOff 22:00:00";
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

    // The tab's chart is the picture the command line draws without a window: the same routine with the
    // application's font and colours gives the same pixels, whole and zoomed.
    void drawnAsThePictureWithoutAWindow()
    {
        Window w;
        QVERIFY(w.ready);
        w.resultado();
        app::TimelineChart *chart = w.chart();
        QVERIFY(!chart->timeline().isEmpty() && !chart->faults().isEmpty());
        const QString caption = QStringLiteral("3 - Prensa 3"), empty;
        const auto picture = [&] {
            QImage image(chart->size(), QImage::Format_RGB32);
            QPainter painter(&image);
            const analysis::ChartContent content{chart->timeline(), chart->faults(), caption,
                                                 empty,             chart->viewStart(), chart->viewEnd()};
            analysis::paintTimelineChart(painter, analysis::ChartGeometry(QGuiApplication::font(), chart->size(), content),
                                         analysis::ChartColours::of(QGuiApplication::palette()), content);
            return image;
        };
        QVERIFY(chart->width() > 300);
        QCOMPARE(chart->grab().toImage().convertToFormat(QImage::Format_RGB32), picture());
        chart->setView(at(9), at(15));
        QCOMPARE(chart->grab().toImage().convertToFormat(QImage::Format_RGB32), picture());
        // Narrow, with the legend on several lines.
        chart->resize(300, chart->height());
        QVERIFY(chart->legendPlaces().constLast().y() > chart->legendPlaces().constFirst().y());
        QCOMPARE(chart->grab().toImage().convertToFormat(QImage::Format_RGB32), picture());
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
        QCOMPARE(w.chart()->timeline().total(MachineState::Trabalhando), 2 * 3600); // today: up to now
        w.b.clock.time = QDateTime(QDate(2026, 12, 14), QTime(11, 0));
        w.find<QCheckBox>("CheckBox3")->click();
        QCOMPARE(w.find<QLineEdit>("teTrabalhado")->text(), "3,000");
        QCOMPARE(w.chart()->timeline().total(MachineState::Trabalhando), 3 * 3600);
        QCOMPARE(w.chart()->timeline().until(), at(11));
    }

    // A range the figures cannot finish has no picture.
    void noPictureWithoutFigures()
    {
        Window w({"Hon 08:00:00", "HLinOn 09:00:00", "Hoff 10:00:00"});
        QVERIFY(w.ready);
        w.resultado();
        QCOMPARE(w.b.prompts.shown, QStringList{"Erro desconhecido. E060A"});
        QVERIFY(w.chart()->timeline().isEmpty());
        QCOMPARE(w.chart()->emptyText(), "Sem linha do tempo: os tempos desta faixa de datas nao foram calculados");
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

    // "Resultado" of another machine over the same range draws that machine: what the screen shows is
    // the chart of the last "Resultado", also when only the dates change.
    void followsTheMachineAskedFor()
    {
        Window w;
        QVERIFY(w.ready);
        QSqlQuery q(w.collected.db());
        for (const char *event : {"HLinOn 19:00:00", "Hon 19:30:00", "Hoff 23:00:00", "HLinOff 23:30:00"}) {
            const QStringList parts = QString::fromLatin1(event).split(' ');
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, %1) VALUES (1, '2026-12-14', '%2')")
                               .arg(parts[0], parts[1])));
        }
        app::TimelineChart *chart = w.chart();
        const int y = chart->bandRect().center().y();
        w.resultado();
        QTest::qWait(20);
        QCOMPARE(onScreen(chart), rendered(chart));
        QCOMPARE(onScreen(chart).pixelColor(chart->xOf(at(10)), y), QColor(0, 255, 0));

        devlink::RebuildSelection(w.b.ctx, {1});
        w.resultado();
        QTest::qWait(20);
        QCOMPARE(chart->timeline().total(MachineState::Trabalhando), 3 * 3600 + 1800);
        QCOMPARE(w.find<QLineEdit>("teTrabalhado")->text(), "3,500");
        const QImage screen = onScreen(chart);
        QCOMPARE(screen, rendered(chart));
        QCOMPARE(screen.pixelColor(chart->xOf(at(10)), y), QColor(128, 128, 128));
        QCOMPARE(screen.pixelColor(chart->xOf(at(20)), y), QColor(0, 255, 0));

        // Another range of the same machine.
        w.find<QLineEdit>("DtEditIni")->setText(QStringLiteral("13/12/2026"));
        w.resultado();
        QTest::qWait(20);
        QCOMPARE(chart->timeline().start(), analysis::momentOf(QDate(2026, 12, 13)));
        QCOMPARE(onScreen(chart), rendered(chart));
    }

    // A day of 4 minutes' work and 1 minute's stop, drawn 600 pixels wide: every pixel column holds
    // both, and each state's share of the band's pixels is its share of the time, on the screen, in the
    // saved picture, zoomed in, and in the overview's band.
    void everyStateInProportion()
    {
        Window w(shortStops());
        QVERIFY(w.ready);
        w.resultado();
        const analysis::Timeline timeline = w.chart()->timeline();
        QCOMPARE(timeline.total(MachineState::Parado), 192 * 60);
        const qint64 day = at(0), next = at(24);

        // The chart with a band 600 pixels wide (the tab's own is as wide as the window allows).
        app::TimelineChart chart;
        chart.setTimeline(timeline);
        chart.resize(200, 120);
        chart.resize(600 + chart.width() - chart.bandRect().width(), 120);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QCOMPARE(chart.bandRect().width(), 600);
        auto check = [&](const QImage &image, const QRect &band, qint64 from, qint64 to) {
            for (const auto &[state, colour] : {std::pair{MachineState::Parado, QColor(255, 0, 0)},
                                                std::pair{MachineState::Trabalhando, QColor(0, 255, 0)}}) {
                const double drawn = share(image, band, colour), counted = timeShare(timeline, state, from, to);
                QVERIFY2(std::abs(drawn - counted) < 0.02,
                         qPrintable(QStringLiteral("%1: drawn %2, counted %3").arg(analysis::stateWord(state)).arg(drawn).arg(counted)));
            }
        };
        QTest::qWait(20);
        check(onScreen(&chart), chart.bandRect(), day, next);
        const QImage png = app::widgetImage(&chart);
        const QRect band = chart.bandRect();
        check(png, QRect(band.topLeft() * 2, band.size() * 2), day, next);

        // The tab's own chart, as wide as the window.
        check(onScreen(w.chart()), w.chart()->bandRect(), day, next);

        // Six hours across the band: columns of 36 seconds, some of both states.
        chart.setView(at(6), at(12));
        QTest::qWait(20);
        check(onScreen(&chart), chart.bandRect(), at(6), at(12));

        // The overview's band of the machine, 600 pixels inside its frame.
        w.find<QPushButton>("btVisaoGeral")->click();
        app::TfrmVisaoGeral *overview = w.form->findChild<app::TfrmVisaoGeral *>("frmVisaoGeral");
        QVERIFY(overview);
        QVERIFY(QTest::qWaitFor([overview] { return !overview->run().running(); }));
        QTableView *grid = overview->grid();
        int row = 0;
        while (row < grid->model()->rowCount() && overview->run().rows().at(overview->runRowOfGridRow(row)).machine.address != 3)
            ++row;
        // Inside the delegate's margins and the frame.
        auto inside = [&] {
            return grid->visualRect(grid->model()->index(row, int(analysis::OverviewColumn::Faixa))).adjusted(4, 5, -4, -5);
        };
        overview->resize(overview->width() + 600 - inside().width(), overview->height());
        QVERIFY(QTest::qWaitFor([&] { return inside().width() == 600; }));
        check(grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32), inside(), day, next);
    }

    // The legend names the band's states with words of their own, not the figure boxes' "Parado" and
    // "Energizado"; its totals are the band's.
    void legendWords()
    {
        Window w;
        QVERIFY(w.ready);
        w.resultado();
        QCOMPARE(w.chart()->legendTexts(), (QStringList{"Trabalhando 8:00", "Parado apos trabalhar 2:00",
                                                        "Ligado sem trabalhar 1:00", "Desligado 13:00"}));
        QCOMPARE(w.chart()->toolTipAt(pointAt(w.chart(), at(7, 30))),
                 "Ligado sem trabalhar\nInicio: 14/12/2026 07:00:00\nFim: 14/12/2026 08:00:00\nDuracao: 1:00:00");
        // A chart too narrow for one line of legend gets two or more; every entry is whole, above the band.
        app::TimelineChart *chart = w.chart();
        chart->resize(360, chart->height());
        const QFontMetrics fm = chart->fontMetrics();
        const QList<QPoint> places = chart->legendPlaces();
        const QStringList texts = chart->legendTexts();
        QCOMPARE(places.size(), texts.size() + 1);
        QVERIFY(places.last().y() > places.first().y());
        for (qsizetype i = 0; i < texts.size(); ++i)
            QVERIFY2(places[i + 1].x() + fm.ascent() + 2 + fm.horizontalAdvance(texts[i]) <= chart->width(),
                     qPrintable(texts[i]));
        QVERIFY(chart->bandRect().top() >= places.last().y() + fm.height());
    }

    // Today is drawn up to now, where a line marks the present moment; after it the band is empty.
    void todayEndsAtNow()
    {
        Window w({"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00"});
        QVERIFY(w.ready);
        w.b.clock.time = QDateTime(QDate(2026, 12, 14), QTime(13, 52));
        w.resultado();
        app::TimelineChart *chart = w.chart();
        QCOMPARE(chart->timeline().until(), at(13, 52));
        QCOMPARE(chart->timeline().total(MachineState::Parado), 3600 + 1800 + 22 * 60);
        QCOMPARE(w.find<QLineEdit>("teParado")->text(), "2,866");
        QCOMPARE(chart->legendTexts().last(), "Desligado 7:00");
        QTest::qWait(20);
        const QImage screen = onScreen(chart);
        const int y = chart->bandRect().center().y();
        QCOMPARE(screen.pixelColor(chart->xOf(at(13)), y), QColor(255, 0, 0));
        QCOMPARE(screen.pixelColor(chart->xOf(at(13, 52)), y), QColor(0, 0, 160));
        QCOMPARE(screen.pixelColor(chart->xOf(at(20)), y), chart->palette().color(QPalette::Base));
        QCOMPARE(chart->toolTipAt(pointAt(chart, at(20))), "Agora: 14/12/2026 13:52:00");

        // A range still to come, and one whose start is after its end, have no day to draw.
        for (const auto &[start, end] : {std::pair{"15/12/2026", "16/12/2026"}, std::pair{"14/12/2026", "13/12/2026"}}) {
            w.find<QLineEdit>("DtEditIni")->setText(QLatin1String(start));
            w.find<QLineEdit>("DtEditFim")->setText(QLatin1String(end));
            w.resultado();
            QVERIFY(chart->timeline().isEmpty());
            QCOMPARE(chart->emptyText(), "Sem linha do tempo: a faixa de datas nao tem nenhum dia ate agora");
        }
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
