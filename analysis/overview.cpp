#include "analysis/overview.h"

#include "link/selection.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLocale>
#include <algorithm>

namespace analysis {

QList<OverviewMachine> overviewMachines(const QStringList &machines, const QList<int> &only)
{
    QList<OverviewMachine> list;
    if (!only.isEmpty()) {
        QList<int> addresses = only;
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        for (const int a : addresses)
            if (a >= 1 && a <= devlink::MaxAddress && a < machines.size())
                list << OverviewMachine{a, machines.at(a).trimmed()};
        return list;
    }
    for (int a = 1; a < machines.size() && a <= devlink::MaxAddress; ++a)
        if (!machines.at(a).trimmed().isEmpty())
            list << OverviewMachine{a, machines.at(a).trimmed()};
    return list;
}

qint64 OverviewRow::rangeSeconds() const
{
    return std::max<qint64>(0, start.daysTo(end) + 1) * 86400;
}

std::optional<double> OverviewRow::workedShare() const
{
    if (!figures.worked || rangeSeconds() == 0)
        return std::nullopt;
    return 100.0 * double(*figures.worked) / double(rangeSeconds());
}

QString overviewHeading(OverviewColumn column)
{
    switch (column) {
    case OverviewColumn::Maquina:
        return QStringLiteral("Maquina");
    case OverviewColumn::Endereco:
        return QStringLiteral("Endereco");
    case OverviewColumn::Faixa:
        return QStringLiteral("Linha do tempo");
    case OverviewColumn::Trabalhado:
        return QStringLiteral("Trabalhado (h)");
    case OverviewColumn::Parado:
        return QStringLiteral("Parado (h)");
    case OverviewColumn::Energizado:
        return QStringLiteral("Energizado (h)");
    case OverviewColumn::Desligado:
        return QStringLiteral("Desligado (h)");
    case OverviewColumn::Percentual:
        return QStringLiteral("% Trabalhado");
    case OverviewColumn::Pecas:
        return QStringLiteral("Pecas");
    }
    return {};
}

QString overviewText(const OverviewRow &row, OverviewColumn column)
{
    const auto box = [&row](const char *name) { return row.figures.boxes.value(QLatin1String(name)); };
    switch (column) {
    case OverviewColumn::Maquina:
        return row.machine.name;
    case OverviewColumn::Endereco:
        return QString::number(row.machine.address);
    case OverviewColumn::Faixa:
        return {};
    case OverviewColumn::Trabalhado:
        return box("teTrabalhado");
    case OverviewColumn::Parado:
        return box("teParado");
    case OverviewColumn::Energizado:
        return box("teEnergizado");
    case OverviewColumn::Desligado:
        return box("teTDesligado");
    case OverviewColumn::Percentual: {
        const auto share = row.workedShare();
        if (!share)
            return {};
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(*share, 'f', 1);
    }
    case OverviewColumn::Pecas: // empty for a machine without a row, as the tab's box is
        return box("tePecas");
    }
    return {};
}

QVariant overviewSortKey(const OverviewRow &row, OverviewColumn column)
{
    const auto seconds = [](const std::optional<qint64> &s) { return QVariant(s.value_or(-1)); };
    switch (column) {
    case OverviewColumn::Maquina:
        return row.machine.name.toLower();
    case OverviewColumn::Endereco:
        return row.machine.address;
    case OverviewColumn::Faixa:
    case OverviewColumn::Trabalhado:
        return seconds(row.figures.worked);
    case OverviewColumn::Parado:
        return seconds(row.figures.stopped);
    case OverviewColumn::Energizado:
        return seconds(row.figures.energized);
    case OverviewColumn::Desligado:
        return seconds(row.figures.switchedOff);
    case OverviewColumn::Percentual:
        return row.workedShare().value_or(-1.0);
    case OverviewColumn::Pecas: {
        bool number = false;
        const qlonglong pieces = overviewText(row, column).toLongLong(&number);
        return number ? QVariant(pieces) : QVariant(-1LL);
    }
    }
    return {};
}

OverviewRow overviewRow(DateRangeFigures &figures, const OverviewMachine &machine, QDate start, QDate end)
{
    figures.ResultadoOf(machine.address, start, end);
    return OverviewRow{machine, figures.result(), start, end};
}

QList<OverviewRow> computeOverview(devlink::Context &ctx, store::Table &collected,
                                   const QList<OverviewMachine> &machines, QDate start, QDate end)
{
    DateRangeFigures figures(ctx, collected);
    QList<OverviewRow> rows;
    rows.reserve(machines.size());
    for (const OverviewMachine &m : machines)
        rows << overviewRow(figures, m, start, end);
    return rows;
}

QJsonObject overviewJson(const QList<OverviewRow> &rows, QDate start, QDate end, const QDateTime &computedAt)
{
    QJsonArray machines;
    for (const OverviewRow &row : rows) {
        QJsonObject m;
        m.insert(QStringLiteral("endereco"), row.machine.address);
        m.insert(QStringLiteral("nome"), row.machine.name);
        for (const char *box : {"teTrabalhado", "teTrabalhoSexa", "teParado", "teParadoSexa", "teEnergizado",
                                "teEnergizadoSexa", "teTDesligado", "teTDesligadoSexa", "tePecas", "Edit1"})
            m.insert(QLatin1String(box), row.figures.boxes.value(QLatin1String(box)));
        m.insert(QStringLiteral("percentualTrabalhado"), overviewText(row, OverviewColumn::Percentual));
        auto seconds = [](const std::optional<qint64> &s) { return s ? QJsonValue(double(*s)) : QJsonValue(); };
        m.insert(QStringLiteral("segundos"), QJsonObject{{QStringLiteral("trabalhado"), seconds(row.figures.worked)},
                                                          {QStringLiteral("parado"), seconds(row.figures.stopped)},
                                                          {QStringLiteral("energizado"), seconds(row.figures.energized)},
                                                          {QStringLiteral("desligado"), seconds(row.figures.switchedOff)}});
        m.insert(QStringLiteral("mensagens"), QJsonArray::fromStringList(row.figures.messages));
        machines.append(m);
    }
    return QJsonObject{{QStringLiteral("inicio"), start.toString(Qt::ISODate)},
                       {QStringLiteral("fim"), end.toString(Qt::ISODate)},
                       {QStringLiteral("calculadoEm"), computedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                       {QStringLiteral("maquinas"), machines},
                       {QStringLiteral("mensagens"), QJsonArray::fromStringList(gatheredMessages(rows))}};
}

QStringList gatheredMessages(const QList<OverviewRow> &rows)
{
    QStringList texts;
    QList<QStringList> machines;
    for (const OverviewRow &row : rows) {
        const QString name = QStringLiteral("%1 %2").arg(row.machine.address).arg(row.machine.name).trimmed();
        for (const QString &message : row.figures.messages) {
            qsizetype i = texts.indexOf(message);
            if (i < 0) {
                texts << message;
                machines << QStringList();
                i = texts.size() - 1;
            }
            if (!machines[i].contains(name))
                machines[i] << name;
        }
    }
    QStringList gathered;
    for (qsizetype i = 0; i < texts.size(); ++i)
        gathered << QStringLiteral("%1 (%2)").arg(texts[i], machines[i].join(QStringLiteral("; ")));
    return gathered;
}

OverviewRun::OverviewRun(devlink::Context &ctx, store::Table &collected, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_collected(collected), m_figures(ctx, collected)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OverviewRun::step);
}

void OverviewRun::start(const QList<OverviewMachine> &machines, QDate start, QDate end)
{
    cancel();
    ++m_generation;
    m_machines = machines;
    m_rows.clear();
    m_rows.reserve(machines.size());
    m_start = start;
    m_end = end;
    m_computedAt = QDateTime();
    m_timer.start(0);
}

void OverviewRun::cancel()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    ++m_generation;
    emit cancelled();
}

void OverviewRun::step()
{
    // A command holds the program (a collection writing rows, a box waiting for its answer): the rows
    // are read once it is done.
    if (m_ctx.guard.busy()) {
        m_timer.start(50);
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    const quint64 generation = m_generation;
    while (m_rows.size() < m_machines.size()) {
        m_rows << overviewRow(m_figures, m_machines.at(m_rows.size()), m_start, m_end);
        emit rowReady(int(m_rows.size()) - 1);
        if (generation != m_generation) // started again or cancelled by whoever took the row
            return;
        if (elapsed.elapsed() >= stepMs)
            break;
    }
    if (m_rows.size() < m_machines.size()) {
        m_timer.start(0);
        return;
    }
    m_computedAt = m_ctx.clock.now();
    emit finished();
}

} // namespace analysis
