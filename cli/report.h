#pragma once

#include "cli/session.h"
#include "store/eventrows.h"

#include <QCoreApplication>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace cli {

// The program's application object: for `report` and `chart` a QGuiApplication on no screen (their PDF
// and picture are drawn with the system's fonts), otherwise a QCoreApplication.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv);

// A range whose start is after its end, told on standard error (E069): true when refused.
bool startAfterEnd(QDate from, QDate to);

// The production report of the machines at `addresses` (every machine of the machine list when empty)
// from `from` to `to` over the collected rows of `collected`: "Visao Geral" without a window. `pdf`:
// the report as the window prints it, into that file (replaced as a whole, never left half written);
// `json`: the table as one JSON object on standard output; `csv`: the table as comma-separated text in
// the table export's form on standard output; none: one line per machine. The walks' messages go to
// standard error once each, naming the machines; they make the exit status 1, the report is written
// all the same.
int report(Session &session, store::Table &collected, QDate from, QDate to, const QList<int> &addresses,
           const std::optional<QString> &pdf, bool json, bool csv = false);
// The same over the collected rows of `rows`.
int report(Session &session, store::RowSource &rows, QDate from, QDate to, const QList<int> &addresses,
           const std::optional<QString> &pdf, bool json, bool csv = false);

} // namespace cli
