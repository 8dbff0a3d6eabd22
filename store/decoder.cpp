#include "link/errorlog.h"
#include "link/localtext.h"
#include "link/registers.h"
#include "link/transaction.h"
#include "store/collector.h"
#include "store/sqlite.h"

#include <QVariant>

namespace store {

namespace {

// The two-digit text of every value a field can carry (6 bits at most).
const std::array<QString, 64> &twoDigits()
{
    static const std::array<QString, 64> texts = [] {
        std::array<QString, 64> t;
        for (int v = 0; v < 64; ++v)
            t[size_t(v)] = QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
        return t;
    }();
    return texts;
}

// Bits a byte carries by its position in a record (1-based).
quint8 fieldMask(int position)
{
    return position == 3 || position == 4 || position == 7 ? 0x1F : 0x3F;
}

QString columnOf(quint8 lastByte)
{
    switch (lastByte & 0xE0) {
    case 0x80:
        return QStringLiteral("Hoff");
    case 0xA0:
        return QStringLiteral("HLinOff");
    case 0xC0:
        return QStringLiteral("Hon");
    default:
        return QStringLiteral("HLinOn");
    }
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

void Collector::checkDate()
{
    // Its events are still stored (with an empty date, as the file cannot hold this one), but the
    // operator must learn why they drop out of the figures.
    if (QDate::fromString(decoder.dateText, QStringLiteral("dd/MM/yyyy")).isValid())
        return;
    devlink::Context &ctx = m_ctx;
    ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(ctx.selection.current()) +
                         QStringLiteral(" Data inexistente ") + decoder.dateText +
                         QStringLiteral(" no registro do byte ") + QString::number(m_recordStart) + QLatin1Char(' ') +
                         devlink::dateTimeText(ctx.clock.now());
    devlink::AppendLogLine(ctx);
}

void Collector::assembleRecord(QList<EventRow> &rows)
{
    DecoderState &d = decoder;
    const auto &s = d.fields;
    if (d.position == 3 || d.position == 7)
        d.timeText = s[3] + QLatin1Char(':') + s[2] + QLatin1Char(':') + s[1];
    if (d.position == 4) {
        d.dateText = s[1] + QLatin1Char('/') + s[2] + QStringLiteral("/20") + s[4];
        checkDate();
        return;
    }
    if (d.position == 7) {
        d.dateText = s[4] + QLatin1Char('/') + s[5] + QStringLiteral("/20") + s[7];
        checkDate();
    }

    // Bytes this file already holds (a download whose release was not confirmed) only carry the
    // date to the records after them.
    if (m_recordStart < m_storedBytes)
        return;
    if (d.dateText.isEmpty() && m_undated++ == 0)
        m_firstUndated = m_recordStart;
    EventRow row = newRow(columnOf(d.lastByte));
    if ((d.lastByte & 0xE0) == 0x80)
        row.contHor = ++d.workOffNumber;
    row.time = d.timeText;
    row.dataLin = d.dateText;
    rows << row;
}

QList<EventRow> Collector::Decode(int storedBytes)
{
    QList<EventRow> rows;
    m_storedBytes = storedBytes;
    m_undated = 0;
    m_missing.clear();
    DecoderState &d = decoder;
    // Never past what this download stored, whatever count the device gave.
    const int stored = std::min<int>(logger.downloadCounter, LoggerState::BufferSize);
    int count = int(logger.byteCount);
    if (count > stored) {
        devlink::LogDeviceError(m_ctx, devlink::DeviceError::ByteCount);
        count = stored;
    }
    d.position = 0;
    for (int i = 0; i < count; ++i) {
        const quint8 b = logger.buffer[size_t(i)];
        d.lastByte = b;
        ++d.position;
        d.fields[size_t(d.position)] = twoDigits()[b & fieldMask(d.position)];
        if (b & 0x80) {
            m_recordStart = i + 1 - d.position;
            assembleRecord(rows);
            d.position = 0;
        }
        if (d.position > 7) {
            devlink::LogDataError(m_ctx);
            break;
        }
    }
    if (m_undated > 0) {
        m_ctx.tx.lastLogLine = QStringLiteral("Servo ") + m_ctx.machines.value(m_ctx.selection.current()) +
                               QStringLiteral(" %1 registros sem data a partir do byte %2 ").arg(m_undated).arg(m_firstUndated) +
                               devlink::dateTimeText(m_ctx.clock.now());
        devlink::AppendLogLine(m_ctx);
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
