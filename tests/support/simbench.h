#pragma once

#include "link/context.h"
#include "link/selection.h"
#include "sim/network.h"
#include "sim/simline.h"
#include "sim/simpacer.h"
#include "support/fixedclock.h"
#include "support/scriptedprompts.h"

#include <QFile>
#include <QTemporaryDir>

// The program's side of a simulated device line: context, scripted operator, error log in a
// temporary folder, and the network with virtual time.
struct SimBench {
    sim::Network net;
    sim::SimLine line{net};
    sim::SimPacer pacer{net};
    ScriptedPrompts prompts;
    devlink::InfoLines info;
    FixedClock clock;
    devlink::Context ctx{line, pacer, prompts, info, clock};
    QTemporaryDir dir;

    explicit SimBench(const QDateTime &deviceTime = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30)),
                      QStringList machines = {"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"})
        : net(deviceTime)
    {
        ctx.machines = std::move(machines);
        ctx.portName = QStringLiteral("sim");
        ctx.logPath = dir.filePath(QStringLiteral("MX_4270Log.txt"));
        QFile(ctx.logPath).open(QIODevice::WriteOnly);
    }

    // As a click in the machine list: these positions selected, the first one focused.
    void select(const QList<int> &positions)
    {
        devlink::RebuildSelection(ctx, positions);
        ctx.focusedEntry = positions.isEmpty() ? -1 : positions.first();
    }

    // The log's lines; the link health a collection run ends with only when asked for.
    QStringList logLines(bool withHealth = false) const
    {
        QFile f(ctx.logPath);
        f.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        lines.removeLast();
        if (!withHealth)
            lines.removeIf([](const QString &line) { return line.contains(QLatin1String(" Saude da linha: ")); });
        return lines;
    }

    // Frames the program sent, in order.
    QList<QByteArray> requests() const
    {
        QList<QByteArray> out;
        for (const auto &f : net.wire())
            if (f.source == sim::WireFrame::Master)
                out << f.bytes;
        return out;
    }
    QList<QByteArray> replies() const
    {
        QList<QByteArray> out;
        for (const auto &f : net.wire())
            if (f.source == sim::WireFrame::Slave)
                out << f.bytes;
        return out;
    }

    QByteArray frame(int length) const
    {
        return QByteArray(reinterpret_cast<const char *>(ctx.tx.frame.data()), length);
    }
};
