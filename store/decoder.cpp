#include "link/errorlog.h"
#include "link/localtext.h"
#include "link/registers.h"
#include "link/transaction.h"
#include "store/collector.h"
#include "store/sqlite.h"

#include <QVariant>

namespace store {

namespace {

// The column that takes an event's time.
QString columnOf(devlink::logrecord::Kind kind)
{
    using Kind = devlink::logrecord::Kind;
    switch (kind) {
    case Kind::WorkOff:
        return QStringLiteral("Hoff");
    case Kind::PowerOff:
        return QStringLiteral("HLinOff");
    case Kind::WorkOn:
        return QStringLiteral("Hon");
    case Kind::PowerOn:
        break;
    }
    return QStringLiteral("HLinOn");
}

QString failedRowMessage(const QString &column)
{
    static const QHash<QString, QString> codes{{QStringLiteral("Hon"), QStringLiteral("E048")},
                                               {QStringLiteral("Hoff"), QStringLiteral("E049")},
                                               {QStringLiteral("HLinOn"), QStringLiteral("E050")},
                                               {QStringLiteral("HLinOff"), QStringLiteral("E051 ")},
                                               {QString(), QStringLiteral("E047")}};
    return QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. ") +
           codes.value(column);
}

} // namespace

EventRow Collector::newRow(const QString &timeColumn) const
{
    const quint8 address = m_ctx.selection.current();
    const QDateTime now = m_ctx.clock.now();
    // Rows written in the same second share their texts: formatting them is the dearest part of a row.
    if (now.toSecsSinceEpoch() != m_stampSecs) {
        m_stampSecs = now.toSecsSinceEpoch();
        m_stampDate = devlink::shortDate(now.date());
        m_stampTime = devlink::longTime(now.time());
    }
    EventRow row;
    row.nomeServo = m_ctx.machines.value(address);
    row.endereco = address;
    if (!m_noPieces)
        row.contador = m_ctx.readings.pieces;
    row.dataTx = m_stampDate;
    row.horaTx = m_stampTime;
    row.timeColumn = timeColumn;
    return row;
}

QList<EventRow> Collector::Decode(int storedBytes)
{
    m_missing.clear();
    devlink::Context &ctx = m_ctx;
    // Never past what this download stored, whatever count the device gave.
    const int stored = std::clamp<int>(logger.downloadCounter, 0, devlink::LoggerState::BufferSize);
    const DecodedDownload decoded =
        decodeLogger(std::span(logger.buffer.data(), size_t(stored)), logger.byteCount, storedBytes, decoder);
    if (decoded.beyondStored)
        devlink::LogDeviceError(ctx, devlink::DeviceError::ByteCount);
    const QString servo = QStringLiteral("Servo ") + ctx.machines.value(ctx.selection.current());
    for (const ImpossibleDate &date : decoded.impossibleDates) {
        ctx.tx.lastLogLine = servo + QStringLiteral(" Data inexistente ") + date.date +
                             QStringLiteral(" no registro do byte ") + QString::number(date.offset) + QLatin1Char(' ') +
                             devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
    }
    if (decoded.damaged)
        devlink::LogDataError(ctx);
    if (decoded.undated > 0) {
        ctx.tx.lastLogLine = servo +
                             QStringLiteral(" %1 registros sem data a partir do byte %2 ")
                                 .arg(decoded.undated)
                                 .arg(decoded.firstUndated) +
                             devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
    }
    QList<EventRow> rows;
    rows.reserve(decoded.records.size());
    for (const DecodedRecord &event : decoded.records) {
        EventRow row = newRow(columnOf(event.kind));
        row.contHor = event.contHor;
        row.time = event.time;
        row.dataLin = event.date;
        rows.append(std::move(row));
    }
    summaryStamp(rows);
    return rows;
}

void Collector::summaryStamp(QList<EventRow> &rows)
{
    devlink::Context &ctx = m_ctx;
    if (!ctx.options.atualizaContador && !ctx.options.horimetros)
        return;
    // Without an event row of this download the totals get a row of their own, so that no earlier
    // row (of this or another device) is overwritten.
    if (rows.isEmpty())
        rows << newRow(QString());
    EventRow &last = rows.last();
    const EventRow stamp = newRow(QString());
    // A total is stored only from this device's own intact reply, never a byte of a failed one.
    const auto readTotal = [&ctx, this](quint16 reg, const QString &what) {
        return retried(what, [&ctx, reg, &what] {
            devlink::ReadRegisters(ctx, reg, 2);
            return devlink::AcceptReadReply(ctx, what, 4);
        });
    };
    if (ctx.options.atualizaContador) {
        const bool totalRead = readTotal(devlink::reg::PulseTotaliser, QStringLiteral("Leitura do totalizador de pulsos"));
        last.nomeServo = stamp.nomeServo;
        last.endereco = stamp.endereco;
        last.contador = stamp.contador;
        last.totPulso.reset();
        if (totalRead)
            last.totPulso = devlink::registerValue(ctx.tx);
        else
            m_missing << QStringLiteral("TotPulso");
        last.dataTx = stamp.dataTx;
        last.horaTx = stamp.horaTx;
    }
    if (ctx.options.horimetros) {
        // The hour-meter command clears the error bits it judges; the run's report still needs them.
        m_runErrorBits |= ctx.tx.errorBits;
        // After an earlier error of this device the boxes show zeros whatever the read gives, so only
        // a read on a clean slate is worth repeating.
        bool shown = false;
        if (hourMeterCommand)
            shown = ctx.tx.errorBits == 0 ? retried(QStringLiteral("Leitura dos horimetros"), hourMeterCommand)
                                          : (hourMeterCommand(), false);
        if (!shown)
            m_missing << QStringLiteral("TrabOn") << QStringLiteral("TOff") << QStringLiteral("TEnerg");
        const bool totalRead = readTotal(devlink::reg::HourTotaliser, QStringLiteral("Leitura do totalizador de horas"));
        if (!totalRead)
            m_missing << QStringLiteral("HTotal");
        const quint32 total = devlink::registerValue(ctx.tx);
        ctx.pacer.wait(20);
        last.nomeServo = stamp.nomeServo;
        last.endereco = stamp.endereco;
        last.trabOn = ctx.panel.text(QStringLiteral("teTempoTrab"));
        last.tOff = ctx.panel.text(QStringLiteral("teTempoParado"));
        last.tEnerg = ctx.panel.text(QStringLiteral("teTempoEnergizado"));
        last.hTotal = totalRead ? QString::number(total) : QString();
        last.dataTx = stamp.dataTx;
        last.horaTx = stamp.horaTx;
    }
}

bool Collector::WriteRows(const QList<EventRow> &rows, const DeviceState *state)
{
    if (rows.isEmpty() && !state)
        return true;
    QSqlDatabase db = m_collected.db();
    sqlite3 *connection = sqliteHandle(db);
    if (!connection || !beginWrite(db)) {
        m_ctx.prompts.message(failedRowMessage(rows.value(0).timeColumn));
        return false;
    }
    // One statement for every row, prepared on the file's own SQLite connection: binding through
    // QSqlQuery costs three times as much, and a full logger has thousands of rows. The time column
    // of a row's kind gets its time, the other three stay null.
    sqlite3_stmt *insert = nullptr;
    const bool prepared =
        sqlite3_prepare_v2(connection,
                           "INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, TotPulso, ContHor, DataLin, TrabOn, "
                           "TOff, TEnerg, HTotal, DataTx, HoraTx, Hon, Hoff, HLinOn, HLinOff) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr) == SQLITE_OK;
    auto text = [&insert](int column, const QString &value) {
        if (!value.isEmpty())
            sqlite3_bind_text16(insert, column, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
    };
    auto number = [&insert](int column, std::optional<qint64> value) {
        if (value)
            sqlite3_bind_int64(insert, column, *value);
    };
    static const QString timeColumns[] = {QStringLiteral("Hon"), QStringLiteral("Hoff"), QStringLiteral("HLinOn"),
                                          QStringLiteral("HLinOff")};
    QString lastDateText, isoDate;
    const EventRow none;
    const EventRow *failed = prepared ? nullptr : rows.isEmpty() ? &none : &rows.first();
    for (const EventRow &row : rows) {
        if (failed)
            break;
        if (row.dataLin != lastDateText || lastDateText.isNull()) {
            lastDateText = row.dataLin;
            // An event whose date is not known (its date record was freed with an earlier download
            // before this program started) is kept with an empty date, neither dropped nor blocking.
            const QDate date = QDate::fromString(row.dataLin, QStringLiteral("dd/MM/yyyy"));
            isoDate = date.isValid() ? date.toString(Qt::ISODate) : QString();
        }
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        number(1, row.endereco);
        text(2, row.nomeServo);
        number(3, row.contador);
        number(4, row.totPulso);
        number(5, row.contHor);
        text(6, isoDate);
        text(7, row.trabOn);
        text(8, row.tOff);
        text(9, row.tEnerg);
        text(10, row.hTotal);
        text(11, row.dataTx);
        text(12, row.horaTx);
        for (int i = 0; i < 4; ++i)
            if (timeColumns[i] == row.timeColumn)
                text(13 + i, row.time);
        if (sqlite3_step(insert) != SQLITE_DONE)
            failed = &row;
    }
    sqlite3_finalize(insert);
    if (!failed && state && !writeDeviceState(db, quint8(m_ctx.selection.current()), *state))
        failed = &none;
    if (failed || !db.commit()) {
        db.rollback();
        m_ctx.prompts.message(failedRowMessage(failed ? failed->timeColumn : QString()));
        return false;
    }
    return true;
}

} // namespace store
