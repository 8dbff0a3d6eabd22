/*
 * Finds the local rows of a history table that the central database lacks under one line, and
 * reports them by device and day. The comparison runs in three stages, cheapest first. Each
 * generation segment is checked by a count and key sum on both sides. Where these differ, the rows
 * are grouped into buckets of BucketKeys ids per generation. Only in buckets that differ are the
 * ids themselves fetched. The segments of TargetState map local key ranges to central generations,
 * and generationCase and centralRanges turn them into SQL for each side. Nothing is written on
 * either side.
 */
#include "store/centralcheck.h"

#include "store/centralschema.h"

#include <QHash>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <tuple>

namespace store::sync {

// Keys are compared in buckets of this many ids: a count and a sum per bucket and generation on each
// side, the ids themselves only where those differ.
constexpr qint64 BucketKeys = 8192;

namespace {

// The generation of each local key, as SQL over the key column (0 when the target has none yet).
QString generationCase(const TargetState &state, const QString &key)
{
    // With fewer than two segments every key shares one generation, so a plain number replaces the
    // CASE.
    if (state.segments.size() < 2)
        return QString::number(state.generationOf(0));
    QString sql = QStringLiteral("CASE");
    // Segments are tested from the last down, so a key gets the newest segment whose `after` it
    // exceeds; the first segment has no lower bound and becomes the ELSE. Example: segments gen 1,
    // (after 100, gen 2), (after 250, gen 3) give key 300 gen 3, key 150 gen 2, key 50 gen 1.
    for (qsizetype i = state.segments.size() - 1; i > 0; --i)
        sql += QStringLiteral(" WHEN %1 > %2 THEN %3").arg(key).arg(state.segments[i].after).arg(state.segments[i].generation);
    return sql + QStringLiteral(" ELSE %1 END").arg(state.segments.first().generation);
}

// The central rows of the line that stand for local keys up to `upTo`: each generation's within its
// segment's key range (what lies outside was deleted locally and stays centrally).
QString centralRanges(const TargetState &state, const QString &key, qint64 upTo)
{
    // Each segment contributes its generation limited to keys in (after, upperOf(i, upTo)]; the
    // first segment has no lower bound.
    QStringList ranges;
    for (qsizetype i = 0; i < state.segments.size(); ++i)
        ranges << QStringLiteral("(Geracao = %1%2 AND %3 <= %4)")
                      .arg(state.segments[i].generation)
                      .arg(i > 0 ? QStringLiteral(" AND %1 > %2").arg(key).arg(state.segments[i].after) : QString())
                      .arg(key)
                      .arg(state.upperOf(i, upTo));
    // With no segments the literal false keeps the WHERE valid and selects no central row.
    return ranges.isEmpty() ? QStringLiteral("false") : ranges.join(QStringLiteral(" OR "));
}

// Each generation's rows up to `upTo` counted and summed by key on both sides: equal, the central
// side holds them all (the next check, by bucket, is needed only where they differ).
bool generationsAgree(QSqlDatabase &central, QSqlDatabase &local, const Target &target, const TableDescription &t,
                      const TargetState &state, qint64 upTo, bool *agree, QString *error)
{
    const QString key = latin(t.key.name), name = latin(t.name);
    *agree = true;
    // The loop stops at the first segment whose figures differ; agree then stays false and
    // findMissing goes on to the bucket check.
    for (qsizetype i = 0; i < state.segments.size() && *agree; ++i) {
        // The first segment has no lower bound; the smallest qint64 lets `> ?` admit every key.
        const qint64 after = i > 0 ? state.segments[i].after : std::numeric_limits<qint64>::min();
        QSqlQuery mine(local), theirs(central);
        mine.prepare(QStringLiteral("SELECT count(*), coalesce(sum(%1), 0) FROM %2 WHERE %1 > ? AND %1 <= ?").arg(key, name));
        mine.addBindValue(after);
        mine.addBindValue(state.upperOf(i, upTo));
        // The central side counts only this line's rows of the segment's generation; its sum is
        // cast to bigint so both sums compare as integers.
        theirs.prepare(QStringLiteral("SELECT count(*), CAST(coalesce(sum(%1), 0) AS bigint) FROM %2 WHERE Linha = "
                                      "CAST(? AS text) AND Geracao = ? AND %1 > ? AND %1 <= ?")
                           .arg(key, name));
        theirs.addBindValue(target.line);
        theirs.addBindValue(state.segments[i].generation);
        theirs.addBindValue(after);
        theirs.addBindValue(state.upperOf(i, upTo));
        // The error text comes from whichever query failed, the local one first.
        if (!mine.exec() || !mine.next() || !theirs.exec() || !theirs.next()) {
            *error = mine.lastError().isValid() ? mine.lastError().text() : theirs.lastError().text();
            return false;
        }
        *agree = mine.value(0).toLongLong() == theirs.value(0).toLongLong() &&
                 mine.value(1).toLongLong() == theirs.value(1).toLongLong();
    }
    return true;
}

} // namespace

bool findMissing(QSqlDatabase &central, QSqlDatabase &local, const Target &target, const TableDescription &t,
                 const TargetState &state, qint64 upTo, QList<Missing> *missing, QString *error,
                 bool withSetAside)
{
    // With no segments nothing is compared, agree stays false and the bucket comparison runs.
    bool agree = false;
    if (!state.segments.isEmpty() && !generationsAgree(central, local, target, t, state, upTo, &agree, error))
        return false;
    // All generations match in count and key sum, so the table is taken as complete and no bucket
    // query runs.
    if (agree)
        return true;
    const QString key = latin(t.key.name), name = latin(t.name);
    QSqlQuery localBuckets(local);
    localBuckets.setForwardOnly(true);
    // Local rows are grouped by computed generation and by bucket (key - 1) / BucketKeys, so keys
    // 1 to 8192 form bucket 0 and 8193 to 16384 bucket 1.
    localBuckets.prepare(QStringLiteral("SELECT %1 AS g, (%2 - 1) / %3 AS b, count(*), sum(%2) FROM %4 WHERE %2 <= ? "
                                        "GROUP BY g, b")
                             .arg(generationCase(state, key), key)
                             .arg(BucketKeys)
                             .arg(name));
    localBuckets.addBindValue(upTo);
    QSqlQuery centralBuckets(central);
    centralBuckets.setForwardOnly(true);
    // Central rows are grouped the same way but only within centralRanges. Rows lying outside
    // every segment's range were deleted locally and do not make a bucket differ.
    centralBuckets.prepare(QStringLiteral("SELECT Geracao, (%1 - 1) / %2, count(*), CAST(sum(%1) AS bigint) FROM %3 "
                                          "WHERE Linha = CAST(? AS text) AND (%4) GROUP BY 1, 2")
                               .arg(key)
                               .arg(BucketKeys)
                               .arg(name, centralRanges(state, key, upTo)));
    centralBuckets.addBindValue(target.line);
    if (!centralBuckets.exec()) {
        *error = centralBuckets.lastError().text();
        return false;
    }
    // The central buckets are held in memory by (generation, bucket), while the local ones are
    // streamed against them.
    QHash<std::pair<qint64, qint64>, std::pair<qint64, qint64>> held;
    while (centralBuckets.next())
        held.insert({centralBuckets.value(0).toLongLong(), centralBuckets.value(1).toLongLong()},
                    {centralBuckets.value(2).toLongLong(), centralBuckets.value(3).toLongLong()});
    if (!localBuckets.exec()) {
        *error = localBuckets.lastError().text();
        return false;
    }
    QList<Missing> unequal;
    while (localBuckets.next()) {
        const qint64 g = localBuckets.value(0).toLongLong(), b = localBuckets.value(1).toLongLong();
        // A bucket the central side lacks reads as (0, 0), which never equals a local group with
        // at least one row, so it counts as unequal.
        if (held.value({g, b}) == std::pair{localBuckets.value(2).toLongLong(), localBuckets.value(3).toLongLong()})
            continue;
        // Bucket b covers keys (b * BucketKeys, (b + 1) * BucketKeys]; for b = 1 that is 8193 to
        // 16384.
        Missing m{g, b * BucketKeys, (b + 1) * BucketKeys, {}};
        // The range is narrowed to the key range of the generation's segment, so ids fetched later
        // belong to that generation only.
        for (qsizetype i = 0; i < state.segments.size(); ++i)
            if (state.segments[i].generation == g) {
                if (i > 0)
                    m.after = std::max(m.after, state.segments[i].after);
                m.upTo = std::min(m.upTo, state.upperOf(i, upTo));
            }
        m.upTo = std::min(m.upTo, upTo);
        unequal << m;
    }
    // The local query is released before more queries run on the same connection.
    localBuckets.finish();
    // The rows set aside for a value the server refuses are missing there on purpose, unless asked.
    QSet<qint64> setAside;
    // The refused keys are read only when some bucket differs and set-aside rows are to be
    // excluded.
    if (!withSetAside && !unequal.isEmpty() && !refusedKeys(local, t, &setAside, error))
        return false;
    // A bucket that differs: the ids on each side (more central ones are rows deleted locally).
    for (Missing &m : unequal) {
        QSqlQuery localKeys(local), centralKeys(central);
        localKeys.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ? AND %1 <= ?").arg(key, name));
        localKeys.addBindValue(m.after);
        localKeys.addBindValue(m.upTo);
        centralKeys.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE Linha = CAST(? AS text) AND Geracao = ? AND %1 > ? "
                                           "AND %1 <= ?")
                                .arg(key, name));
        centralKeys.addBindValue(target.line);
        centralKeys.addBindValue(m.generation);
        centralKeys.addBindValue(m.after);
        centralKeys.addBindValue(m.upTo);
        QSet<qint64> held;
        if (!keysOf(localKeys, &m.keys) || !keysOf(centralKeys, &held)) {
            *error = localKeys.lastError().isValid() ? localKeys.lastError().text() : centralKeys.lastError().text();
            return false;
        }
        // Central ids absent locally are rows deleted locally. Subtracting leaves only local ids
        // the central side lacks, minus those set aside.
        m.keys.subtract(held);
        m.keys.subtract(setAside);
        // A bucket that differs only by extra central rows or set-aside rows adds nothing.
        if (!m.keys.isEmpty())
            missing->append(std::move(m));
    }
    return true;
}

// The total count of missing ids over all buckets.
qint64 missingRows(const QList<Missing> &missing)
{
    qint64 rows = 0;
    for (const Missing &m : missing)
        rows += m.keys.size();
    return rows;
}

} // namespace store::sync

namespace store {

using namespace sync;

// Only history tables are compared, each up to its highest key. Rows set aside for refused values
// are included, so they are reported as missing too.
VerifyResult verifyCentral(QSqlDatabase &central, const QString &line, const LocalData &local)
{
    VerifyResult result;
    auto fail = [&result](const QString &where, const QString &error) { return failedAt(result, where, error); };
    QString error;
    Target target;
    if (!readTarget(central, line, &target, &error))
        return fail(QStringLiteral("banco central"), error);
    LocalFiles files(local);
    for (const TableDescription &t : tableDescriptions()) {
        if (t.travel != Travel::History)
            continue;
        LocalConnection &file = files.of(t);
        if (!file.error().isEmpty())
            return fail(files.pathOf(t), file.error());
        TargetState state;
        QList<Missing> missing;
        if (!currentState(file.db(), target, t, &state, &error) ||
            !findMissing(central, file.db(), target, t, state, std::numeric_limits<qint64>::max(), &missing, &error,
                         true))
            return fail(latin(t.name), error);
        // The missing rows by device and day.
        QMap<std::tuple<qint64, int, QString>, qint64> byDay;
        // Each missing range's rows are read whole and filtered by the missing ids; the count goes
        // under (generation, address, day).
        for (const Missing &m : std::as_const(missing)) {
            QSqlQuery rows(file.db());
            rows.setForwardOnly(true);
            rows.prepare(QStringLiteral("SELECT %1, Endereco, %2 FROM %3 WHERE %1 > ? AND %1 <= ?")
                             .arg(latin(t.key.name), latin(t.day), latin(t.name)));
            rows.addBindValue(m.after);
            rows.addBindValue(m.upTo);
            if (!rows.exec())
                return fail(latin(t.name), rows.lastError().text());
            while (rows.next())
                if (m.keys.contains(rows.value(0).toLongLong()))
                    ++byDay[{m.generation, rows.value(1).toInt(), rows.value(2).toString()}];
        }
        // The QMap's order makes the differences come sorted by generation, then address, then day
        // within each table.
        for (auto at = byDay.cbegin(); at != byDay.cend(); ++at)
            result.differences.append(
                {latin(t.name), std::get<0>(at.key()), std::get<1>(at.key()), std::get<2>(at.key()), at.value()});
    }
    return result;
}

} // namespace store
