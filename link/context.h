#pragma once

#include "link/busyguard.h"
#include "link/clock.h"
#include "link/frames.h"
#include "link/infolines.h"
#include "link/linkhealth.h"
#include "link/pacer.h"
#include "link/progress.h"
#include "link/prompts.h"
#include "link/serialline.h"

#include <QString>
#include <QStringList>
#include <array>

namespace devlink {

// Devices picked in the machine list; addresses[1..count] in ascending order.
struct Selection {
    int count = 0;
    std::array<quint8, 257> addresses{};
    int cursor = 1;
    QString text; // selected positions run together; empty when nothing is selected

    quint8 current() const { return count > 0 ? addresses[size_t(cursor)] : 0; }
};

// The operator's stored options (the check boxes the operations consult).
struct Options {
    bool atualizaContador = false; // read and store the pulse total at every collection
    bool horimetros = false;       // add the hour-meter readings to the collected table
    bool coletaIndividual = false; // one-by-one collection with a CSV copy
    bool mensagem = false;         // questions and file saving during a collection run
    bool hCentesimal = false;      // hour meters in hundredths of an hour
    bool sincCentral = false;      // send the new rows to the central database after every collection run
};

// One partial hour meter as the device counts it.
struct HourMeter {
    qint32 hours = 0;
    quint8 minutes = 0;
    quint8 seconds = 0;
};

// The last readings taken from a device.
struct Readings {
    quint32 pieces = 0;
    HourMeter worked, stopped, energized;
    quint32 workedShown = 0;    // "Hon" total of the hour-meter block
    quint32 energizedShown = 0; // "Energizado" total of the hour-meter block
};

// Everything the device operations share: the seams to the outside world and the program-wide
// records. One instance lives as long as the program.
struct Context {
    Context(SerialLine &l, Pacer &p, Prompts &pr, InfoLines &i, Clock &c)
        : line(l), pacer(p), prompts(pr), info(i), clock(c)
    {
    }

    SerialLine &line;
    Pacer &pacer;
    Prompts &prompts;
    InfoLines &info;
    Clock &clock;
    BusyGuard guard;
    Progress progress;

    Options options;
    QString portName = QStringLiteral("COM1");
    bool portLost = false; // the port failed mid-exchange and was closed: the next exchange reopens it
    int networkMs = 100;   // what a reply may take beyond the line time when the line is carried over a network
    int readRetries = 0;   // repetitions of a failed read of a collection before the device is given up
    LinkHealth health;
    LineSettings lineSettings;

    QStringList machines; // machine list entries; an entry's position is its device address
    int focusedEntry = -1; // the machine list's current entry, -1 for none
    Selection selection;
    TransactionState tx;
    Readings readings;
    QString logPath = QStringLiteral("dados/MX_4270Log.txt");
};

} // namespace devlink
