#include "analysis/faults.h"

#include "analysis/timeline.h"
#include "link/errorlog.h"
#include "link/localtext.h"
#include "link/registers.h"
#include "link/selection.h"
#include "link/transaction.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace analysis {

namespace {

const QString E038 = QStringLiteral("Nao consigo abrir a tabela Falhas. E038");
const QString OffText = QStringLiteral("Off/ErroRx");

FaultRow rowOf(const QSqlQuery &q)
{
    return FaultRow{q.value(0).toLongLong(), q.value(1).toString(), q.value(2), q.value(3), q.value(4)};
}

const QString RowColumns = QStringLiteral("SELECT id, NomeServo, Data_Tx, Hora_Tx, Estado_Servo FROM tbFalhas ");

// A stored date or time as the system shows it; nothing when the value is not one.
std::optional<QString> dateText(const QVariant &v)
{
    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
    return d.isValid() ? std::optional(devlink::shortDate(d)) : std::nullopt;
}
std::optional<QString> timeText(const QVariant &v)
{
    const QTime t = QTime::fromString(v.toString(), Qt::ISODate);
    return t.isValid() ? std::optional(devlink::longTime(t)) : std::nullopt;
}

} // namespace

QList<FaultMark> faultMarks(const QSqlDatabase &db, int address, QDate start, QDate end, int limit)
{
    QList<FaultMark> marks;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha FROM tbFalhas WHERE Endereco = ? "
                             "AND Data_Tx >= ? AND Data_Tx < ? AND Estado_Servo IS NOT 'ok' ORDER BY Data_Tx, Hora_Tx, id "
                             "LIMIT ?"));
    q.addBindValue(address);
    q.addBindValue(start.toString(Qt::ISODate));
    q.addBindValue(end.addDays(1).toString(Qt::ISODate));
    q.addBindValue(limit);
    if (!q.exec())
        return marks;
    while (q.next()) {
        const QDate date = QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
        const QTime time = QTime::fromString(q.value(1).toString(), Qt::ISODate);
        if (!date.isValid() || !time.isValid())
            continue;
        marks << FaultMark{momentOf(date, time.msecsSinceStartOfDay() / 1000), q.value(2).toString(),
                           q.value(3).toString()};
    }
    return marks;
}

QString faultStateText(quint8 state)
{
    switch (state) {
    case 0:
        return QStringLiteral("ok");
    case 1:
        return QStringLiteral("Contador");
    case 2:
        return QStringLiteral("Horimetro");
    case 3:
        return QStringLiteral("Horim/Cont");
    default:
        return QString::number(state);
    }
}

std::optional<qint64> lastFaultId(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT coalesce(max(id), 0) FROM tbFalhas")) || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

std::optional<FaultRow> firstFaultAbove(const QSqlDatabase &db, qint64 id)
{
    // By the key from the given row on: the lookup costs the same whatever the table's size.
    QSqlQuery q(db);
    q.prepare(RowColumns + QStringLiteral("WHERE id > ? AND Estado_Servo IS NOT 'ok' ORDER BY id LIMIT 1"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return rowOf(q);
}

bool nextFaultFrom(const QSqlDatabase &db, qint64 id, std::optional<FaultRow> &found)
{
    QSqlQuery q(db);
    q.prepare(RowColumns + QStringLiteral("WHERE id >= ? AND Estado_Servo IS NOT 'ok' ORDER BY id LIMIT 1"));
    q.addBindValue(id);
    if (!q.exec())
        return false;
    found = q.next() ? std::optional(rowOf(q)) : std::nullopt;
    return true;
}

std::optional<qint64> faultRowNumber(const QSqlDatabase &db, qint64 id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM tbFalhas WHERE id < ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool Faults::open()
{
    return m_table.isOpen() || m_table.open(store::DatabasePath);
}

void Faults::Poll(const QList<int> &selectedPositions)
{
    devlink::Context &ctx = m_ctx;
    // Nothing goes out unless the rows can be written.
    const std::optional<qint64> before = open() ? lastFaultId(m_table.db()) : std::nullopt;
    if (!before) {
        ctx.prompts.message(E038);
        return;
    }
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W006"));
        return;
    }
    if (ctx.selection.text == QLatin1String("0")) {
        ctx.prompts.message(
            QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma ou mais maquinas. W007"));
        return;
    }
    if (!devlink::RebuildSelection(ctx, selectedPositions))
        return;
    bool portFailed = false;
    QList<PolledState> polled;
    for (int i = 1; i <= ctx.selection.count; ++i) {
        ctx.selection.cursor = i;
        const quint8 address = ctx.selection.current();
        // A port lost in the middle of the poll answers for no device: each one left is recorded as
        // not answering, without an exchange and a box per device.
        if (!portFailed) {
            try {
                devlink::SendReadRequest(ctx, quint8(devlink::reg::FaultState), 1);
                // A port that does not open asks no device anything: a row would record a fault
                // nobody saw. Its own message has told why.
                if (!ctx.line.isOpen()) {
                    devlink::NoteUnattended(ctx, QStringLiteral("Coleta de falhas nao feita: a porta %1 nao abriu; "
                                                                "nenhum estado gravado")
                                                     .arg(ctx.portName));
                    return;
                }
                devlink::ReplyCheck(ctx);
            } catch (const devlink::PortError &) {
                portFailed = true;
            }
            portFailed = portFailed || ctx.portLost;
        }
        // Only an intact reply of this device carries its state: after a failed opening the buffer
        // holds the request, and an exception or another device's reply holds no state at all.
        const QString state = !portFailed && devlink::intactReply(ctx.tx, address, 0x03, 2)
                                  ? faultStateText(ctx.tx.frame[4])
                                  : OffText;
        // One clock reading for each row, taken as the device is done: its date and time agree.
        polled << PolledState{address, state, ctx.clock.now()};
    }
    if (!appendRows(polled)) {
        // The states were read from the devices and are lost: the log keeps that they were.
        ctx.tx.lastLogLine = QStringLiteral("Coleta de falhas: %1 estados nao gravados na tabela Falhas ")
                                 .arg(polled.size()) +
                             devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
        ctx.prompts.message(E038);
        return;
    }
    ctx.info.setEdit(1, portFailed ? QStringLiteral("Coleta de falhas falhou: porta perdida")
                                   : QStringLiteral("Coleta de falhas completa"));
    if (options.sinalPopup)
        Alarm(*before);
}

bool Faults::appendRows(const QList<PolledState> &rows)
{
    // The whole poll in one transaction: a commit per device made every poll wait for the disk as
    // many times as there are devices.
    QSqlDatabase db = m_table.db();
    if (!store::beginWrite(db))
        return false;
    QSqlQuery q(db);
    bool written = q.prepare(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                                            "VALUES (?, ?, ?, ?, ?)"));
    for (const PolledState &row : rows) {
        if (!written)
            break;
        q.bindValue(0, int(row.address));
        q.bindValue(1, m_ctx.machines.value(row.address));
        q.bindValue(2, row.at.date().toString(Qt::ISODate));
        q.bindValue(3, row.at.time().toString(QStringLiteral("HH:mm:ss")));
        q.bindValue(4, row.state);
        written = q.exec();
    }
    if (written && db.commit())
        return true;
    db.rollback();
    return false;
}

void Faults::Alarm(qint64 aboveId)
{
    if (!open()) {
        m_ctx.prompts.message(E038);
        return;
    }
    const std::optional<FaultRow> row = firstFaultAbove(m_table.db(), aboveId);
    if (!row)
        return;
    const auto date = dateText(row->dataTx);
    const auto time = timeText(row->horaTx);
    if (!date || !time) {
        m_ctx.prompts.message(QStringLiteral("Dado com tipo errado na tabela de Falhas. E039"));
        return;
    }
    if (options.som)
        startSound();
    m_ctx.prompts.notice(QStringLiteral("E041 Falha ->  ") + row->nomeServo + QStringLiteral(" em:  ") + *date +
                             QLatin1Char(' ') + *time,
                         [this] { m_sound.stop(); });
}

void Faults::startSound()
{
    const QString E040 = QStringLiteral("Arquivo de som nao existe no diretorio do programa. E040");
    if (!QFileInfo::exists(FaultSoundFile)) {
        m_ctx.prompts.message(E040);
    } else if (!m_sound.hasOutput()) {
        // Not fatal: the alarm box still comes.
        m_ctx.info.setEdit(2, QStringLiteral("Sem saida de audio neste computador: alarme sem som"));
    } else if (!m_sound.startLooping(FaultSoundFile)) {
        m_ctx.prompts.message(E040);
    }
}

namespace {

// Runs an UPDATE or DELETE of `sql` + " WHERE " on the shown row; Changed when it no longer matched.
RowCommand onShownRow(store::Table &table, const QString &sql, const QVariantList &values, const store::ShownRow &row)
{
    QSqlQuery q(table.db());
    q.prepare(sql + QStringLiteral(" WHERE ") + store::shownCondition(table.db(), row));
    for (const QVariant &value : values)
        q.addBindValue(value);
    store::bindShown(q, row);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q.numRowsAffected() == 1 ? RowCommand::Done : RowCommand::Changed;
}

} // namespace

RowCommand FaultRecords::annotate(const std::optional<store::ShownRow> &row)
{
    // An empty table has no row to note: nothing is asked, nothing created.
    if (!row)
        return RowCommand::NotDone;
    if (!store::stillShown(m_table.db(), m_table.name(), *row))
        return RowCommand::Changed;
    const QString note = m_prompts.input(QStringLiteral("Entre com a falha ocorrida"), QString(), QString());
    if (note.isEmpty())
        return RowCommand::NotDone;
    return onShownRow(m_table, QStringLiteral("UPDATE tbFalhas SET Motivo_Falha = ?"), {note.left(255)}, *row);
}

RowCommand FaultRecords::deleteRow(const std::optional<store::ShownRow> &row)
{
    if (row && !store::stillShown(m_table.db(), m_table.name(), *row))
        return RowCommand::Changed;
    if (m_prompts.ask(QStringLiteral("Quer apagar o registro selecionado definitivamente ?"),
                      devlink::Prompts::Buttons::YesNoCancel) != devlink::Prompts::Answer::Yes ||
        !row)
        return RowCommand::NotDone;
    return onShownRow(m_table, QStringLiteral("DELETE FROM tbFalhas"), {}, *row);
}

bool FaultRecords::empty()
{
    if (m_prompts.ask(QStringLiteral("Apagar toda a Tabela de Falhas ?"), devlink::Prompts::Buttons::YesNoCancel) !=
        devlink::Prompts::Answer::Yes)
        return false;
    QSqlQuery q(m_table.db());
    if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tbFalhas)")) || !q.next() || !q.value(0).toBool())
        return false;
    return q.exec(QStringLiteral("DELETE  FROM tbFalhas"));
}

void FaultRecords::search(std::optional<qint64> currentId, const std::function<void(qint64)> &show)
{
    // A search resumes at the row it stopped on, so that row is reported first again.
    qint64 from = m_searching && currentId ? *currentId : 0;
    m_searching = true;
    for (;;) {
        std::optional<FaultRow> row;
        const bool read = nextFaultFrom(m_table.db(), from, row);
        if (read && !row) {
            m_prompts.message(QStringLiteral("Fim da tabela. W056"));
            m_searching = false;
            return;
        }
        if (row)
            show(row->id);
        if (!read || row->estadoServo.isNull() || row->estadoServo.toString().isEmpty()) {
            m_prompts.message(QStringLiteral("Valor informado na coluna Estado do Servo nao valido (null). E042"));
            return;
        }
        if (m_prompts.ask(QStringLiteral("Buscar outra falha?."), devlink::Prompts::Buttons::YesCancel,
                          QStringLiteral("Encontrou Falha ->")) != devlink::Prompts::Answer::Yes)
            return;
        from = row->id + 1;
    }
}

} // namespace analysis
