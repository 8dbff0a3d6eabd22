/*
 * Turns the current device's downloaded logger bytes into rows for the collected-data table.
 * Decode clamps the byte count to the buffer and hands the bytes to decodeLogger along with how
 * many leading bytes are already stored. It logs every anomaly the decoder reports, then builds
 * one row per decoded record. Each row comes from newRow, which stamps the device name, address,
 * pieces count and the time of collection, and takes the time column that columnOf picks for the
 * record's kind.
 */
#include "link/errorlog.h"
#include "link/localtext.h"
#include "store/collector.h"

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
    // PowerOn, and any value outside the four cases, lands here.
    return QStringLiteral("HLinOn");
}

} // namespace

EventRow Collector::newRow(const QString &timeColumn) const
{
    const quint8 address = m_ctx.selection.current();
    const QDateTime now = m_ctx.clock.now();
    // Rows written in the same second share their texts: formatting them is the dearest part of a row.
    if (now.toSecsSinceEpoch() != m_stampSecs) {
        // m_stampSecs starts at -1, so the first row of a run always formats its texts.
        m_stampSecs = now.toSecsSinceEpoch();
        m_stampDate = devlink::shortDate(now.date());
        m_stampTime = devlink::longTime(now.time());
    }
    EventRow row;
    row.nomeServo = m_ctx.machines.value(address);
    row.endereco = address;
    // m_noPieces is set when the pieces counter read failed, so contador stays empty rather than
    // holding a stale count.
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
        // Records before the first date record take decoder.dateText, which collectDevice seeds
        // with the last date of this device's previous download.
        row.dataLin = event.date;
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace store
