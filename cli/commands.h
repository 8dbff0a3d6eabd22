#pragma once

#include "cli/session.h"
#include "store/eventrows.h"

#include <QList>
#include <QString>

namespace cli {

// How a device command reports: `stats` adds each device's link health after its lines; `json`
// prints one object instead of lines.
struct Report {
    bool stats = false;
    bool json = false;
};

// "Coletar Dados" for the given devices (ascending, every one an entry of the machine list): one line
// per device on standard output, the progress on a terminal.
int collect(Session &session, const QList<int> &addresses, const Report &report = {});

// The clock of one device: read it back (its time on standard output) or set it from this PC's clock
// (address 0: every device).
int clock(Session &session, int address, bool set);

// "Verificar Falhas" for the given devices (ascending, every one an entry of the machine list): one
// tbFalhas row each, as the window records them, and one line per device on standard output; the
// alarm of a fault is its text on standard error.
int faults(Session &session, const QList<int> &addresses, const Report &report = {});

// "Resultado" of one device over a date range (texts in the system short date form or ISO) from the
// collected rows of `collected` (or of `rows`), as the "ResultData" tab computes and shows it; with
// `json`, one object of the tab's figure texts and messages.
int figures(Session &session, store::Table &collected, int address, const QString &from, const QString &to, bool json);
int figures(Session &session, store::RowSource &rows, int address, const QString &from, const QString &to, bool json);

// The collected-data table as comma-separated text in `target`.
int exportTable(Session &session, const QString &target);

} // namespace cli
