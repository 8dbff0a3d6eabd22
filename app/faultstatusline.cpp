/*
 * A bold red label for the main window that lists the machines whose fault records put them in
 * fault, and hides itself when there are none. A TableWatch reads the fault table again after
 * commands change it while the window is shown.
 */
#include "app/faultstatusline.h"

#include "analysis/faults.h"
#include "analysis/faultstatus.h"
#include "app/tablewatch.h"

namespace app {

FaultStatusLine::FaultStatusLine(devlink::Context &ctx, analysis::Faults &faults, QWidget *window)
    : QLabel(window), m_ctx(ctx), m_faults(faults)
{
    setObjectName(QStringLiteral("lbMaquinasEmFalha"));
    setStyleSheet(QStringLiteral("QLabel { color: rgb(176, 0, 0); font-weight: bold; }"));
    setWordWrap(true);
    hide();
    // The watch is a child of `window`, so the window owns it. Its database callback gives an
    // empty QSqlDatabase while the fault store is closed. Reload always returns true, so every
    // change it sees is marked as read.
    new TableWatch(
        ctx.guard, window, [this] { return m_faults.open() ? m_faults.table().db() : QSqlDatabase(); },
        [this] {
            refresh();
            return true;
        });
}

void FaultStatusLine::refresh()
{
    // A closed store, or no answer from machinesInFault, leaves the text empty, and the empty text
    // hides the label below.
    const auto faults = m_faults.open() ? analysis::machinesInFault(m_faults.table().db(), m_ctx.machines) : std::nullopt;
    const QString text = faults ? analysis::faultStatusText(*faults) : QString();
    setText(text);
    setVisible(!text.isEmpty());
}

} // namespace app
