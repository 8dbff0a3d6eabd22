/*
 * Draws one machine's timeline chart into a PNG file. machineTimeline supplies the figures and has
 * already printed their messages. The fault marks come from the program's database. The painter
 * gets its geometry from the application font and its colours from the application palette, so it
 * needs a QGuiApplication. The image goes through a save file, which replaces the target only when
 * the whole PNG was written.
 */
#include "cli/chart.h"

#include "analysis/faults.h"
#include "analysis/timelinepainter.h"
#include "cli/machinetimeline.h"
#include "cli/output.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>

namespace cli {

int chart(Session &session, store::Table &collected, int address, QDate from, QDate to, const QString &png,
          QSize size)
{
    const auto result = machineTimeline(session, collected, address, from, to, QStringLiteral("chart"));
    if (!result)
        return DeviceFailed;
    // Fonts and a palette exist only under a QGuiApplication. Without one the command is Refused
    // before the database is opened for fault marks.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        outputLine(stderr, QStringLiteral("scada-morvane-cli chart: no fonts to draw the chart with"));
        return Refused;
    }
    // The fault records the tab marks: those of the machine in the range, from the program's database.
    const QList<analysis::FaultMark> faults =
        analysis::faultMarks(store::openDatabase(store::DatabasePath), address, from, to);
    const analysis::Timeline &timeline = result->timeline;
    const QString caption = QStringLiteral("%1 - %2").arg(address).arg(session.ctx.machines.value(address));
    const QString empty;
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        const analysis::ChartContent content{timeline, faults, caption, empty, timeline.start(), timeline.end()};
        analysis::paintTimelineChart(painter, analysis::ChartGeometry(QGuiApplication::font(), size, content),
                                     analysis::ChartColours::of(QGuiApplication::palette()), content);
    }
    QSaveFile file(png);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        outputLine(stderr, QStringLiteral("scada-morvane-cli chart: cannot write %1").arg(png));
        return Refused;
    }
    // A chart that was written still exits with DeviceFailed when the walks gave messages.
    return result->messages.isEmpty() ? Done : DeviceFailed;
}

} // namespace cli
