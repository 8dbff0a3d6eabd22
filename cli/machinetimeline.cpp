/*
 * Runs "Resultado" for one machine over two dates and returns its figures only when a timeline was
 * counted. Every message is printed first, so a command that stops here has still told why.
 */
#include "cli/machinetimeline.h"

#include "cli/output.h"
#include "store/sqliterows.h"

namespace cli {

std::optional<analysis::ResultFigures> machineTimeline(Session &session, store::Table &collected, int address,
                                                       QDate from, QDate to, const QString &command)
{
    store::SqliteRows rows(collected);
    analysis::DateRangeFigures figures(session.ctx, rows);
    figures.ResultadoOf(address, from, to);
    const analysis::ResultFigures &result = figures.result();
    // The walks can repeat a message. Each text is printed the first time only, in the order it
    // came.
    QStringList told;
    for (const QString &message : result.messages)
        if (!told.contains(message)) {
            told << message;
            outputLine(stderr, message);
        }
    if (result.timeline.isEmpty()) {
        outputLine(stderr, QStringLiteral("scada-morvane-cli %1: the times of machine %2 could not be counted; "
                                          "nothing was written")
                               .arg(command)
                               .arg(address));
        return std::nullopt;
    }
    return result;
}

} // namespace cli
