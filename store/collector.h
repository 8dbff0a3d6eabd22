#pragma once

#include "link/context.h"
#include "link/loggerdownload.h"
#include "store/database.h"
#include "store/devicestate.h"
#include "store/logdecoder.h"
#include "store/tableexport.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace store {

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

using Outcome = devlink::DownloadOutcome;
// What a collection run did with each device it reached.
struct RunResult {
    QList<quint8> released;    // stored, and the device confirmed it freed them
    QList<quint8> unconfirmed; // stored, but the device never confirmed the release: it may still hold them
    QList<quint8> kept;        // not stored: the device keeps its data for the next collection
    // Stored, but these values could not be read: their columns (Contador, TotPulso, TrabOn, TOff,
    // TEnerg, HTotal) stay empty or hold the hour meters' zeros.
    QMap<quint8, QStringList> missing;
    QMap<quint8, int> rows; // rows each stored device added to the table

    // The devices whose rows went into the table.
    QList<quint8> stored() const { return released + unconfirmed; }
};

// The data-logger collection: download, decoding into the collected-data table, release and clear,
// and the collection run over the selected devices. The rows are written by store/rowwriter, the
// table exported by store/tableexport.
class Collector : public QObject {
    Q_OBJECT
public:
    Collector(devlink::Context &ctx, Table &collected) : m_ctx(ctx), m_collected(collected) {}

    // The "salvar, apagar e iniciar referencia" option of the data-logger table window.
    bool autoClear = false;
    // Where the table export at the end of a run finds its script and leaves its file.
    ExportPlace exportPlace;

    devlink::LoggerState logger;
    DecoderState decoder;

    // "Bytes no Datalogger": how much of the logger the current device uses. False when the read
    // failed (no reply, damaged reply) or never happened.
    bool StatusRead();
    Outcome Download();
    // True when the device acknowledged the release.
    bool Release();
    // "Limpa DataLogger"; `fromItsButton` is false when another window runs it.
    void ClearCommand(bool fromItsButton);

    // The downloaded bytes as rows of the current device; what was wrong with them goes to the log.
    // The records in the first `storedBytes` bytes are already in the file: they set the date and
    // time the records after them take, and give no row.
    QList<EventRow> Decode(int storedBytes = 0);

    // "Coletar Dados": every selected device in turn.
    RunResult CollectionRun();
    // The devices the last run reached, so far as it got: a run that throws part-way (the port was
    // lost) still tells what it did before.
    const RunResult &lastRun() const { return m_run; }

signals:
    // The summary stamp read the hour meters of the current device into ctx.readings; `shown` when
    // their times count (an intact reply on a clean slate), else the display shows zeros. The hour-
    // meter display and the maintenance update follow it exactly as after its button.
    void hourMetersRead(bool shown);
    // After every collection run that went to the devices, also one a lost port ended.
    void runEnded();

private:
    // The logger's exchanges for the current device, numbering work-off events anew for each other
    // device asked.
    devlink::LoggerDownload loggerDownload();
    // Runs the read `read` of the current device again while it fails, as often as the settings
    // allow (never once the port is gone); each repetition is logged as the step `what` and counted
    // in the device's health. The error bits of a try that is repeated do not count. True when a try
    // succeeded.
    bool retried(const QString &what, const std::function<bool()> &read);
    enum class DeviceOutcome { Released, Unconfirmed, Kept };
    DeviceOutcome collectDevice();
    EventRow newRow(const QString &timeColumn) const;
    // The device's totals on the last row of its download (a row of its own when there is none), read
    // after the decoding as the options ask.
    void summaryStamp(QList<EventRow> &rows);
    void logKept();

    devlink::Context &m_ctx;
    Table &m_collected;
    bool m_noPieces = false; // this device's pieces count could not be read: its rows get none
    QStringList m_missing;   // the values this device's rows lack, for the run's report
    quint8 m_runErrorBits = 0; // device error bits of the collection run in progress
    RunResult m_run;
    mutable qint64 m_stampSecs = -1;
    mutable QString m_stampDate, m_stampTime;
};

} // namespace store
