#include "link/errorlog.h"
#include "link/localtext.h"
#include "link/readings.h"
#include "link/registers.h"
#include "link/transaction.h"
#include "store/collector.h"
#include "store/rowwriter.h"
#include "store/tableclear.h"
#include "store/tableexport.h"

#include <QSqlQuery>

namespace store {

void Collector::logKept()
{
    devlink::Context &ctx = m_ctx;
    ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(ctx.selection.current()) +
                         QStringLiteral(" Dados mantidos no servo ") + devlink::dateTimeText(ctx.clock.now());
    devlink::AppendLogLine(ctx);
}

bool Collector::retried(const QString &what, const std::function<bool()> &read)
{
    devlink::Context &ctx = m_ctx;
    for (int attempt = 0;; ++attempt) {
        const quint8 bits = ctx.tx.errorBits;
        if (read())
            return true;
        if (attempt >= ctx.readRetries || !ctx.line.isOpen())
            return false;
        ctx.tx.errorBits = bits;
        ctx.tx.crcError = 0;
        const quint8 address = ctx.selection.current();
        ++ctx.health[address].retries;
        ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(address) + QLatin1Char(' ') + what +
                             QStringLiteral(": falhou, pedido repetido ") + devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
    }
}

Collector::DeviceOutcome Collector::collectDevice()
{
    devlink::Context &ctx = m_ctx;
    const quint8 address = ctx.selection.current();
    if (Download() == Outcome::Skipped) {
        if (logger.overCapacity)
            logKept();
        return DeviceOutcome::Kept;
    }
    // A download with a missing or damaged block is not decoded (part of the buffer would still hold
    // another download's bytes) and not released: the device keeps its data for the next collection.
    if (logger.blockFailed) {
        logKept();
        return DeviceOutcome::Kept;
    }
    m_noPieces = !retried(QStringLiteral("Leitura do contador"), [&ctx] { return devlink::ReadPiecesCounter(ctx); });
    const QSqlDatabase db = m_collected.db();
    DeviceState state = m_collected.isOpen() ? readDeviceState(db, address) : DeviceState();
    // A download stored before whose release the device never confirmed: when this one begins with
    // the same bytes the device did not free them, and they must not be stored twice.
    const int length = std::min<int>(int(logger.byteCount), logger.downloadCounter);
    int stored = 0;
    if (state.pendingBytes > 0 && state.pendingBytes <= length &&
        downloadDigest(logger.buffer.data(), state.pendingBytes) == state.pendingDigest) {
        stored = state.pendingBytes;
        ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(address) +
                             QStringLiteral(" %1 bytes do datalogger ja gravados (liberacao nao confirmada), nao gravados "
                                            "de novo ")
                                 .arg(stored) +
                             devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
    }
    // Records before the first date record of a download took place on the date the last download
    // of this same device ended on.
    decoder.dateText = state.lastDate;
    const qint32 workOffNumber = decoder.workOffNumber;
    QList<EventRow> rows = Decode(stored);
    summaryStamp(rows);
    if (m_noPieces && !rows.isEmpty())
        m_missing.prepend(QStringLiteral("Contador"));
    state.lastDate = decoder.dateText;
    state.pendingBytes = length;
    state.pendingDigest = downloadDigest(logger.buffer.data(), length);
    if (const RowsWritten written = WriteRows(db, address, rows, &state); !written.ok) {
        ctx.prompts.message(written.failure);
        // The rows never reached the file: the next download numbers them again.
        decoder.workOffNumber = workOffNumber;
        logKept();
        return DeviceOutcome::Kept;
    }
    m_run.rows.insert(address, int(rows.size()));
    if (!m_missing.isEmpty()) {
        // The rows are in the file without these values: the operator must hear of it, not find
        // out from the figures.
        m_run.missing.insert(address, m_missing);
        ctx.health[address].missingValues += m_missing.size();
        ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(address) +
                             QStringLiteral(" Dados gravados sem os valores nao lidos: ") +
                             m_missing.join(QStringLiteral(", ")) + QLatin1Char(' ') +
                             devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
    }
    const bool released = Release();
    ctx.progress.advance(3);
    if (!released) {
        ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(address) +
                             QStringLiteral(" Liberacao do datalogger nao confirmada: dados gravados, o proximo download "
                                            "nao os grava de novo ") +
                             devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
        return DeviceOutcome::Unconfirmed;
    }
    if (length > 0 && !clearPendingDownload(db, address)) {
        // The mark stays: the next download of this device, which no longer begins with these bytes,
        // is still stored whole.
        ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(address) +
                             QStringLiteral(" Liberacao confirmada nao registrada no banco de dados ") +
                             devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
    }
    return DeviceOutcome::Released;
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
        // The hour-meter display clears the error bits it judges; the run's report still needs them.
        m_runErrorBits |= ctx.tx.errorBits;
        // After an earlier error of this device the display shows zeros whatever the read gives, so
        // only a read on a clean slate is worth repeating.
        const auto read = [&ctx] { return devlink::ReadHourMeters(ctx); };
        const bool shown = ctx.tx.errorBits == 0 ? retried(QStringLiteral("Leitura dos horimetros"), read) : (read(), false);
        if (!shown) {
            ctx.tx.errorBits = 0;
            m_missing << QStringLiteral("TrabOn") << QStringLiteral("TOff") << QStringLiteral("TEnerg");
        }
        emit hourMetersRead(shown);
        const bool totalRead = readTotal(devlink::reg::HourTotaliser, QStringLiteral("Leitura do totalizador de horas"));
        if (!totalRead)
            m_missing << QStringLiteral("HTotal");
        const quint32 total = devlink::registerValue(ctx.tx);
        ctx.pacer.wait(20);
        // The texts the display shows: the read's times, or its zeros.
        const auto shownText = [&ctx, shown](const devlink::HourMeter &meter) {
            return shown ? hourMeterText(meter, ctx.options.hCentesimal) : QStringLiteral("00:00:00");
        };
        last.nomeServo = stamp.nomeServo;
        last.endereco = stamp.endereco;
        last.trabOn = shownText(ctx.readings.worked);
        last.tOff = shownText(ctx.readings.stopped);
        last.tEnerg = shownText(ctx.readings.energized);
        last.hTotal = totalRead ? QString::number(total) : QString();
        last.dataTx = stamp.dataTx;
        last.horaTx = stamp.horaTx;
    }
}

RunResult Collector::CollectionRun()
{
    devlink::Context &ctx = m_ctx;
    using Answer = devlink::Prompts::Answer;
    m_run = {};
    ctx.progress.set(0);
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W048"));
        return {};
    }
    if (ctx.focusedEntry == 0) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W049"));
        return {};
    }
    if (ctx.options.mensagem && hasRows(m_collected).value_or(false) &&
        ctx.prompts.ask(QStringLiteral("Tabela possui dados. Acrescentar mais dados ?"), devlink::Prompts::Buttons::YesNo,
                        QStringLiteral("Verificar Tabela")) != Answer::Yes) {
        ctx.prompts.message(QStringLiteral("A coleta de dados foi interrompida. Se for o caso apague a Tabela"));
        return {};
    }
    m_run = {}; // a timed run while the question waited told its own result
    RunResult &result = m_run;
    struct RunEnd {
        Collector &collector;
        ~RunEnd() { emit collector.runEnded(); }
    } runEnd{*this};
    const auto named = [&ctx](const QList<quint8> &addresses) {
        QStringList names;
        for (const quint8 address : addresses)
            names << ctx.machines.value(address) + QStringLiteral(" (") + QString::number(address) + QLatin1Char(')');
        return names.join(QStringLiteral(", "));
    };
    // Each device's exchanges are judged on their own (its hour-meter stamp must not take an earlier
    // device's failure for its own), while the end-of-run report still sees every failure of the run.
    m_runErrorBits = ctx.tx.errorBits;
    const devlink::LinkHealth healthBefore = ctx.health;
    for (int cursor = 1; cursor <= ctx.selection.count; ++cursor) {
        ctx.selection.cursor = cursor;
        ctx.progress.set(0);
        ctx.tx.errorBits = 0;
        const DeviceOutcome outcome = collectDevice();
        m_runErrorBits |= ctx.tx.errorBits;
        (outcome == DeviceOutcome::Released      ? result.released
         : outcome == DeviceOutcome::Unconfirmed ? result.unconfirmed
                                                 : result.kept)
            << ctx.selection.current();
    }
    ctx.progress.advance(30);
    // The link of every device that gave trouble in this run, as it stands since start-up.
    for (int cursor = 1; cursor <= ctx.selection.count; ++cursor) {
        const quint8 address = ctx.selection.addresses[size_t(cursor)];
        const devlink::DeviceHealth now = ctx.health.value(address);
        if (now.errors() == healthBefore.value(address).errors())
            continue;
        ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(address) + QStringLiteral(" Saude da linha: ") +
                             devlink::healthText(now) + QLatin1Char(' ') + devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
    }
    if (!result.kept.isEmpty() && ctx.options.mensagem)
        ctx.prompts.message(QStringLiteral("Dados mantidos no servo, colete novamente: ") + named(result.kept));
    if (!result.unconfirmed.isEmpty()) {
        // Not a failure to collect (the rows are stored once), but the operator must know the device
        // may still hold them.
        const QString text = QStringLiteral("Liberacao do datalogger nao confirmada: ") + named(result.unconfirmed);
        ctx.info.setLabel(3, QStringLiteral("Info"));
        ctx.info.setEdit(3, text);
        if (ctx.options.mensagem)
            ctx.prompts.message(text);
    }
    if (!result.missing.isEmpty()) {
        QStringList devices;
        for (auto it = result.missing.cbegin(); it != result.missing.cend(); ++it)
            devices << named({it.key()}) + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
        const QString text = QStringLiteral("Valores nao lidos, dados gravados sem eles: ") +
                             devices.join(QStringLiteral("; ")) + QStringLiteral(". W074");
        ctx.info.setLabel(3, QStringLiteral("Info"));
        ctx.info.setEdit(3, result.unconfirmed.isEmpty() ? text : ctx.info.edit(3) + QStringLiteral(" | ") + text);
        if (ctx.options.mensagem)
            ctx.prompts.message(text);
    }
    ctx.tx.errorBits = m_runErrorBits;
    if (ctx.options.coletaIndividual) {
        if (ctx.tx.errorBits != 0)
            ctx.prompts.message(QStringLiteral("Erro ao coletar dados"));
        else if (ctx.options.mensagem)
            TableExport(ctx, m_collected, exportPlace);
    }
    return result;
}

} // namespace store
