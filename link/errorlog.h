#pragma once

#include "link/context.h"

#include <optional>

namespace devlink {

enum class DeviceError : quint8 { Crc = 1, NoReply = 2, ByteCount = 4 };

// Appends one line to the log at `path`, which is installed with the program and never created here,
// except when it has reached LogLimitBytes: then it becomes its first old copy (MX_4270Log.1.txt, the
// older ones moving up to LogsKept) and a new, empty log takes the line. False when it cannot be written.
bool appendToLog(const QString &path, const QString &line);
// Tells every line appended to a log, as it is written, to whoever listens: the command line echoes
// the lines of its run.
class LogFeed : public QObject {
    Q_OBJECT
signals:
    void appended(const QString &path, const QString &line);
};
// The one feed of the process, since the log is the process's.
LogFeed &logFeed();
inline constexpr qint64 LogLimitBytes = 1024 * 1024;
inline constexpr int LogsKept = 5;
// The path of the n-th old copy of the log at `path`.
QString oldLogPath(const QString &path, int n);

// Records a communication error of the device at the current address: keeps the line, sets its
// error bit and appends it to the log.
void LogDeviceError(Context &ctx, DeviceError kind);
// Records a reply the step `what` of the device at the current address could not take (`fault` as
// replyFault gives it): another address, an exception, another function. Sets the no-reply bit, as
// the device asked gave no reply that counts.
void LogRejectedReply(Context &ctx, const QString &what, const QString &fault);
// What work nobody waits for has to tell: one line in the log and info line 3, never a box.
void NoteUnattended(Context &ctx, const QString &text);
// Work a timer started (shift and period collections, the periodic fault check): nobody is there to
// answer. For its span no box waits, every question gets the answer that loses nothing, and each such
// answer goes to the log and the info lines. The same command pressed by the operator still asks.
// Work that runs while a command waits for the operator's answer gives that command back the
// selection, the exchange state and the readings it had.
class TimerStartedWork {
public:
    explicit TimerStartedWork(Context &ctx);
    ~TimerStartedWork();
    TimerStartedWork(const TimerStartedWork &) = delete;
    TimerStartedWork &operator=(const TimerStartedWork &) = delete;

private:
    struct Held {
        Selection selection;
        int focusedEntry;
        TransactionState tx;
        Readings readings;
    };
    Context &m_ctx;
    std::optional<Held> m_held;
    Prompts::Unattended m_unattended;
};

// Records a failure of the line itself (a network connection refused or dropped) with its error.
void LogLineFailure(Context &ctx, const QString &error);
// Appends the last log line to the log file and reports it in the info lines.
void AppendLogLine(Context &ctx);
// Records a malformed logger record; throws when the log cannot be written.
void LogDataError(Context &ctx);
// "Deletar Log": after the operator's OK empties the log file, creating it when it is missing. False
// when cancelled; throws when the file cannot be written.
bool ClearLog(Context &ctx);

} // namespace devlink
