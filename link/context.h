#pragma once

#include "link/busyguard.h"
#include "link/clock.h"
#include "link/infolines.h"
#include "link/linkhealth.h"
#include "link/panel.h"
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

// What came back for the request in flight. Bytes are taken off the line as they come and framed
// here: the reply is the whole frame of the device asked, with the function and length the request
// calls for; frames of other devices, earlier replies and noise around it are passed over.
struct Reception {
    static constexpr int Capacity = 1024;

    std::array<quint8, Capacity> bytes{};
    int length = 0;     // bytes taken off the line since the request
    int scanned = 0;    // of which framed or passed over
    int replyAt = -1;   // the frame taken as the reply
    int replyLength = 0;
    int otherAt = -1;   // a whole frame of the device asked of another length or echo: the reply only
    int otherLength = 0; // when no other comes
    int foreignAt = -1; // the last whole frame of another address
    int foreignLength = 0;
    int looseAt = -1;   // the first byte that belonged to no whole frame
    qint64 noiseBytes = 0; // bytes of no frame before the reply
    qint64 lateBytes = 0;  // bytes of the device asked beside its reply: copies, other frames, trailing bytes
    qint64 lastByteMicros = 0;
    // The request: its address, function, the length of its good reply, and its bytes 2 to 5 that
    // an echo or an acknowledgement repeats.
    quint8 address = 0;
    quint8 function = 0;
    int expected = 0;
    std::array<quint8, 4> echo{};
    bool pending = false; // an addressed request went out and no reply frame has come for it
};

// The state one exchange leaves for its caller; exactly one exchange runs at a time.
struct TransactionState {
    enum ErrorBit : quint8 { CrcError = 1, NoReply = 2, ByteCount = 4 };

    std::array<quint8, 256> frame{};
    quint8 bytesReceived = 0;
    qint32 lastRegister = 0;
    int requestLength = 0; // bytes of the request built in the frame
    int expectedReply = 0; // bytes its complete reply has
    quint8 crcError = 0;
    quint8 errorBits = 0;
    quint8 askedAddress = 0;       // the address of the last request that went out
    qint64 sentAtMicros = 0;       // and when
    QString lastLogLine;
    Reception rx;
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
    Panel panel; // the main window's boxes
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
