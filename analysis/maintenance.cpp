#include "analysis/maintenance.h"

#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace analysis {

namespace {

// Hours truncated toward zero to 3 decimals. Rounding to a millionth of a thousandth first removes
// the binary representation's error, so a value that already has 3 decimals keeps them (1.005 would
// otherwise become 1.004).
double truncateThousandths(double hours)
{
    return std::trunc(std::round(hours * 1e9) / 1e6) / 1000;
}

} // namespace

double hoursOf(const devlink::HourMeter &meter)
{
    // In whole seconds, so the truncation is exact; integer division truncates toward zero.
    const qint64 seconds = qint64(meter.hours) * 3600 + meter.minutes * 60 + meter.seconds;
    return double(seconds * 1000 / 3600) / 1000;
}

bool Maintenance::open(devlink::Prompts &prompts)
{
    bool ok = true;
    for (store::Table *table : {&m_manutencao, &m_tempo, &m_sinal})
        ok = table->open(store::DatabasePath) && ok;
    if (!ok)
        prompts.message(
            QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E052"));
    return ok;
}

TotalsUpdate Maintenance::update(devlink::Context &ctx, bool readSucceeded)
{
    const TotalsUpdate result = advance(ctx, readSucceeded);
    emit totalsUpdated(result);
    if (result.outcome == TotalsUpdate::Outcome::Updated)
        emit changed();
    return result;
}

TotalsUpdate Maintenance::advance(devlink::Context &ctx, bool readSucceeded)
{
    if (!readSucceeded)
        return {TotalsUpdate::Outcome::ReadFailed, {}};
    const double readings[] = {hoursOf(ctx.readings.worked), hoursOf(ctx.readings.stopped),
                               hoursOf(ctx.readings.energized)};
    if (!m_manutencao.isOpen())
        return {};
    // The totals belong to the device that was read, not to whichever list entry has the focus.
    const int address = ctx.selection.current();
    QSqlQuery q(m_manutencao.db());
    q.prepare(QStringLiteral("SELECT TotOn, TotOff, TotLin, PrevOn, PrevOff, PrevLin FROM Manutencao "
                             "WHERE Endereco = ? ORDER BY rowid LIMIT 1"));
    q.addBindValue(address);
    if (!q.exec() || !q.next())
        return {};
    std::array<double, 3> totals;
    for (int i = 0; i < 3; ++i) // a null reads as 0
        totals[size_t(i)] = truncateThousandths(readings[i] - q.value(3 + i).toDouble() + q.value(i).toDouble());
    q.finish();
    q.prepare(QStringLiteral("UPDATE Manutencao SET TotOn = ?, PrevOn = ?, TotOff = ?, PrevOff = ?, TotLin = ?, "
                             "PrevLin = ? WHERE Endereco = ?"));
    for (int i = 0; i < 3; ++i) {
        q.addBindValue(totals[size_t(i)]);
        q.addBindValue(readings[i]);
    }
    q.addBindValue(address);
    if (!q.exec())
        return {};
    return {TotalsUpdate::Outcome::Updated, totals};
}

bool Maintenance::zeroPrevious(int address)
{
    if (!m_manutencao.isOpen())
        return false;
    QSqlQuery q(m_manutencao.db());
    // A reset by broadcast restarts every device's partial hour meters, so every baseline restarts.
    q.prepare(QStringLiteral("UPDATE Manutencao SET PrevOn = 0, PrevOff = 0, PrevLin = 0 WHERE Endereco = ? OR ? = 0"));
    q.addBindValue(address);
    q.addBindValue(address);
    if (!q.exec())
        return false;
    emit changed();
    return true;
}

} // namespace analysis
