#include "../analysis/dbdir.h"
#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "app/tabs/admin.h"
#include "app/tabs/parcial.h"
#include "store/collector.h"
#include "support/recordingsound.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// The operator, who also notes what the watched box shows at every message and input box.
class WatchingPrompts : public ScriptedPrompts {
public:
    void message(const QString &text) override
    {
        note();
        ScriptedPrompts::message(text);
    }
    std::optional<QString> query(const QString &title, const QString &prompt, const QString &defaultText) override
    {
        note();
        return ScriptedPrompts::query(title, prompt, defaultText);
    }

    QLineEdit *watched = nullptr;
    QStringList seen; // the watched box's text at each message and input box, in order

private:
    void note()
    {
        if (watched)
            seen << watched->text();
    }
};

// The Admin and Parcial tabs over a simulated line, as the main window holds them.
struct Tabs {
    DbDir db;
    SimBench b;
    WatchingPrompts prompts;
    devlink::Context ctx{b.line, b.pacer, prompts, b.info, b.clock};
    app::Settings settings;
    store::Table geral{QStringLiteral("Geral")};
    store::Table collected{QStringLiteral("tbHorimetro")};
    store::Collector collector{ctx, collected};
    analysis::Maintenance maintenance;
    RecordingSound sound;
    analysis::Faults faults{ctx, sound};
    QListWidget list;
    app::FormParts parts{ctx, settings, geral, collected, collector, maintenance, faults, &list, nullptr, {}};
    app::AdminTab admin{parts};
    app::ParcialTab parcial{parts};

    Tabs()
    {
        ctx.machines = b.ctx.machines;
        ctx.portName = b.ctx.portName;
        ctx.logPath = b.ctx.logPath;
        list.setSelectionMode(QAbstractItemView::MultiSelection);
        list.addItems(ctx.machines);
    }
    // As clicks in the machine list: these positions selected, the first one focused.
    void select(const QList<int> &positions)
    {
        for (int row = 0; row < list.count(); ++row)
            list.item(row)->setSelected(positions.contains(row));
        devlink::RebuildSelection(ctx, positions);
        ctx.focusedEntry = positions.isEmpty() ? -1 : positions.first();
    }
    template <typename W>
    W *child(const char *name)
    {
        auto *w = admin.findChild<W *>(QLatin1String(name));
        return w ? w : parcial.findChild<W *>(QLatin1String(name));
    }
    QLineEdit *box(const char *name) { return child<QLineEdit>(name); }
    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Types into a box as the operator does, replacing what it held.
    void type(const char *name, const QString &text)
    {
        QLineEdit *edit = box(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
};

} // namespace

// The boxes of the device commands: the pieces box of "Parcial" and the watchdog boxes of "Admin".
class TestDeviceBoxes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void piecesCountShown_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<QString>("edit5");
        QTest::newRow("full count unsigned") << QList<int>{3} << false << "4294967295";
        QTest::newRow("no reply") << QList<int>{3} << true << "";
        QTest::newRow("nothing selected") << QList<int>{} << false << "Pecas";
    }
    void piecesCountShown()
    {
        QFETCH(QList<int>, selected);
        QFETCH(bool, switchedOff);
        Tabs t;
        sim::Device &device = t.b.net.addDevice(3);
        device.addPieces(4294967295U);
        device.misbehaviour().switchedOff = switchedOff;
        t.select(selected);
        t.click("btAtualizaPecas");
        QTEST(t.box("Edit5")->text(), "edit5");
    }

    // The box shows the count read while the operator types the new one, then the answer, also
    // while a refusal of it is shown.
    void piecesPresetShown_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("typed"); // a null text cancels the input box
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QString>("edit5");
        QTest::newRow("sent") << QList<int>{3} << "305419896" << QStringList{"42"} << "305419896";
        QTest::newRow("not a number") << QList<int>{3} << "-1" << QStringList{"42", ""} << "";
        QTest::newRow("too big") << QList<int>{3} << "4294967296" << QStringList{"42", "4294967296"} << "4294967296";
        QTest::newRow("cancelled") << QList<int>{3} << QString() << QStringList{"42", "42"} << "42";
        QTest::newRow("nothing selected") << QList<int>{} << QString() << QStringList{"Pecas"} << "Pecas";
    }
    void piecesPresetShown()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, typed);
        Tabs t;
        sim::Device &device = t.b.net.addDevice(3);
        device.addPieces(42);
        t.select(selected);
        if (!selected.isEmpty())
            typed.isNull() ? t.prompts.cancelInput() : t.prompts.type(typed);
        t.prompts.watched = t.box("Edit5");
        t.click("Button16");
        QVERIFY(t.prompts.scriptUsedUp());
        QTEST(t.prompts.seen, "seen");
        QTEST(t.box("Edit5")->text(), "edit5");
        QCOMPARE(device.piecesCounter(), typed == QLatin1String("305419896") ? quint32(305419896) : quint32(42));
    }

    void watchdogTypedSentAndReadBack()
    {
        Tabs t;
        sim::Device &device = t.b.net.addDevice(3);
        t.select({3});
        QCOMPARE(t.box("teWdtHorim")->text(), QStringLiteral("0"));
        QCOMPARE(t.box("teWdtCount")->text(), QStringLiteral("0"));
        t.type("teWdtHorim", "30");
        t.type("teWdtCount", "120");
        t.click("btWdt");
        QCOMPARE(device.hourMeterWatchdog(), quint16(30));
        QCOMPARE(device.counterWatchdog(), quint16(120));

        t.type("teWdtHorim", "");
        t.type("teWdtCount", "7");
        t.click("btWdtLer");
        QCOMPARE(t.box("teWdtHorim")->text(), QStringLiteral("30"));
        QCOMPARE(t.box("teWdtCount")->text(), QStringLiteral("120"));

        // A read that brings no times leaves what the boxes hold.
        device.misbehaviour().exceptionCode = 2;
        t.type("teWdtHorim", "5");
        t.click("btWdtLer");
        QCOMPARE(t.box("teWdtHorim")->text(), QStringLiteral("5"));
        QCOMPARE(t.box("teWdtCount")->text(), QStringLiteral("120"));

        // What is typed is what is judged.
        t.type("teWdtHorim", "3O");
        t.click("btWdt");
        QCOMPARE(t.prompts.shown, QStringList{"Entrar somente numero (maximo 65536 segundos). W21"});
        QCOMPARE(device.hourMeterWatchdog(), quint16(30));
    }
};

MORVANE_TEST_MAIN(TestDeviceBoxes)
#include "tst_deviceboxes.moc"
