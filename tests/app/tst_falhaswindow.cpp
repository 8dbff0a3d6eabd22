#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "app/qtprompts.h"
#include "app/tform1.h"
#include "app/tfrmfalhas.h"
#include "store/collector.h"
#include "store/database.h"
#include "support/hex.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QLabel>
#include <QTimer>
#include <QtTest>

using Answer = devlink::Prompts::Answer;

namespace {

const QString Reloaded = QStringLiteral("Registro alterado por outra operacao. Tabela recarregada.");

void addRow(const QString &name, const QString &state)
{
    QSqlQuery q(store::openDatabase(store::DatabasePath));
    q.prepare(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                             "VALUES (1, ?, '2026-12-14', '08:34:34', ?)"));
    q.addBindValue(name);
    q.addBindValue(state);
    QVERIFY(q.exec());
}

// The main window and the fault records window over a device line that answers every request with
// the reply the test chose.
struct Fixture {
    OfflineBench b;
    RecordingSound sound;
    app::Settings settings;
    store::Table collected{QStringLiteral("tbHorimetro")};
    store::Collector collector{b.ctx, collected};
    analysis::Maintenance maintenance;
    analysis::Faults faults{b.ctx, sound};
    std::unique_ptr<app::TForm1> form;
    std::unique_ptr<app::TfrmFalhas> window;

    Fixture()
    {
        QDir().mkdir(QStringLiteral("dados"));
        store::openDatabase(store::DatabasePath);
        b.ctx.machines = {QStringLiteral("Tx_Todas"), QStringLiteral("M1")};
        form = std::make_unique<app::TForm1>(b.ctx, settings, collected, collector, maintenance, faults,
                                             QStringList{QStringLiteral("ttyS0")});
        window = std::make_unique<app::TfrmFalhas>(b.ctx, faults);
        form->setFaultsWindow(window.get());
        auto *list = form->findChild<QListWidget *>(QStringLiteral("ListBox1"));
        list->addItems(b.ctx.machines);
        // Selected as the operator does, by a click: the selection routine runs per click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    }
    ~Fixture()
    {
        window.reset();
        form.reset();
        faults.table().close();
        store::closeDatabase(store::DatabasePath);
    }

    template <typename W>
    W *child(const char *name) const
    {
        if (auto *w = form->findChild<W *>(QLatin1String(name)))
            return w;
        return window->findChild<W *>(QLatin1String(name));
    }
    void click(const char *name) { child<QPushButton>(name)->click(); }
    static QSqlDatabase db() { return store::openDatabase(store::DatabasePath); }
    static QVariant value(const QString &sql)
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
};

} // namespace

// The Falhas tab and the fault records window, driven by their object names.
class TestFalhasWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // Besides the alarm box, a status line names every machine whose newest record is a fault, after
    // every poll or other command that changed the records, and goes away when none is.
    void statusLineNamesEveryMachineInFault()
    {
        Fixture f;
        f.b.ctx.machines << QStringLiteral("M2") << QStringLiteral("M3");
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        auto *line = f.child<QLabel>("lbMaquinasEmFalha");
        QVERIFY(line && !line->isVisible());
        auto record = [&f](const QList<std::pair<int, const char *>> &states) {
            f.b.ctx.guard.run([&] {
                for (const auto &[address, state] : states)
                    QVERIFY(QSqlQuery(Fixture::db())
                                .exec(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, "
                                                     "Estado_Servo) VALUES (%1, 'M', '2026-12-14', '08:00:00', '%2')")
                                          .arg(address)
                                          .arg(QLatin1String(state))));
            });
        };
        record({{1, "Contador"}, {2, "ok"}, {3, "Horimetro"}, {3, "Off/ErroRx"}});
        QCOMPARE(line->text(), "Maquinas em falha: 1 M1 (Contador); 3 M3 (Off/ErroRx)");
        QVERIFY(line->isVisible());
        record({{2, "Contador"}, {3, "ok"}});
        QCOMPARE(line->text(), "Maquinas em falha: 1 M1 (Contador); 2 M2 (Contador)");

        // A poll of machine 1 that finds it well, and one that finds the counter signal missing.
        f.b.line.reply = hex("01 03 02 00 00 B8 44");
        f.click("btVerificaFalha");
        QCOMPARE(line->text(), "Maquinas em falha: 2 M2 (Contador)");
        record({{2, "ok"}});
        QVERIFY(!line->isVisible());
        QCOMPARE(line->text(), QString());
        f.b.line.reply = hex("01 03 02 00 01 79 84");
        f.click("btVerificaFalha");
        QVERIFY(line->isVisible());
        QVERIFY2(line->text().startsWith("Maquinas em falha: 1 M1 ("), qPrintable(line->text()));
    }

    // Switched on with sound: a poll a minute, its alarm open without holding anything up, the sound
    // stopped when the box closes; switched off again.
    void periodicCheckRaisesTheAlarm()
    {
        Fixture f;
        OfflineBench::writeFile(analysis::FaultSoundFile, "RIFF");
        f.b.line.reply = hex("01 03 02 00 01 79 84"); // device 1: counter signal missing
        auto *teFalhas = f.child<QLineEdit>("teFalhas");
        auto *Timer2 = f.child<QTimer>("Timer2");
        f.child<QCheckBox>("ckbSom")->setChecked(true);

        teFalhas->setText(QStringLiteral("abc"));
        f.click("btFalhas");
        QCOMPARE(f.b.prompts.shown, QStringList{"So pode conter numero, nao letras. W013"});
        QVERIFY(teFalhas->text().isEmpty());
        QVERIFY(!Timer2->isActive());

        teFalhas->setText(QStringLiteral("1"));
        f.click("btFalhas");
        QVERIFY(f.child<QCheckBox>("ckbSinalPopup")->isChecked());
        QCOMPARE(f.child<QPushButton>("btFalhas")->text(), QStringLiteral("Desativar"));
        QVERIFY(Timer2->isActive());
        QCOMPARE(Timer2->interval(), 60000);
        QCOMPARE(teFalhas->palette().color(QPalette::Base), QColor(0, 255, 0));

        QMetaObject::invokeMethod(Timer2, "timeout");
        QCOMPARE(f.value(QStringLiteral("SELECT Estado_Servo FROM tbFalhas")).toString(), QStringLiteral("Contador"));
        QCOMPARE(f.b.info.edit(1), QStringLiteral("Coleta de falhas completa"));
        QCOMPARE(f.b.prompts.openNotice, std::optional<QString>("E041 Falha ->  M1 em:  14/12/2026 09:05:30"));
        QCOMPARE(f.sound.calls, QStringList{"start Tada.wav"});
        // While the alarm is open, a tick of the automatic collection runs at once.
        bool ran = false;
        f.b.ctx.guard.tick(&ran, [&] { ran = true; });
        QVERIFY(ran);
        f.b.prompts.closeNotice();
        QCOMPARE(f.sound.calls, (QStringList{"start Tada.wav", "stop"}));

        f.click("btFalhas");
        QCOMPARE(f.child<QPushButton>("btFalhas")->text(), QStringLiteral("Ativar"));
        QVERIFY(!Timer2->isActive());
        QVERIFY(f.b.prompts.unexpected.isEmpty());
    }

    void faultRecordsWindow()
    {
        Fixture f;
        for (const char *state : {"ok", "ok", "Horimetro", "ok"})
            QVERIFY(QSqlQuery(f.db()).exec(
                QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                               "VALUES (1, 'M1', '2026-12-14', '09:05:30', '%1')")
                    .arg(QLatin1String(state))));
        auto *open = f.child<QPushButton>("btAbrirFrmFalha");
        f.click("btAbrirFrmFalha");
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Relatorio de Falhas"));
        QCOMPARE(open->text(), QStringLiteral("Fechar Falhas"));
        auto *grid = f.child<QTableView>("dbgFalhas");
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(grid->model()->index(0, 3).data(), QVariant(QStringLiteral("2026-12-14")));

        f.b.prompts.answer(Answer::Cancel);
        f.click("btBuscaMan");
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(grid->currentIndex().column(), 2);
        QCOMPARE(f.b.prompts.shown, QStringList{"Buscar outra falha?."});

        f.b.prompts.type(QStringLiteral("sensor solto"));
        f.click("btAnotarFalha");
        QCOMPARE(f.value(QStringLiteral("SELECT Motivo_Falha FROM tbFalhas WHERE id = 3")).toString(),
                 QStringLiteral("sensor solto"));
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(grid->currentIndex().column(), 5);
        // The operator's notes, the last column, in sight and wider than its heading and this note.
        const QHeaderView *header = grid->horizontalHeader();
        const int motivo = grid->model()->columnCount() - 1;
        QCOMPARE(grid->model()->headerData(motivo, Qt::Horizontal).toString(), QStringLiteral("Motivo_Falha"));
        QVERIFY(header->sectionViewportPosition(motivo) + header->sectionSize(motivo) <= grid->viewport()->width());
        QVERIFY(header->sectionSize(motivo) >= header->sectionSizeHint(motivo));
        QVERIFY(header->sectionSize(motivo) > grid->fontMetrics().horizontalAdvance(QStringLiteral("sensor solto")) + 10);

        f.b.prompts.answer(Answer::Yes);
        f.click("btDeletarReg");
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM tbFalhas WHERE id = 3")).toInt(), 0);

        f.b.prompts.answer(Answer::Yes);
        f.click("btApagarTab");
        QCOMPARE(grid->model()->rowCount(), 0);

        f.window->findChild<QPushButton *>(QStringLiteral("Button1"))->click(); // the main window has a Button1 too
        QVERIFY(!f.window->isVisible());
        QCOMPARE(open->text(), QStringLiteral("Abrir Falhas"));
        QVERIFY(f.b.prompts.unexpected.isEmpty());
        QVERIFY(f.b.prompts.scriptUsedUp());
    }

    // The open window follows every command that changed tbFalhas: a poll's rows appear, the rows
    // "Deletar Todas Tabelas" removed go (its device resets refused). A row changed outside the
    // window's sight (the table emptied and filled again, ids reused) is never acted on as the row
    // the operator saw: the grid reloads and says so.
    void openWindowFollowsTheTable()
    {
        Fixture f;
        QVERIFY(f.collected.open(store::DatabasePath));
        addRow(QStringLiteral("Prensa 1"), QStringLiteral("ok"));
        f.click("btAbrirFrmFalha");
        auto *grid = f.child<QTableView>("dbgFalhas");
        QCOMPARE(grid->model()->rowCount(), 1);

        f.b.line.reply = hex("01 03 02 00 00 B8 44");
        f.click("btVerificaFalha");
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(1, 2).data(), QVariant(QStringLiteral("M1")));

        for (Answer a : {Answer::Ok, Answer::Ok, Answer::No, Answer::No})
            f.b.prompts.answer(a);
        f.click("btDelTabelas");
        QVERIFY(f.b.prompts.shown.contains(QStringLiteral("Todas as tabelas foram apagadas.")));
        QCOMPARE(grid->model()->rowCount(), 0);

        // Selected as the operator does after the clear: device 1 again.
        auto *list = f.child<QListWidget>("ListBox1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        f.click("btVerificaFalha");
        QCOMPARE(grid->model()->rowCount(), 1);
        grid->setCurrentIndex(grid->model()->index(0, 2));
        QCOMPARE(grid->model()->index(0, 2).data(), QVariant(QStringLiteral("M1"))); // what the operator sees

        // Another program empties the table and writes a record that gets the same id.
        QVERIFY(QSqlQuery(f.db()).exec(QStringLiteral("DELETE FROM tbFalhas")));
        addRow(QStringLiteral("Injetora 3"), QStringLiteral("Horimetro"));
        f.b.prompts.shown.clear();
        f.click("btAnotarFalha");
        QCOMPARE(f.b.prompts.shown, QStringList{Reloaded});
        QVERIFY(f.value(QStringLiteral("SELECT Motivo_Falha FROM tbFalhas")).isNull());
        QCOMPARE(grid->model()->index(0, 2).data(), QVariant(QStringLiteral("Injetora 3")));

        QCOMPARE(grid->model()->index(0, 5).data(), QVariant(QStringLiteral("Horimetro")));
        QVERIFY(QSqlQuery(f.db()).exec(QStringLiteral("UPDATE tbFalhas SET Estado_Servo = 'ok'")));
        f.b.prompts.shown.clear();
        f.click("btDeletarReg");
        QCOMPARE(f.b.prompts.shown, QStringList{Reloaded});
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM tbFalhas")).toInt(), 1);
        QCOMPARE(grid->model()->index(0, 5).data(), QVariant(QStringLiteral("ok")));

        // Shown as it now is, the row is acted on.
        f.b.prompts.answer(Answer::Yes);
        f.click("btDeletarReg");
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM tbFalhas")).toInt(), 0);
        QCOMPARE(grid->model()->rowCount(), 0);
        QVERIFY(f.b.prompts.unexpected.isEmpty());
        QVERIFY(f.b.prompts.scriptUsedUp());
    }

    // Every cell but id is typed into as the operator writes it, and written to that row alone; an
    // edit in progress outlasts a poll, which then shows; a row changed meanwhile is not written.
    void gridCellsAreEditable_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // typeof and value as the file holds them
        QTest::newRow("Endereco") << "Endereco" << "7" << "integer 7";
        QTest::newRow("NomeServo") << "NomeServo" << "Prensa 12" << "text Prensa 12";
        QTest::newRow("Data_Tx") << "Data_Tx" << "15/12/2026" << "text 2026-12-15";
        QTest::newRow("Hora_Tx") << "Hora_Tx" << "10:11:12" << "text 10:11:12";
        QTest::newRow("Estado_Servo") << "Estado_Servo" << "Contador" << "text Contador";
        QTest::newRow("Motivo_Falha, quote in text") << "Motivo_Falha" << "correia 'solta'" << "text correia 'solta'";
    }
    void gridCellsAreEditable()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        Fixture f;
        addRow(QStringLiteral("Prensa 1"), QStringLiteral("ok"));
        addRow(QStringLiteral("Prensa 1"), QStringLiteral("ok"));
        f.click("btAbrirFrmFalha");
        auto *grid = f.child<QTableView>("dbgFalhas");
        const auto at = [grid](const QString &name) {
            for (int i = 0; i < grid->model()->columnCount(); ++i)
                if (grid->model()->headerData(i, Qt::Horizontal).toString() == name)
                    return grid->model()->index(1, i);
            return QModelIndex();
        };
        QVERIFY(!(grid->model()->flags(at(QStringLiteral("id"))) & Qt::ItemIsEditable));
        const auto storedAs = [&f, &column](int id) {
            return f.value(QStringLiteral("SELECT typeof(%1) || ' ' || %1 FROM tbFalhas WHERE id = %2").arg(column).arg(id))
                .toString();
        };
        const QString before = storedAs(1);

        const QModelIndex cell = at(column);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        // A poll while the operator types: the grid waits for the edit.
        f.b.line.reply = hex("01 03 02 00 00 B8 44");
        f.click("btVerificaFalha");
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->indexWidget(cell), editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(grid->model()->rowCount(), 3);
        QTEST(storedAs(2), "stored");
        QCOMPARE(storedAs(1), before);
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(grid->currentIndex().data(Qt::EditRole).toString(), storedAs(2).section(QLatin1Char(' '), 1));

        // The row changed since the grid read it: the typing is refused and the grid reloads.
        QVERIFY(QSqlQuery(f.db()).exec(QStringLiteral("UPDATE tbFalhas SET Estado_Servo = 'Horim/Cont' WHERE id = 2")));
        const QString changed = storedAs(2);
        grid->edit(cell);
        editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(f.b.prompts.shown, QStringList{Reloaded});
        QCOMPARE(storedAs(2), changed);
        QCOMPARE(at(QStringLiteral("Estado_Servo")).data().toString(), QStringLiteral("Horim/Cont"));
    }

    // The real boxes: a notice and an unattended message are shown and the program goes on; a
    // notice already open takes the new text; closing runs what waits for it.
    void realNoticesDoNotWait()
    {
        QWidget parent;
        parent.show();
        app::QtPrompts prompts;
        prompts.setParent(&parent);
        int closed = 0;
        prompts.notice(QStringLiteral("E041 Falha ->  A"), [&] { ++closed; });
        prompts.notice(QStringLiteral("E041 Falha ->  B"), [&] { ++closed; });
        {
            const devlink::Prompts::Unattended unattended(prompts);
            prompts.message(QStringLiteral("Selecione uma maquina. W006"));
        }
        const auto boxes = parent.findChildren<QMessageBox *>();
        QCOMPARE(boxes.size(), 2);
        QMessageBox *alarm = boxes.at(0)->text().startsWith(QLatin1String("E041")) ? boxes.at(0) : boxes.at(1);
        QCOMPARE(alarm->text(), QStringLiteral("E041 Falha ->  B"));
        QVERIFY(alarm->isVisible());
        QCOMPARE(alarm->windowModality(), Qt::WindowModal);
        QCOMPARE(closed, 0);
        alarm->accept();
        QCOMPARE(closed, 2);
    }
};

MORVANE_TEST_MAIN(TestFalhasWindow)
#include "tst_falhaswindow.moc"
