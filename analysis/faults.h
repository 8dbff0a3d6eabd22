#pragma once

#include "link/context.h"
#include "link/sound.h"
#include "store/database.h"
#include "store/keysetmodel.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <functional>
#include <optional>

namespace analysis {

// The alarm sound, looked for in the working directory beside dados/.
inline const QString FaultSoundFile = QStringLiteral("Tada.wav");

// The text recorded in Estado_Servo for a fault state value.
QString faultStateText(quint8 state);

// The check boxes of the Falhas tab that the poll and the alarm consult.
struct FaultOptions {
    bool sinalPopup = false; // alarm on the screen after a poll
    bool som = false;        // the alarm sounds as well
};

// A fault row as the alarm and the search see it.
struct FaultRow {
    qint64 id = 0;
    QString nomeServo;
    QVariant dataTx, horaTx, estadoServo;
};

// Largest id in tbFalhas, 0 when empty; nothing when the table cannot be read.
std::optional<qint64> lastFaultId(const QSqlDatabase &db);
// The first row above `id` whose state is not "ok" (the alarm's lookup).
std::optional<FaultRow> firstFaultAbove(const QSqlDatabase &db, qint64 id);
// The first row from `id` on (inclusive) whose state is not "ok"; false when the query fails.
bool nextFaultFrom(const QSqlDatabase &db, qint64 id, std::optional<FaultRow> &found);
// The grid row of the row `id` (or of the first row after it): how many rows come before it.
std::optional<qint64> faultRowNumber(const QSqlDatabase &db, qint64 id);

// A fault record of one machine as the timeline chart marks it: when it was recorded, its state and
// the operator's note.
struct FaultMark {
    qint64 moment = 0; // as momentOf() counts it
    QString state;
    QString reason;
};
// The machine's records of tbFalhas from `start` to `end` (both days included) whose state is not "ok",
// in time order; at most `limit` of them. Records without a readable date and time are left out.
QList<FaultMark> faultMarks(const QSqlDatabase &db, int address, QDate start, QDate end, int limit = 10000);

// The fault poll and its alarm.
class Faults {
public:
    Faults(devlink::Context &ctx, devlink::Sound &sound) : m_ctx(ctx), m_sound(sound) {}

    // Opens tbFalhas of the program's database (no effect when open).
    bool open();
    store::Table &table() { return m_table; }

    FaultOptions options;

    // "Verificar Falhas": one register-18 read of every device the machine list selects
    // (`selectedPositions`), one tbFalhas row each, then the alarm when asked for.
    void Poll(const QList<int> &selectedPositions);
    // Raises the alarm for the first fault written after row `aboveId`; none: nothing.
    void Alarm(qint64 aboveId);

private:
    struct PolledState {
        quint8 address;
        QString state;
        QDateTime at;
    };
    // One row for each polled device, all or none.
    bool appendRows(const QList<PolledState> &rows);
    void startSound();

    devlink::Context &m_ctx;
    devlink::Sound &m_sound;
    store::Table m_table{QStringLiteral("tbFalhas")};
};

// How a command on the grid's current row ended.
enum class RowCommand {
    Done,
    NotDone, // no row, or the operator declined
    Changed, // the row no longer holds what the grid showed: nothing was asked or written
};

// The operations of the fault records window on tbFalhas. A row is the one the grid shows, acted on
// only while it still holds what was shown; nothing when the grid has no current row. A statement the
// file refuses throws.
class FaultRecords {
public:
    FaultRecords(devlink::Prompts &prompts, store::Table &table) : m_prompts(prompts), m_table(table) {}

    // "Anotar Motivo Falha": the operator's note (at most 255 characters) into Motivo_Falha.
    RowCommand annotate(const std::optional<store::ShownRow> &row);
    // "Deletar Registro".
    RowCommand deleteRow(const std::optional<store::ShownRow> &row);
    // "Apagar Tabela".
    bool empty();
    // "Busca Falha": from the current row when a search is in progress, otherwise from the first;
    // `show` makes a found row current before the operator is asked.
    void search(std::optional<qint64> currentId, const std::function<void(qint64)> &show);
    bool searching() const { return m_searching; }

private:
    devlink::Prompts &m_prompts;
    store::Table &m_table;
    bool m_searching = false;
};

} // namespace analysis
