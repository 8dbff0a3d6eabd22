/*
 * Keeps the maintenance tables of the devices: enrolment and worked total per device (Manutencao),
 * interval items with their start total and remaining hours (ManTempo), and the overdue list
 * (ManSinal). Every statement goes through run, which prepares, binds values by position and
 * throws std::runtime_error on any refusal. Writes of several statements are wrapped in a
 * Transaction, so a throw rolls them all back. RefreshRemaining stores remaining hours computed by
 * remainingHours, and OverdueItems recomputes them from stored totals. ReportAll reads each
 * enrolled device under a temporary selection, then rewrites the overdue list. ItemsModel lets a
 * grid edit one device's items.
 */
#include "analysis/maintenanceitems.h"

#include "link/readings.h"
#include "link/selection.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <stdexcept>

namespace analysis {

namespace {

// Turns a driver error into a std::runtime_error carrying the driver's text. Being [[noreturn]],
// it can stand where a function would otherwise need a return value.
[[noreturn]] void fail(const QSqlError &error)
{
    throw std::runtime_error(error.text().toStdString());
}

// Runs a prepared statement with its values bound in order; throws on failure.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    // Checked before preparing, so an absent or closed connection gets this message instead of a
    // driver error.
    if (!db.isValid() || !db.isOpen())
        throw std::runtime_error("Verifique se o banco de dados esta no diretorio correto ou se esta aberto.");
    QSqlQuery q(db);
    // Callers only walk results with next(), so the driver need not keep rows for seeking
    // backwards.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q.lastError());
    // Binding is positional: the values must be listed in the order of the statement's ? marks.
    for (const QVariant &value : values)
        q.addBindValue(value);
    if (!q.exec())
        fail(q.lastError());
    return q;
}

// A transaction that is rolled back unless committed, so a failure half-way changes nothing.
class Transaction {
public:
    // If beginWrite refuses, the constructor throws. The object then never exists, so no rollback
    // is attempted for a transaction that never began.
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db))
    {
        QSqlError error;
        if (!store::beginWrite(m_db, &error))
            fail(error);
    }
    // Runs while the stack unwinds after run throws, undoing every statement since the
    // constructor.
    ~Transaction()
    {
        if (!m_committed)
            m_db.rollback();
    }
    void commit()
    {
        if (!m_db.commit())
            fail(m_db.lastError());
        // Set only after a successful commit. A failed commit throws first, so the destructor
        // still rolls back.
        m_committed = true;
    }

private:
    QSqlDatabase m_db;
    bool m_committed = false;
};

// Nothing when the device has no Manutencao row, that is, when it is not enrolled. A NULL TotOn
// reads as 0, so an enrolled device without readings counts from zero.
std::optional<double> totOnOf(const QSqlDatabase &db, int address)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT IFNULL(TotOn, 0) FROM Manutencao WHERE Endereco = ?"), {address});
    return q.next() ? std::optional(q.value(0).toDouble()) : std::nullopt;
}

// A number typed by an operator or given by a program: the system's form, or the C form.
std::optional<double> numberOf(const QVariant &value)
{
    // Text is tried in the system locale with group separators refused, then in the C locale. With
    // a comma-decimal system locale, "18,15" gives 18.15 in the first pass, and "18.15" fails
    // there but gives 18.15 in the second. "1.234" is never taken as 1234.
    bool ok = false;
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        QLocale locale;
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        number = locale.toDouble(value.toString().trimmed(), &ok);
        if (!ok)
            number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    } else if (value.canConvert<double>()) {
        number = value.toDouble(&ok);
    }
    // Infinities and NaN are refused like unparseable text.
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// The operator's selection, cursor and focus, put back whatever way the run ends.
class SelectionKeeper {
public:
    // Copies the selection and the focused entry now; the destructor writes them back. An
    // exception thrown inside the guarded loop therefore still restores them.
    explicit SelectionKeeper(devlink::Context &ctx)
        : m_ctx(ctx), m_selection(ctx.selection), m_focused(ctx.focusedEntry)
    {
    }
    ~SelectionKeeper()
    {
        m_ctx.selection = m_selection;
        m_ctx.focusedEntry = m_focused;
    }

private:
    devlink::Context &m_ctx;
    devlink::Selection m_selection;
    int m_focused;
};

} // namespace

// Truncation goes toward zero. A device 0.004 h past its interval gives -0.4 hundredths, truncated
// to -0, returned as 0, which isDue counts as due. A device 0.5 h past gives -50 hundredths, or
// -0.5.
double remainingHours(double periodo, double totOn, double tempoIni)
{
    // The figures carry at most a few decimals; rounding the hundredths to a millionth first removes
    // the binary representation's error before truncating (81.8499999... hundredths are 8185).
    const double hundredths = std::trunc(std::round((periodo - (totOn - tempoIni)) * 1e8) / 1e6);
    return hundredths / 100 + 0.0; // + 0.0 turns -0 into 0
}

// A NULL TempoRes (an item without an interval) is never due. Stored text is parsed like typed
// input: "0" or "-3,5" is due, while unparseable text is not.
bool isDueValue(const QVariant &tempoRes)
{
    const auto remaining = tempoRes.isNull() ? std::nullopt : numberOf(tempoRes);
    return remaining && isDue(*remaining);
}

void RefreshRemaining(Maintenance &maintenance, int address)
{
    const QSqlDatabase db = maintenance.tempo().db();
    const auto totOn = totOnOf(db, address);
    // A device that is not enrolled: nothing is written and no changed signal is sent.
    if (!totOn)
        return;
    Transaction transaction(db);
    // Clears a TempoRes left over from when the item still had an interval.
    run(db,
        QStringLiteral("UPDATE ManTempo SET TempoRes = NULL WHERE Endereco = ? AND Periodo IS NULL"), {address});
    QSqlQuery items = run(
        db, QStringLiteral("SELECT id, Periodo, IFNULL(TempoIni, 0) FROM ManTempo WHERE Endereco = ? AND Periodo IS NOT "
                           "NULL ORDER BY id"),
        {address});
    // All results are collected and the query finished before any UPDATE. This way no read cursor
    // on ManTempo is open while its rows are written.
    QList<std::pair<qint64, double>> remaining;
    while (items.next())
        remaining.append({items.value(0).toLongLong(),
                          remainingHours(items.value(1).toDouble(), *totOn, items.value(2).toDouble())});
    items.finish();
    for (const auto &[id, hours] : remaining)
        run(db, QStringLiteral("UPDATE ManTempo SET TempoRes = ? WHERE id = ?"), {hours, id});
    // changed is emitted only after the commit, so listeners read committed rows.
    transaction.commit();
    emit maintenance.changed();
}

// Uses TotOn as stored: it neither reads meters nor writes TempoRes. Items without a Periodo are
// skipped, and the rest come in id order.
QList<OverdueItem> OverdueItems(Maintenance &maintenance, int address)
{
    QSqlQuery q = run(maintenance.tempo().db(),
                      QStringLiteral("SELECT m.NomeServo, t.Manutencao, t.Periodo, IFNULL(t.TempoIni, 0), "
                                     "IFNULL(m.TotOn, 0) FROM ManTempo t JOIN Manutencao m ON m.Endereco = t.Endereco "
                                     "WHERE t.Endereco = ? AND t.Periodo IS NOT NULL ORDER BY t.id"),
                      {address});
    QList<OverdueItem> due;
    while (q.next()) {
        const double remaining = remainingHours(q.value(2).toDouble(), q.value(4).toDouble(), q.value(3).toDouble());
        if (isDue(remaining))
            due.append({address, q.value(0).toString(), q.value(1).toString(), q.value(3).toDouble(), remaining});
    }
    return due;
}

void WriteOverdueList(Maintenance &maintenance, const QList<OverdueItem> &items)
{
    const QSqlDatabase db = maintenance.sinal().db();
    Transaction transaction(db);
    // The whole list is replaced, and an empty items list leaves ManSinal empty. The delete shares
    // the transaction with the inserts, so a failed insert brings back the previous list.
    run(db, QStringLiteral("DELETE FROM ManSinal"));
    for (const OverdueItem &item : items)
        run(db,
            QStringLiteral("INSERT INTO ManSinal (Endereco, NomeServo, Periodo, TempoRes, Manutencao) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {QString::number(item.endereco), item.nomeServo, item.tempoIni, item.remaining, item.manutencao});
    transaction.commit();
}

void EnrolSelected(devlink::Context &ctx, Maintenance &maintenance)
{
    // An empty selection text means nothing is selected. The text "0" (address zero) is refused
    // before any database work.
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W015"));
        return;
    }
    if (ctx.selection.text == QLatin1String("0")) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao e valido para esta operacao. W016"));
        return;
    }
    const QSqlDatabase db = maintenance.manutencao().db();
    QStringList enrolled;
    // Selection addresses are read from index 1 through count; slot 0 is not used. Out-of-range
    // entries are skipped without a message. An already enrolled device gets one message and is
    // skipped, and the loop goes on with the others.
    for (int i = 1; i <= ctx.selection.count; ++i) {
        const int address = ctx.selection.addresses[size_t(i)];
        if (address < 1 || address > devlink::MaxAddress)
            continue;
        if (run(db, QStringLiteral("SELECT 1 FROM Manutencao WHERE Endereco = ?"), {address}).next()) {
            ctx.prompts.message(QStringLiteral("Este servo ja esta selecionado, selecione outro. W17"));
            continue;
        }
        const QString name = ctx.machines.value(address);
        run(db, QStringLiteral("INSERT INTO Manutencao (Endereco, NomeServo) VALUES (?, ?)"), {address, name});
        enrolled << name;
    }
    // Nothing enrolled: no success text and no changed signal.
    if (enrolled.isEmpty())
        return;
    ctx.info.setEdit(1, enrolled.join(QStringLiteral(", ")) + QStringLiteral(" foi selecionada com sucesso."));
    emit maintenance.changed();
}

DeviceMaintenance PrepareDeviceMaintenance(devlink::Context &ctx, Maintenance &maintenance)
{
    // One device, and the same one for the read, the totals and the window.
    if (ctx.selection.count != 1) {
        ctx.prompts.message(QStringLiteral("Para ver manutencao, selecione um e somente um Servo. W018"));
        return {};
    }
    const int address = ctx.selection.current();
    if (address == 0) {
        ctx.prompts.message(QStringLiteral("Endereco ZERO, nao e valido.Selecione um Servo. W019"));
        return {};
    }
    // A read may return true and still leave error bits, so both are checked. The bits are cleared
    // so they do not carry into the next command.
    const bool read = devlink::ReadHourMeters(ctx);
    if (!read || ctx.tx.errorBits != 0) {
        ctx.tx.errorBits = 0;
        return {DeviceMaintenance::NotRead};
    }
    // The update is fed a successful read before RefreshRemaining. RefreshRemaining takes TotOn
    // from the table, so it must come after.
    maintenance.update(ctx, true);
    RefreshRemaining(maintenance, address);
    return {DeviceMaintenance::Ready, address};
}

bool ReportAll(devlink::Context &ctx, Maintenance &maintenance)
{
    const QSqlDatabase db = maintenance.manutencao().db();
    QList<int> addresses;
    // Addresses are collected in full first, so this query is closed before any device is read and
    // written.
    for (QSqlQuery q = run(db, QStringLiteral("SELECT Endereco FROM Manutencao ORDER BY rowid")); q.next();)
        addresses << q.value(0).toInt();

    QList<OverdueItem> due;
    {
        const SelectionKeeper keeper(ctx);
        for (const int address : addresses) {
            if (address < 1 || address > devlink::MaxAddress)
                continue;
            // Each device gets a fresh single selection: count 1, slot 1, its text and its focus.
            // The device helpers see it as if the operator had picked it.
            ctx.selection = devlink::Selection();
            ctx.selection.count = 1;
            ctx.selection.addresses[1] = quint8(address);
            ctx.selection.text = QString::number(address);
            ctx.focusedEntry = address;
            // This read's own outcome decides: bits left by an earlier device must not stop this one.
            maintenance.update(ctx, devlink::ReadHourMeters(ctx));
            // Due items are gathered even when the read failed, from whatever totals are stored.
            due += OverdueItems(maintenance, address);
        }
    }
    // Runs after the keeper's scope ends, so the operator's selection is already restored here. A
    // throw from here on leaves the previous list in place.
    WriteOverdueList(maintenance, due);
    // Clears bits the last device's read may have left. Reaching here means the list was
    // rewritten, hence the unconditional true.
    ctx.tx.errorBits = 0;
    return true;
}

std::optional<int> AddItem(Maintenance &maintenance, int address)
{
    const QSqlDatabase db = maintenance.tempo().db();
    const auto totOn = totOnOf(db, address);
    if (!totOn)
        return std::nullopt;
    // The new item has no Periodo, so its TempoRes stays empty until an interval is set and a
    // refresh runs.
    const QSqlQuery q =
        run(db, QStringLiteral("INSERT INTO ManTempo (Endereco, TempoIni) VALUES (?, ?)"), {address, *totOn});
    emit maintenance.changed();
    return q.lastInsertId().toInt();
}

bool RestartItem(Maintenance &maintenance, int itemId)
{
    const QSqlDatabase db = maintenance.tempo().db();
    QSqlQuery item = run(db, QStringLiteral("SELECT Endereco FROM ManTempo WHERE id = ?"), {itemId});
    // An unknown id changes nothing.
    if (!item.next())
        return false;
    const int address = item.value(0).toInt();
    const auto totOn = totOnOf(db, address);
    if (!totOn)
        return false;
    run(db, QStringLiteral("UPDATE ManTempo SET TempoIni = ? WHERE id = ?"), {*totOn, itemId});
    RefreshRemaining(maintenance, address);
    return true;
}

bool DeleteItem(Maintenance &maintenance, int itemId)
{
    const QSqlQuery q = run(maintenance.tempo().db(), QStringLiteral("DELETE FROM ManTempo WHERE id = ?"), {itemId});
    // An id matching no row deletes nothing and reports false without a changed signal.
    if (q.numRowsAffected() < 1)
        return false;
    emit maintenance.changed();
    return true;
}

bool DeleteDevice(Maintenance &maintenance, int address)
{
    const QSqlDatabase db = maintenance.manutencao().db();
    Transaction transaction(db);
    // Items go first, in the same transaction as the device row, so neither is left without the
    // other.
    run(db, QStringLiteral("DELETE FROM ManTempo WHERE Endereco = ?"), {address});
    const bool deleted = run(db, QStringLiteral("DELETE FROM Manutencao WHERE Endereco = ?"), {address})
                             .numRowsAffected() > 0;
    transaction.commit();
    // Emitted whether or not a device row existed; the return value tells the caller which.
    emit maintenance.changed();
    return deleted;
}

ItemsModel::ItemsModel(const QSqlDatabase &db, QObject *parent) : QSqlTableModel(parent, db)
{
    setTable(QStringLiteral("ManTempo"));
    // Edits are cached until submitAll. setDevice(-1) then selects rows whose Endereco is -1,
    // normally none, until a device is chosen.
    setEditStrategy(OnManualSubmit);
    setDevice(-1);
}

void ItemsModel::setDevice(int address)
{
    m_address = address;
    // A number the program holds, never text an operator typed.
    setFilter(QStringLiteral("Endereco = %1").arg(address));
    // Rows come in item id order, as in RefreshRemaining and OverdueItems.
    setSort(Id, Qt::AscendingOrder);
    select();
}

Qt::ItemFlags ItemsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QSqlTableModel::flags(index);
    // The key, the address and the computed remaining time cannot be typed into.
    if (index.column() == Id || index.column() == Endereco || index.column() == TempoRes)
        f &= ~Qt::ItemIsEditable;
    return f;
}

bool ItemsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Hour columns accept only what numberOf parses, and store it as a double. A null value skips
    // parsing so the cell can be cleared.
    if (role == Qt::EditRole && (index.column() == Periodo || index.column() == TempoIni) && !value.isNull()) {
        const auto number = numberOf(value);
        if (!number)
            return false;
        return QSqlTableModel::setData(index, *number, role);
    }
    // Refuses edits to the read-only columns, even ones made by code rather than the grid.
    if (role == Qt::EditRole && !(flags(index) & Qt::ItemIsEditable))
        return false;
    return QSqlTableModel::setData(index, value, role);
}

} // namespace analysis
