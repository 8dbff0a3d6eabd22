#pragma once

#include "link/context.h"
#include "store/database.h"

#include <QDate>
#include <QList>
#include <array>
#include <functional>
#include <optional>

namespace store {

// What the logger download leaves for the decoder. One instance for the whole program.
struct LoggerState {
    static constexpr int BufferSize = 16400;
    static constexpr int FirstBlockRegister = 9;   // data blocks are stored only from here...
    static constexpr int LastBlockRegister = 4108; // ...to here: 33 blocks, 8250 bytes at most
    static constexpr int MaxBytes = 8250;

    quint32 byteCount = 0; // bytes the device said its logger holds, at the last good status read
    std::array<quint8, BufferSize> buffer{};
    qint32 downloadCounter = 0; // where the next block's bytes go
    quint8 blockQuantity = 0;
    int expectedLength = 0;
    quint8 lastStatusAddress = 0;
    bool blockFailed = false; // a block of the current download did not arrive intact
    bool overCapacity = false; // the status gave more bytes than a download can hold
};

// Decoding state that lives from one record, download and device to the next.
struct DecoderState {
    int position = 0;
    quint8 lastByte = 0;
    std::array<QString, 9> fields; // field slots 1 to 8, as two-digit text
    QString timeText;             // HH:MM:SS
    QString dateText;             // DD/MM/20YY
    qint32 workOffNumber = 0;
};

// One collected-data row waiting to be written.
struct EventRow {
    QString nomeServo;
    int endereco = 0;
    std::optional<qint64> contador, totPulso;
    std::optional<qint32> contHor;
    QString dataLin;                    // DD/MM/YYYY as decoded
    QString timeColumn, time;           // Hon, Hoff, HLinOn or HLinOff and its HH:MM:SS
    QString trabOn, tOff, tEnerg, hTotal;
    QString dataTx, horaTx;
};

enum class Outcome { Downloaded, Skipped };
// How a table export ended: written and renamed, not named by the operator, or failed.
enum class ExportOutcome { Saved, NotSaved, Failed };

// The data-logger collection: download, decoding into the collected-data table, release and clear,
// the collection run over the selected devices and the table export.
class Collector {
public:
    Collector(devlink::Context &ctx, Table &collected) : m_ctx(ctx), m_collected(collected) {}

    // The hour-meter display command, run by the summary stamp exactly as its button does.
    std::function<void()> hourMeterCommand;
    // The "salvar, apagar e iniciar referencia" option of the data-logger table window.
    bool autoClear = false;
    // Where the export script and its output live, relative to the working directory.
    QString exportScript = QStringLiteral("./ConverteTabela.sh");
    QString backupDir = QStringLiteral("backup");
    int exportTimeoutMs = 30000;

    LoggerState logger;
    DecoderState decoder;

    // "Bytes no Datalogger": how much of the logger the current device uses. False when the read
    // failed (no reply, damaged reply) or never happened.
    bool StatusRead();
    Outcome Download();
    void Release();
    void Clear();
    // "Limpa DataLogger"; `fromItsButton` is false when another window runs it.
    void ClearCommand(bool fromItsButton);

    // Decodes the downloaded bytes into rows of the current device (with the summary stamp).
    QList<EventRow> Decode();
    // Writes the rows in one transaction, durably; false (nothing written) on any failure.
    bool WriteRows(const QList<EventRow> &rows);

    // "Coletar Dados": every selected device in turn. Returns the addresses whose data were collected.
    QList<quint8> CollectionRun();
    // Exports the whole collected table to backup/<name>.csv through the export script.
    ExportOutcome TableExport();

private:
    void replyReader(int expectedLength);
    // Collects the device at the selection's cursor; false when it keeps its data.
    bool collectDevice();
    void assembleRecord(QList<EventRow> &rows);
    // Logs a date record whose date cannot exist.
    void checkDate();
    EventRow newRow(const QString &timeColumn) const;
    void summaryStamp(QList<EventRow> &rows);
    void sendCommand(quint16 reg, const QString &label1, const QString &edit1);
    void logKept();

    devlink::Context &m_ctx;
    Table &m_collected;
    int m_recordStart = 0; // offset in the logger of the record being decoded
    quint8 m_runErrorBits = 0; // device error bits of the collection run in progress
    mutable qint64 m_stampSecs = -1;
    mutable QString m_stampDate, m_stampTime;
};

} // namespace store
