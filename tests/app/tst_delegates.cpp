/*
 * Checks the grids' number and date delegates under a Brazilian Portuguese default locale. Each
 * case either calls displayText directly or goes through typeInto, which drives a real editor over
 * a one-cell model and writes the typed keystrokes back with setModelData. The locale case also
 * runs the table export's SQL date expression in an in-memory SQLite database and checks that it
 * prints what the grid shows.
 */
#include "app/delegates.h"
#include "store/tableexport.h"
#include "support/testmain.h"

#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QtTest>

// The grids' shared delegates: numbers as operators write them, ISO dates in the short date form,
// and what typing into a cell stores.
class TestDelegates : public QObject {
    Q_OBJECT

    // Types `text` into an editor of the delegate over a cell holding `stored`; the cell afterwards.
    static QVariant typeInto(QStyledItemDelegate &delegate, const QVariant &stored, const QString &text)
    {
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), stored, Qt::EditRole);
        QWidget parent;
        // The editor is parented to a local widget, so it is destroyed when typeInto returns.
        QWidget *editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0));
        // The editor is loaded from the cell as the grid would load it, then cleared, so only the
        // typed keys reach the validator and the stored value never mixes with them.
        delegate.setEditorData(editor, model.index(0, 0));
        auto *line = qobject_cast<QLineEdit *>(editor);
        line->clear();
        QTest::keyClicks(line, text); // as typed, through the editor's validator
        // Whatever setModelData decides is read back under EditRole, so a rejected input shows up
        // as the cell's old value and a cleared editor shows up as whatever value the delegate
        // writes.
        delegate.setModelData(editor, &model, model.index(0, 0));
        return model.data(model.index(0, 0), Qt::EditRole);
    }

private slots:
    // init runs before every test function, so the locale that datesInEachLocale sets for a row
    // does not carry into later cases.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void numbersShown_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no grouping") << QVariant(12345.678) << "12345,678";
        QTest::newRow("no exponent") << QVariant(1234567.0) << "1234567";
        QTest::newRow("tiny, no exponent") << QVariant(0.00001) << "0,00001";
        QTest::newRow("never -0") << QVariant(-0.0) << "0";
        QTest::newRow("negative") << QVariant(-0.25) << "-0,25";
        QTest::newRow("integer") << QVariant(qlonglong(247)) << "247";
        // A string in C notation (dot decimal) is still treated as a number and shown with the
        // locale's comma; text that does not parse passes through unchanged.
        QTest::newRow("number stored as C text") << QVariant(QStringLiteral("81.85")) << "81,85";
        QTest::newRow("text left alone") << QVariant(QStringLiteral("falha rx")) << "falha rx";
        QTest::newRow("null is empty") << QVariant() << "";
    }
    void numbersShown()
    {
        QFETCH(QVariant, value);
        app::NumberDelegate delegate;
        QTEST(delegate.displayText(value, QLocale()), "shown");
    }

    void numbersTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("decimal comma") << "1200,5" << QVariant(1200.5);
        QTest::newRow("negative") << "-0,25" << QVariant(-0.25);
        // The validator drops the 'x' keystroke, so the editor holds "50" and stores 50.0.
        QTest::newRow("letters cannot be typed") << "5x0" << QVariant(50.0);
        // In pt_BR the dot is the grouping separator, which the editor refuses, so "1.500" arrives
        // as "1500".
        QTest::newRow("grouping dot cannot be typed") << "1.500" << QVariant(1500.0);
        QTest::newRow("cleared is empty") << "" << QVariant();
        // A separator alone is not a number, so the cell keeps the 7.0 that numbersTyped stores
        // before typing.
        QTest::newRow("a lone separator keeps the cell") << "," << QVariant(7.0);
    }
    void numbersTyped()
    {
        QFETCH(QString, typed);
        app::NumberDelegate delegate;
        // Every row starts from 7.0, which makes a kept cell visible in the expected value.
        QTEST(typeInto(delegate, 7.0, typed), "stored");
    }

    // What a date cell shows: the stored ISO forms in the short form, anything else as it is.
    void datesShown_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date") << "2026-01-05" << "05/01/2026";
        QTest::newRow("date and time") << "2026-01-05 23:59:59" << "05/01/2026 23:59:59";
        QTest::newRow("midnight") << "2026-01-05 00:00:00" << "05/01/2026 00:00:00";
        // Only well-formed ISO dates and datetimes with a space separator are reformatted;
        // impossible dates, hours past 23 and other layouts are shown as stored.
        QTest::newRow("no 13th month") << "2026-13-05" << "2026-13-05";
        QTest::newRow("no 30th of February") << "2026-02-30" << "2026-02-30";
        QTest::newRow("no 25th hour") << "2026-01-05 25:00:00" << "2026-01-05 25:00:00";
        QTest::newRow("short date as typed elsewhere") << "05/01/2026" << "05/01/2026";
        QTest::newRow("T between date and time") << "2026-01-05T10:00:00" << "2026-01-05T10:00:00";
        QTest::newRow("empty") << "" << "";
    }
    void datesShown()
    {
        QFETCH(QString, stored);
        app::DateDelegate delegate;
        QTEST(delegate.displayText(stored, QLocale()), "shown");
    }

    void dates()
    {
        app::DateDelegate delegate;
        QCOMPARE(delegate.displayText(QStringLiteral("2026-12-14"), QLocale()), QStringLiteral("14/12/2026"));
        QCOMPARE(delegate.displayText(QStringLiteral("2026-12-14 09:05:30"), QLocale()),
                 QStringLiteral("14/12/2026 09:05:30"));
        QCOMPARE(delegate.displayText(QStringLiteral("sem data"), QLocale()), QStringLiteral("sem data"));

        QCOMPARE(typeInto(delegate, QStringLiteral("2026-12-14"), QStringLiteral("15/12/2026")),
                 QVariant(QStringLiteral("2026-12-15")));
        QCOMPARE(typeInto(delegate, QStringLiteral("2026-12-14 09:05:30"), QStringLiteral("01/02/2027 10:11:12")),
                 QVariant(QStringLiteral("2027-02-01 10:11:12")));
        // February has no 31st, so the typed text is rejected and the cell keeps 2026-12-14.
        QCOMPARE(typeInto(delegate, QStringLiteral("2026-12-14"), QStringLiteral("31/02/2026")),
                 QVariant(QStringLiteral("2026-12-14")));
    }

    // A date typed or read back in the grid's form, in each locale: what the grid shows reads back as
    // the same date, and the table export writes it the same way.
    void datesInEachLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en_US") << "en_US" << "1/5/26";
        QTest::newRow("de_DE") << "de_DE" << "05.01.26";
        QTest::newRow("pt_BR") << "pt_BR" << "05/01/2026";
        // The expected texts are each locale's short date form: en_US and de_DE use two-digit
        // years, while pt_BR and C show four.
        QTest::newRow("C") << "C" << "5 Jan 2026";
    }
    void datesInEachLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        app::DateDelegate delegate;
        QCOMPARE(delegate.displayText(QStringLiteral("2026-01-05"), QLocale()), shown);
        // Typing back exactly what was shown must store the ISO date, so a two-digit year such as
        // "26" has to resolve to 2026.
        QCOMPARE(typeInto(delegate, QStringLiteral("2026-12-14"), shown), QVariant(QStringLiteral("2026-01-05")));

        // A named connection keeps this query off the default connection, and an in-memory
        // database needs no file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("export"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            // exportDateFormat returns an SQL expression with a "{}" placeholder; the quoted ISO
            // literal is put in its place and the selected text must equal the grid's text.
            QVERIFY2(q.exec(QStringLiteral("SELECT ") + store::exportDateFormat().replace(QStringLiteral("{}"),
                                                                                          QStringLiteral("'2026-01-05'"))),
                     qPrintable(q.lastError().text()));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), shown);
        }
        db.close();
        // The handle is released before removeDatabase, because the next data row adds a
        // connection under the same name.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("export"));
    }
};

MORVANE_TEST_MAIN(TestDelegates)
#include "tst_delegates.moc"
