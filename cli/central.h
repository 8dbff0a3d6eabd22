#pragma once

#include "cli/session.h"

#include <QDate>
#include <optional>

namespace cli {

// Creates the central database's tables and indexes that are missing, with the connection of the
// settings file's CentralDB.
int centralInit();

// Sends what is new in the local tables to the central database, tagged with the settings' Linha (the
// host name when none). One line per table on standard output; a failure is one message on standard
// error and one log line, and leaves every unsent row for the next sync.
int sync(Session &session);

// Compares the local collected rows and fault records with what the central database holds of them,
// sending nothing: one line per device and day it lacks rows of, and exit status 1 when there is one.
int verifySync(Session &session);

// "Resultado" of the device at `address` of line `line` (the settings' Linha when empty) from FROM to
// TO, computed as `figures` computes it over the rows the central database holds of that device.
int centralFigures(Session &session, const QString &line, int address, const QString &from, const QString &to, bool json);

// The production report of line `line` (the settings' Linha when empty), computed as `report` computes
// it over the rows the central database holds of those devices (every machine of the line when none).
int centralReport(Session &session, const QString &line, QDate from, QDate to, const QList<int> &addresses,
                  const std::optional<QString> &pdf, bool json, bool csv);

} // namespace cli
