/*
 * Lists one machine's stops over a date range in one of three forms. The machine's timeline and
 * its walk messages come from machineTimeline; analysis::stopsOf splits that timeline into stops,
 * using the short-stop threshold from the settings. The switch then writes the result to standard
 * output as one compact JSON object, as CSV text, or as tab-separated lines followed by a summary.
 */
#include "cli/stops.h"

#include "analysis/stops.h"
#include "cli/machinetimeline.h"
#include "cli/output.h"
#include "settings/configfile.h"
#include "store/tableexport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

int stops(Session &session, store::Table &collected, int address, QDate from, QDate to, StopsForm form)
{
    const auto result = machineTimeline(session, collected, address, from, to, QStringLiteral("stops"));
    // Without a timeline nothing is written to standard output and the status is DeviceFailed.
    if (!result)
        return DeviceFailed;
    // A missing MicroParadaS= setting falls back to analysis::DefaultShortStopSeconds.
    const analysis::Stops stops =
        analysis::stopsOf(result->timeline, app::shortStopSeconds().value_or(analysis::DefaultShortStopSeconds));
    switch (form) {
    case StopsForm::Json: {
        QJsonArray list;
        for (const analysis::Stop &s : stops.list)
            list.append(QJsonObject{{QStringLiteral("inicio"), analysis::isoMomentText(s.start)},
                                    {QStringLiteral("fim"), analysis::isoMomentText(s.end)},
                                    {QStringLiteral("segundos"), double(s.seconds())}});
        // Counts and seconds are passed as double because a JSON number holds them as a double.
        const QJsonObject object{{QStringLiteral("endereco"), address},
                                 {QStringLiteral("nome"), session.ctx.machines.value(address).trimmed()},
                                 {QStringLiteral("inicio"), from.toString(Qt::ISODate)},
                                 {QStringLiteral("fim"), to.toString(Qt::ISODate)},
                                 {QStringLiteral("quantidade"), double(stops.count())},
                                 {QStringLiteral("totalSegundos"), double(stops.total)},
                                 {QStringLiteral("maisLongaSegundos"), double(stops.longest)},
                                 {QStringLiteral("curtas"), stops.shortStops},
                                 {QStringLiteral("curtaAbaixoDeSegundos"), double(stops.shortBelow)},
                                 {QStringLiteral("paradas"), list},
                                 {QStringLiteral("mensagens"), QJsonArray::fromStringList(result->messages)}};
        outputLine(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        break;
    }
    case StopsForm::Csv: {
        // The CSV header is the stop headings plus a Segundos column, and each row ends with that
        // stop's seconds as a plain number.
        QByteArray text = store::csvLine(analysis::StopHeadings + QStringList{QStringLiteral("Segundos")});
        for (const analysis::Stop &s : stops.list)
            text += store::csvLine(analysis::stopTexts(s) + QStringList{QString::number(s.seconds())});
        outputBytes(stdout, text);
        break;
    }
    case StopsForm::Lines: {
        // One write: a year holds tens of thousands of stops.
        QString text = analysis::StopHeadings.join(QLatin1Char('\t'));
        for (const analysis::Stop &s : stops.list)
            text += QLatin1Char('\n') + analysis::stopTexts(s).join(QLatin1Char('\t'));
        // The summary follows the last stop, so a range without stops still prints the heading and
        // the summary.
        outputLine(stdout, text + QLatin1Char('\n') + analysis::stopsSummary(stops));
        break;
    }
    }
    // Any walk message makes the status DeviceFailed, even though the list was already written.
    return result->messages.isEmpty() ? Done : DeviceFailed;
}

} // namespace cli
