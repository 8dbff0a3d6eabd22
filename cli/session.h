#pragma once

#include "analysis/maintenance.h"
#include "settings/startup.h"
#include "settings/workfolder.h"
#include "cli/cliprompts.h"
#include "link/clock.h"
#include "link/context.h"
#include "link/infolines.h"
#include "link/pacer.h"
#include "link/portline.h"
#include "store/collector.h"
#include "store/database.h"

#include <optional>

namespace cli {

// Exit statuses: everything asked was done; a device failed or kept its data; a usage, settings or
// database error (nothing was asked of a device).
enum Exit { Done = 0, DeviceFailed = 1, Refused = 2 };

// The line a command talks through: the stored port, speed and framing unless the command line names
// them.
struct LineChoice {
    std::optional<QString> port;
    std::optional<int> baud;
    std::optional<app::Framing> framing;
};

// What the window's start-up builds, without the window: the real seams, the program-wide records,
// the settings and the tables, all found under the current directory as the window finds them.
class Session {
public:
    explicit Session(CliPrompts::Rule rule);

    // The process's working folder, opened once before any session starts: the default database
    // path is built from it.
    static void useWorkFolder(const app::WorkFolder &folder);

    // Machine list, settings and the device table, and the port when `line` is given. False, with
    // the coded message on standard error, when any of them failed.
    bool start(const std::optional<LineChoice> &line);
    // The collected-data table at the settings' path and the maintenance tables the collection's
    // hour-meter stamp advances. False, with the coded message shown, when a table cannot be opened.
    bool prepareCollection();

    devlink::PortLine line;
    devlink::EventLoopPacer pacer;
    CliPrompts prompts;
    devlink::InfoLines info;
    devlink::SystemClock clock;
    devlink::Context ctx{line, pacer, prompts, info, clock};
    app::Settings settings;
    store::Table geral{QStringLiteral("Geral")};
    store::Table collected{QStringLiteral("tbHorimetro")};
    store::Collector collector{ctx, collected};
    analysis::Maintenance maintenance;
};

} // namespace cli
