#include "cli/commands.h"

#include "analysis/faults.h"
#include "analysis/figures.h"
#include "link/clockops.h"
#include "link/errorlog.h"
#include "link/registers.h"
#include "link/selection.h"
#include "link/transaction.h"
#include "store/sqliterows.h"
#include "store/tableexport.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

void printLine(FILE *out, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), out);
    std::fflush(out);
}

void select(devlink::Context &ctx, const QList<int> &addresses)
{
    devlink::RebuildSelection(ctx, addresses);
    ctx.focusedEntry = addresses.value(0, -1); // the machine list's current entry in the window
}

// The log lines written since `offset` bytes, so a run without a screen still tells what failed.
void echoLogSince(const QString &path, qint64 offset)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            printLine(stderr, QString::fromUtf8(line.trimmed()));
}

// A log line as echoLogSince would print it; on a terminal the progress line is cleared first.
void echoLogLine(const QString &line)
{
    for (const QString &part : line.split(QLatin1Char('\n'))) {
        if (part.trimmed().isEmpty())
            continue;
        if (isatty(fileno(stderr)))
            std::fputs("\r\033[K", stderr);
        printLine(stderr, part.trimmed());
    }
}

// The foot of the window, where a command that fails without a message box says why: each line that
// holds a text, after its caption unless that is still the window's placeholder ("Info1").
void printInfoLines(const devlink::InfoLines &info)
{
    for (int line = 1; line <= 3; ++line) {
        if (info.edit(line).trimmed().isEmpty())
            continue;
        const QString label = info.label(line);
        const bool placeholder = label == QStringLiteral("Info%1").arg(line);
        printLine(stderr, ((placeholder ? QString() : label + QLatin1Char(' ')) + info.edit(line)).trimmed());
    }
}

// The progress bar of the "Coletar" tab as one line on the terminal, rewritten in place.
class TerminalProgress {
public:
    explicit TerminalProgress(devlink::Context &ctx) : m_ctx(ctx)
    {
        if (!isatty(fileno(stderr)))
            return;
        m_connection = QObject::connect(&ctx.progress, &devlink::Progress::changed, [this] { show(); });
    }
    ~TerminalProgress()
    {
        if (!m_connection)
            return;
        QObject::disconnect(m_connection);
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    void show()
    {
        const devlink::Progress &progress = m_ctx.progress;
        const int maximum = std::max(1, progress.maximum());
        const int percent = std::clamp(progress.value() * 100 / maximum, 0, 100);
        const quint8 address = m_ctx.selection.current();
        std::fprintf(stderr, "\r\033[K%3d %s %3d%%", address,
                     m_ctx.machines.value(address).toLocal8Bit().constData(), percent);
        std::fflush(stderr);
    }

    devlink::Context &m_ctx;
    QMetaObject::Connection m_connection;
};

// Nobody listens to a machine without a screen: the alarm is its text alone.
class NoSound : public devlink::Sound {
public:
    bool startLooping(const QString &) override { return false; }
    void stop() override {}
    bool hasOutput() const override { return false; }
};

// The lines of a device command, or with --json one object printed at the end, and with --stats the
// link health of every device asked.
class DeviceOutput {
public:
    DeviceOutput(const Report &report, const devlink::Context &ctx, const QList<int> &addresses)
        : m_report(report), m_ctx(ctx), m_addresses(addresses)
    {
    }

    void device(const QString &line, const QJsonObject &fields)
    {
        if (m_report.json)
            m_devices.append(fields);
        else
            printLine(stdout, line);
    }

    void finish()
    {
        QJsonArray stats;
        // What belongs to no device (bytes on the line before any request, noise) is the line's, address 0.
        QList<int> addresses = m_addresses;
        if (m_ctx.health.contains(0))
            addresses.prepend(0);
        for (const int address : addresses) {
            if (!m_report.stats)
                break;
            const devlink::DeviceHealth h = m_ctx.health.value(quint8(address));
            const QDateTime lastGood = devlink::lastGoodAt(h, m_ctx.clock.now(), m_ctx.pacer.nowMicros());
            if (!m_report.json) {
                printLine(stdout, QStringLiteral("%1\t%2\t%3")
                                      .arg(address)
                                      .arg(address == 0 ? QStringLiteral("Linha") : m_ctx.machines.value(address),
                                           devlink::healthText(h)));
                continue;
            }
            stats.append(QJsonObject{{"address", address},
                                     {"requests", h.requests},
                                     {"replies", h.replies},
                                     {"timeouts", h.timeouts},
                                     {"crcErrors", h.crcErrors},
                                     {"foreign", h.foreign},
                                     {"exceptions", h.exceptions},
                                     {"lateBytes", h.lateBytes},
                                     {"retries", h.retries},
                                     {"missingValues", h.missingValues},
                                     {"lastGood", lastGood.isValid() ? lastGood.toString(Qt::ISODate) : QString()},
                                     {"meanReplyMs", h.meanReplyMs()},
                                     {"worstReplyMs", h.worstReplyMs()}});
        }
        if (!m_report.json)
            return;
        QJsonObject object{{"devices", m_devices}};
        if (m_report.stats)
            object.insert(QStringLiteral("stats"), stats);
        printLine(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }

private:
    const Report &m_report;
    const devlink::Context &m_ctx;
    QList<int> m_addresses;
    QJsonArray m_devices;
};

} // namespace

int collect(Session &session, const QList<int> &addresses, const Report &output)
{
    devlink::Context &ctx = session.ctx;
    {
        // Nothing is asked of a device while the table cannot be read.
        QSqlQuery probe(session.collected.db());
        if (!probe.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tbHorimetro)"))) {
            printLine(stderr, QStringLiteral("scada-morvane-cli: cannot read tbHorimetro: ") + probe.lastError().text());
            return Refused;
        }
    }
    // The run's log lines as they are written, so a run without a screen still tells what failed.
    struct LogEcho {
        QMetaObject::Connection connection;
        ~LogEcho() { QObject::disconnect(connection); }
    } echo{QObject::connect(&devlink::logFeed(), &devlink::LogFeed::appended,
                            [&ctx](const QString &path, const QString &line) {
                                if (path == ctx.logPath)
                                    echoLogLine(line);
                            })};

    select(ctx, addresses);
    // Every device the run reached gets its line, also when the port is lost part-way and the run
    // ends by an exception: what was stored before must be told.
    const auto report = [&] {
        DeviceOutput lines(output, ctx, addresses);
        const store::RunResult &run = session.collector.lastRun();
        int status = Done;
        for (const int address : addresses) {
            const quint8 a = quint8(address);
            const bool released = run.released.contains(a);
            const QString outcome = released                    ? QStringLiteral("released")
                                    : run.unconfirmed.contains(a) ? QStringLiteral("unconfirmed")
                                    : run.kept.contains(a)        ? QStringLiteral("kept")
                                                                  : QString();
            // Rows stored without a value that could not be read are no complete collection.
            const QStringList missing = run.missing.value(a);
            if (!released || !missing.isEmpty())
                status = DeviceFailed;
            QJsonObject fields{{"address", address},
                               {"name", ctx.machines.value(address)},
                               {"rows", run.rows.value(a)},
                               {"outcome", outcome}};
            if (!missing.isEmpty())
                fields.insert(QStringLiteral("missing"), QJsonArray::fromStringList(missing));
            if (!outcome.isEmpty())
                lines.device(QStringLiteral("%1\t%2\t%3\t%4")
                                     .arg(address)
                                     .arg(ctx.machines.value(address))
                                     .arg(run.rows.value(a))
                                     .arg(outcome) +
                                 (missing.isEmpty() ? QString()
                                                    : QStringLiteral("\tfaltam ") + missing.join(QStringLiteral(", "))),
                             fields);
        }
        lines.finish();
        return status;
    };
    try {
        TerminalProgress progress(ctx);
        session.collector.CollectionRun();
    } catch (...) {
        report();
        throw;
    }
    const int status = report();
    // A port that never opened asked nothing of any device: the setting is at fault, not a device.
    if (session.collector.lastRun().stored().isEmpty() && !session.line.isOpen() && !ctx.portLost)
        return Refused;
    return status;
}

int faults(Session &session, const QList<int> &addresses, const Report &output)
{
    devlink::Context &ctx = session.ctx;
    NoSound sound;
    analysis::Faults poll(ctx, sound);
    poll.options.sinalPopup = true; // the alarm's text tells which device failed first
    const std::optional<qint64> before = poll.open() ? analysis::lastFaultId(poll.table().db()) : std::nullopt;
    select(ctx, addresses);
    const qint64 logOffset = QFile(ctx.logPath).size();
    poll.Poll(addresses);
    echoLogSince(ctx.logPath, logOffset);
    if (!before)
        return Refused; // E038 was shown: nothing was asked of a device

    QSqlQuery rows(poll.table().db());
    rows.prepare(QStringLiteral("SELECT Endereco, NomeServo, Estado_Servo FROM tbFalhas WHERE id > ? ORDER BY id"));
    rows.addBindValue(*before);
    if (!rows.exec()) {
        printLine(stderr, QStringLiteral("scada-morvane-cli: cannot read tbFalhas: ") + rows.lastError().text());
        return Refused;
    }
    int status = Done;
    int written = 0;
    DeviceOutput lines(output, ctx, addresses);
    while (rows.next()) {
        ++written;
        const QString state = rows.value(2).toString();
        lines.device(QStringLiteral("%1\t%2\t%3").arg(rows.value(0).toString(), rows.value(1).toString(), state),
                     QJsonObject{{"address", rows.value(0).toInt()}, {"name", rows.value(1).toString()}, {"state", state}});
        if (state != QLatin1String("ok"))
            status = DeviceFailed;
    }
    lines.finish();
    // No row, or a port that never opened: the settings are at fault, not a device.
    if (written < addresses.size() || (!session.line.isOpen() && !ctx.portLost))
        return Refused;
    return status;
}

int clock(Session &session, int address, bool set)
{
    devlink::Context &ctx = session.ctx;
    select(ctx, {address});
    const qint64 logOffset = QFile(ctx.logPath).size();
    if (set)
        devlink::SetDeviceClock(ctx);
    else
        devlink::ReadDeviceClock(ctx);
    echoLogSince(ctx.logPath, logOffset);
    if (!session.line.isOpen()) // refused before anything was sent, or no port
        return Refused;
    const bool answered = set ? address == 0 || devlink::writeAcknowledged(ctx.tx, quint8(address), devlink::reg::Clock,
                                                                           devlink::reg::ClockQuantity)
                              : devlink::intactReply(ctx.tx, quint8(address), 3, 2 * devlink::reg::ClockQuantity);
    if (!answered) {
        printInfoLines(session.info);
        const QString fault = set ? devlink::acknowledgementFault(ctx.tx, quint8(address), devlink::reg::Clock,
                                                                  devlink::reg::ClockQuantity)
                                  : devlink::replyFault(ctx.tx, quint8(address), 3, 2 * devlink::reg::ClockQuantity);
        printLine(stderr, QStringLiteral("scada-morvane-cli: device %1: %2").arg(address).arg(fault));
        return DeviceFailed;
    }
    if (!set)
        printLine(stdout, session.info.edit(2));
    return Done;
}

int figures(Session &session, store::Table &collected, int address, const QString &from, const QString &to, bool json)
{
    store::SqliteRows rows(collected);
    return figures(session, rows, address, from, to, json);
}

int figures(Session &session, store::RowSource &rows, int address, const QString &from, const QString &to, bool json)
{
    devlink::Context &ctx = session.ctx;
    select(ctx, {address});
    // The dates are read as the tab reads what is typed: an ISO date as it is, and the system short
    // date form too.
    analysis::DateRangeFigures figures(ctx, rows);
    bool ateAgora = false;
    figures.Resultado(ateAgora, {from, to});

    const analysis::ResultFigures &result = figures.result();
    using analysis::hoursMinutesText;
    using analysis::thousandthsText;
    const QString state = ctx.info.edit(1);
    if (json) {
        QJsonObject object = analysis::figureTexts(result, state);
        object.insert(QStringLiteral("messages"), QJsonArray::fromStringList(result.messages));
        printLine(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } else {
        const std::pair<const char *, const std::optional<qint64> &> times[] = {
            {"T.Trabalhado", result.worked},
            {"T.Parado", result.stopped},
            {"T.Energizado", result.energized},
            {"T.Desligado", result.switchedOff}};
        for (const auto &[caption, seconds] : times)
            printLine(stdout, QLatin1String(caption) + QLatin1Char('\t') + thousandthsText(seconds) + QLatin1Char('\t') +
                                  hoursMinutesText(seconds));
        printLine(stdout, QStringLiteral("Pecas\t") + result.pieces.value_or(QString()));
        printLine(stdout, QStringLiteral("Estado\t") + state);
    }
    // Every message of "Resultado" reports a date that cannot be used or rows that cannot be read.
    return result.messages.isEmpty() ? Done : Refused;
}

int exportTable(Session &session, const QString &target)
{
    const store::ExportPlace &place = session.collector.exportPlace;
    switch (store::exportTableTo(place.script, session.settings.caminho, target, place.timeoutMs)) {
    case store::ExportResult::Written:
        return Done;
    case store::ExportResult::TargetExists:
        printLine(stderr, QStringLiteral("scada-morvane-cli export: %1 already exists; nothing written").arg(target));
        return Refused;
    case store::ExportResult::ScriptFailed:
        session.prompts.message(store::ExportFailedText);
        return Refused;
    case store::ExportResult::NotWritten:
        break;
    }
    printLine(stderr, QStringLiteral("scada-morvane-cli export: cannot write %1").arg(target));
    return Refused;
}

} // namespace cli
