#pragma once

#include "store/collector.h"
#include "support/hex.h"
#include "support/simbench.h"

#include <QDir>
#include <QSqlQuery>

// Two work-off records on 14/12/2026: a full stamp at 08:00:00 and a time record at 09:00:00.
inline const QByteArray TwoWorkOffs = hex("00 00 08 0E 0C 00 9A  00 00 89");

// A simulated line, a collected-data table in a temporary folder and the collector over both.
struct CollectBench : SimBench {
    store::Table table{QStringLiteral("tbHorimetro")};
    store::Collector collector{ctx, table};

    CollectBench()
    {
        QDir::setCurrent(dir.path());
        table.open(dir.filePath(QStringLiteral("collected.sqlite")));
        collector.exportPlace.backupDir = dir.filePath(QStringLiteral("backup"));
    }
    ~CollectBench()
    {
        table.close();
        store::closeDatabase(dir.filePath(QStringLiteral("collected.sqlite")));
        QDir::setCurrent(QDir::tempPath());
    }

    // "address name column time date ContHor Contador", one line per row in insertion order.
    QStringList rows()
    {
        QSqlQuery q(table.db());
        q.exec(QStringLiteral("SELECT Endereco, NomeServo, coalesce(Hon, Hoff, HLinOn, HLinOff, '-'), "
                              "CASE WHEN Hon IS NOT NULL THEN 'Hon' WHEN Hoff IS NOT NULL THEN 'Hoff' "
                              "WHEN HLinOn IS NOT NULL THEN 'HLinOn' WHEN HLinOff IS NOT NULL THEN 'HLinOff' ELSE '-' END, "
                              "DataLin, ContHor, Contador FROM tbHorimetro ORDER BY id"));
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(3).toString(), q.value(2).toString(),
                            q.value(4).toString(), q.value(5).toString(), q.value(6).toString());
        return out;
    }

    // Start register and quantity of every logger block read on the wire.
    QStringList blockReads() const
    {
        QStringList out;
        for (const QByteArray &r : requests())
            if (r.size() == 8 && r[1] == 3 && (quint8(r[2]) << 8 | quint8(r[3])) >= 50)
                out << QStringLiteral("%1+%2").arg(quint8(r[2]) << 8 | quint8(r[3])).arg(quint8(r[5]));
        return out;
    }
    int commandsTo(int reg) const
    {
        int n = 0;
        for (const QByteArray &r : requests())
            n += r.size() == 9 && r[1] == 0x10 && r[3] == reg;
        return n;
    }
};

