#pragma once

#include "settings/startup.h"
#include "link/context.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace analysis {
class Faults;
class Maintenance;
} // namespace analysis
namespace store {
class Collector;
class Table;
} // namespace store

namespace app {

class LogViewer;

// Creates a widget and gives it the object name the operations and tests find it by.
template <typename W, typename... Args>
W *named(const QString &objectName, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)...);
    w->setObjectName(objectName);
    return w;
}

// Runs one command of the operator: one at a time, and a failure of the port in the middle of an
// exchange ends the command with its error text instead of ending the program.
void runCommand(devlink::Context &ctx, const std::function<void()> &operation);

// What the pages of the main window share: the program-wide records and the machine list.
struct FormParts {
    devlink::Context &ctx;
    Settings &settings;
    store::Table &geral;
    store::Table &collected;
    store::Collector &collector;
    analysis::Maintenance &maintenance;
    analysis::Faults &faults;
    QListWidget *machineList;
    LogViewer *logViewer;
    // The main window's selection routine: the selection rebuilt from the machine list.
    std::function<void()> selectionRoutine;

    // Positions of the selected entries of the machine list, ascending.
    QList<int> selectedPositions() const;
};

// One page of the main window's tab control: its controls and their thin handlers.
class TabPage : public QWidget {
    Q_OBJECT
public:
    TabPage(FormParts &parts, const QString &objectName);

protected:
    void command(const std::function<void()> &operation) { runCommand(m_ctx, operation); }
    QPushButton *commandButton(const QString &objectName, const QString &caption, const QString &toolTip,
                               const std::function<void()> &operation);
    // An option box stored under `key` the moment it is pressed, mirrored into `option`.
    QCheckBox *optionBox(const QString &objectName, const QString &caption, const QString &key, bool *option);

    FormParts &m_parts;
    devlink::Context &m_ctx;
};

} // namespace app
