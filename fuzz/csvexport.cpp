// The table export of any row values: rows of the collected-data table with values of every kind
// (texts with quotes, commas and line ends, numbers, nothing, dates valid or not) are exported by the
// shipped script in one of the locales the program runs in, and the CSV read back must give each
// row's values: a date as the program's grids show it, anything else as the table holds it.

#include "fuzzsupport.h"

#include "link/localtext.h"
#include "store/database.h"
#include "store/tableexport.h"

#include <QFile>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cstring>

namespace {

QString databasePath;

// The RFC 4180 records of `csv`: every field in double quotes (inner quotes doubled), records ending
// in CR LF. Nothing when the text is not such a file.
std::optional<QList<QStringList>> readCsv(const QString &csv)
{
    QList<QStringList> records;
    qsizetype i = 0;
    while (i < csv.size()) {
        QStringList record;
        for (;;) {
            if (csv.at(i) != u'"')
                return std::nullopt;
            QString field;
            for (++i;; ++i) {
                if (i >= csv.size())
                    return std::nullopt;
                if (csv.at(i) == u'"') {
                    if (i + 1 < csv.size() && csv.at(i + 1) == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += csv.at(i);
            }
            record << field;
            if (i < csv.size() && csv.at(i) == u',') {
                ++i;
                continue;
            }
            if (csv.mid(i, 2) != QLatin1String("\r\n"))
                return std::nullopt;
            i += 2;
            break;
        }
        records << record;
    }
    return records;
}

QVariant value(fuzz::Input &in, bool dateColumn)
{
    const quint8 kind = in.byte();
    switch (kind % 5) {
    case 0:
        return QVariant(QMetaType::fromType<QString>());
    case 1:
        return qint64(quint64(in.word()) << 32 | in.word()) - (kind & 0x80 ? qint64(1) << 40 : 0);
    case 2: {
        double d = 0;
        const QByteArray raw = in.bytes(sizeof d);
        std::memcpy(&d, raw.constData(), size_t(raw.size()));
        return d;
    }
    case 3:
        if (dateColumn) // a date as stored, valid or not
            return QStringLiteral("%1-%2-%3")
                .arg(in.word() % 10000, 4, 10, QLatin1Char('0'))
                .arg(in.byte() % 14, 2, 10, QLatin1Char('0'))
                .arg(in.byte() % 33, 2, 10, QLatin1Char('0'));
        [[fallthrough]];
    default: {
        // Any text but NUL, which a stored text cannot end in the middle of on its way to the file.
        QString text = QString::fromUtf8(in.bytes(kind >> 3));
        return text.remove(QChar(0));
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initQt();
    databasePath = fuzz::scratch().filePath(QStringLiteral("MX4270.sqlite"));
    FUZZ_CHECK(store::openDatabase(databasePath).isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    static const QLocale locales[] = {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany), QLocale::c()};
    QLocale::setDefault(locales[in.byte() % 4]);

    QSqlDatabase db = store::openDatabase(databasePath);
    QSqlQuery q(db);
    FUZZ_CHECK(q.exec(QStringLiteral("DELETE FROM tbHorimetro")));
    const QSqlRecord columns = db.record(QStringLiteral("tbHorimetro"));
    QStringList names, marks;
    for (int c = 1; c < columns.count(); ++c) { // id is the table's own
        names << columns.fieldName(c);
        marks << QStringLiteral("?");
    }
    FUZZ_CHECK(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (%1) VALUES (%2)").arg(names.join(u','), marks.join(u','))));
    const int rows = in.byte() % 6;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < names.size(); ++c)
            q.bindValue(c, value(in, names[c] == QLatin1String("DataLin")));
        FUZZ_CHECK(q.exec());
    }

    const QString target = fuzz::scratch().filePath(QStringLiteral("export.csv"));
    QFile::remove(target);
    FUZZ_CHECK(store::exportTableTo(QStringLiteral(CONVERTE_TABELA), databasePath, target, 20000) ==
               store::ExportResult::Written);
    QFile file(target);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const auto csv = readCsv(QString::fromUtf8(file.readAll()));
    FUZZ_CHECK(csv.has_value());

    // What the table holds, as SQLite gives it as text.
    QStringList selected;
    for (int c = 0; c < columns.count(); ++c)
        selected << QStringLiteral("CAST(\"%1\" AS TEXT)").arg(columns.fieldName(c));
    FUZZ_CHECK(q.exec(QStringLiteral("SELECT %1 FROM tbHorimetro ORDER BY id").arg(selected.join(u','))));
    QList<QStringList> expected;
    QStringList header;
    for (int c = 0; c < columns.count(); ++c)
        header << columns.fieldName(c);
    expected << header;
    while (q.next()) {
        QStringList record;
        for (int c = 0; c < columns.count(); ++c)
            record << q.value(c).toString();
        expected << record;
    }
    FUZZ_CHECK(csv->size() == expected.size(), QStringLiteral("%1 records, %2 expected").arg(csv->size()).arg(expected.size()));
    const int dateColumn = columns.indexOf(QStringLiteral("DataLin"));
    for (qsizetype r = 0; r < expected.size(); ++r) {
        FUZZ_CHECK(csv->at(r).size() == expected[r].size());
        for (qsizetype c = 0; c < expected[r].size(); ++c) {
            QString want = expected[r][c];
            // A date is YYYY-MM-DD in digits; Qt's ISO reading also takes other separators.
            const QDate date = QDate::fromString(want, QStringLiteral("yyyy-MM-dd"));
            if (r > 0 && c == dateColumn && want.size() == 10 && date.isValid())
                want = devlink::shortDate(date);
            FUZZ_CHECK(csv->at(r)[c] == want, QStringLiteral("row %1 column %2: %3 <> %4").arg(r).arg(c).arg(csv->at(r)[c], want));
        }
    }
    return 0;
}
