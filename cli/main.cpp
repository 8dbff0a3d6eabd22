/*
 * Entry point of the command-line tool. main builds the application and hands the arguments to
 * run. run takes out the working-folder options typed before the command, finds the command in
 * Commands, registers only the options that command accepts, parses them with an Invocation, opens
 * the working folder and dispatches to one run function. Each run function checks its positional
 * arguments before it starts a Session, so a usage error never reads the settings or a database.
 * The device commands also hold a port lock until their work returns. Every path returns a cli
 * exit status, and an escaping std::exception becomes DeviceFailed.
 */
#include "cli/central.h"
#include "cli/chart.h"
#include "cli/commands.h"
#include "cli/portlock.h"
#include "cli/report.h"
#include "cli/session.h"
#include "cli/stops.h"
#include "link/localtext.h"
#include "link/selection.h"
#include "link/transaction.h"
#include "settings/workfolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>
#include <exception>
#include <functional>
#include <tuple>

namespace {

using cli::Exit;

// One command, as used by both dispatch and help. name must equal the first argument exactly;
// usage follows "usage:" in errors and heads the command's --help; summary follows usage in both
// help texts.
struct Command {
    const char *name;
    const char *usage;
    const char *summary;
};

// The order here is the order of the command list in the overview. The names are all distinct, so
// run's lookup finds at most one entry.
const Command Commands[] = {
    {"collect", "collect [--port PATH] [--speed 9600|19200] [--framing 8N2|8N1|8E1|8O1] [--stats] [--json] ADDRESS...",
     "Collect the data loggers of the devices at ADDRESS... into the database, as \"Coletar Dados\" does. PATH "
     "tcp://HOST:PORT: a serial device server. --stats: each device's link health after; --json: one object."},
    {"clock", "clock (read|set) [--port PATH] [--speed 9600|19200] [--framing 8N2|8N1|8E1|8O1] ADDRESS",
     "Read a device's clock back, or set it from this computer's clock (ADDRESS 0: every device)."},
    {"faults", "faults [--port PATH] [--speed 9600|19200] [--framing 8N2|8N1|8E1|8O1] [--stats] [--json] ADDRESS...",
     "Poll the fault state of the devices at ADDRESS... into tbFalhas, as \"Verificar Falhas\" does; one line per "
     "device with its state."},
    {"figures", "figures [--central [--line NAME]] ADDRESS FROM TO [--json]",
     "Print \"Resultado\" of one device from FROM to TO (dates as 2026-12-14 or 14/12/2026, day first, in every "
     "locale), as the ResultData tab "
     "shows it; --json: one object of the tab's box texts and its messages. --central: from the rows of line NAME "
     "(this line's Linha when none) in the central database of CentralDB."},
    {"report", "report [--central [--line NAME]] FROM TO [ADDRESS...] [--pdf FILE] [--json|--csv]",
     "The production report of the devices at ADDRESS... (every machine of the list when none) from FROM to TO "
     "(dates as for figures), as "
     "\"Visao Geral\" prints it: --pdf FILE writes it as a PDF, --json prints its table as one object, --csv as "
     "comma-separated text in the export's form; otherwise "
     "one line per machine. The walks' messages go to standard error and make the exit status 1. --central: from "
     "the rows and machine list of line NAME (this line's Linha when none) in the central database."},
    {"stops", "stops ADDRESS FROM TO [--json|--csv]",
     "Every stop of one device from FROM to TO with its start, end and duration, then their count, total, longest "
     "and short stops (below MicroParadaS= of the settings, 120 s by default), as the \"Paradas\" window lists "
     "them; --json: one object, --csv: the list in the export's form."},
    {"chart", "chart ADDRESS FROM TO --png FILE [--width PX] [--height PX]",
     "Draw the timeline chart of one device from FROM to TO exactly as the ResultData tab shows it after "
     "\"Resultado\", into the PNG file FILE (1000 x 220 pixels unless given)."},
    {"export", "export FILE.csv", "Write the collected-data table to a new FILE.csv, in the export's form."},
    {"central-init", "central-init",
     "Create the missing tables of the central database named by CentralDB in the settings (safe to repeat). "
     "Exit status 2, changing nothing, when tables it finds differ from the ones it creates."},
    {"sync", "sync [--verify]",
     "Send what is new in the local tables to the central database, tagged with the settings' Linha; what "
     "was not sent is sent by the next sync. Exit status 1 when the central database cannot be reached, "
     "refuses a row or still lacks local rows after sending, 2 when its tables are missing or differ (run "
     "central-init). --verify: send nothing, list each device and day whose local rows the central database "
     "lacks (exit status 1 when there is one)."},
};

// Writes the text as it stands, in the local 8-bit encoding, and flushes at once. Unlike printLine
// in the commands, it adds no newline, so callers end their own lines.
void print(FILE *out, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), out);
    std::fflush(out);
}

QString programName()
{
    return QStringLiteral("scada-morvane-cli");
}

// The text for --help, -h or help given in place of a command. It holds the introduction, then
// every entry of Commands as its usage line with the summary indented below, then the options
// every command takes and the meaning of each exit status.
QString overview()
{
    QString text = QStringLiteral("Usage: scada-morvane-cli [--data DIR [--create]] COMMAND [options] ARGUMENTS\n"
                                  "Runs the commands of SCADA-Morvane without a window, with the dados/ files of "
                                  "its working folder: the current directory when the program runs from a "
                                  "folder of its own beside dados/, else the plant folder /var/lib/scada-morvane "
                                  "for a member of the group scada-morvane, else ~/.local/share/scada-morvane "
                                  "($XDG_DATA_HOME), created from the shipped set.\n\nCommands:\n");
    // Each command takes two lines: the usage indented by two spaces and the summary by six.
    for (const Command &c : Commands)
        text += QStringLiteral("  %1\n      %2\n").arg(QLatin1String(c.usage), QLatin1String(c.summary));
    text += QStringLiteral(
        "\n  --data DIR      (every command, before or after it) work in the folder DIR, which must exist;\n"
        "                  without dados/ it gets the shipped set\n"
        "  --create        with --data: make the folder DIR when it does not exist\n"
        "  --help, -h      this text; COMMAND --help for one command\n"
        "  --version, -v   the program's version\n\n"
        "Exit status: 0 when everything asked was done; 1 when a device failed, kept its data or did\n"
        "not confirm its release; 2 for a usage, settings, working folder or database error, a port\n"
        "that cannot be opened, or when another collection holds the port (nothing was asked of a device).\n"
        "Coded messages go to standard error as the window shows them; a question the window would ask\n"
        "is answered by the choice that loses nothing, and the answer is written beside it.\n");
    return text;
}

// Prints two lines on standard error and always returns Refused, so callers can return the result
// directly as the exit status. With command "clock", the first line is "scada-morvane-cli clock: "
// plus the error, and the second gives clock's usage and "scada-morvane-cli clock --help". With a
// null command, both lines use the generic COMMAND form.
int usageError(const Command *command, const QString &error)
{
    print(stderr, programName() + (command ? QLatin1Char(' ') + QLatin1String(command->name) : QString()) +
                      QStringLiteral(": ") + error + QLatin1Char('\n'));
    print(stderr, QStringLiteral("usage: scada-morvane-cli ") +
                      (command ? QLatin1String(command->usage) : QStringLiteral("COMMAND [options] ARGUMENTS")) +
                      QStringLiteral("\n       scada-morvane-cli %1--help\n")
                          .arg(command ? QLatin1String(command->name) + QLatin1Char(' ') : QString()));
    return cli::Refused;
}

// An option as it was typed: a name of one letter with one dash, longer ones with two.
QString optionText(const QString &name)
{
    // "h" becomes "-h" and "port" becomes "--port", matching how QCommandLineParser reports
    // unknown names without dashes.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// lowest is shown as the start of the allowed range: 0 for clock set, 1 everywhere else.
int addressError(const Command &command, const QString &text, int lowest)
{
    return usageError(&command,
                      QStringLiteral("Endereco de servo invalido: \"%1\" (use %2 a %3). E314").arg(text).arg(lowest).arg(devlink::MaxAddress));
}

// This helper and the next three hold the usage errors several commands share. Each returns
// Refused through usageError.
int lineWithoutCentral(const Command &command)
{
    return usageError(&command, QStringLiteral("--line indica uma linha do banco central: acrescente --central. E325"));
}

int noArguments(const Command &command)
{
    return usageError(&command, QStringLiteral("Este comando nao tem argumentos. E324"));
}

int addressAndTwoDates(const Command &command)
{
    return usageError(&command, QStringLiteral("Informe o endereco de um servo e duas datas. E321"));
}

int twoForms(const Command &command)
{
    return usageError(&command, QStringLiteral("Use --json ou --csv, nao os dois. E331"));
}

// A date of the command line; the usage error names the two forms every locale reads the same.
std::optional<QDate> parseDate(const Command &command, const QString &text, int *status)
{
    // A text readCommandLineDate does not accept leaves the result empty and sets *status to
    // usageError's Refused. Callers then return *status unchanged.
    if (const auto date = devlink::readCommandLineDate(text))
        return date;
    *status = usageError(&command, QStringLiteral("Data invalida: \"%1\". Use AAAA-MM-DD (2026-12-14) ou DD/MM/AAAA, o dia "
                                                  "primeiro (14/12/2026). E316")
                                       .arg(text));
    return std::nullopt;
}

// A device address: 1 to 247, or 0 (every device) where the command allows it.
std::optional<int> parseAddress(const QString &text, int lowest)
{
    // toInt fails on "", "12a" or " 3x", and those are rejected like an out-of-range number. With
    // lowest 1, "0" is rejected; with lowest 0 it passes.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > devlink::MaxAddress)
        return std::nullopt;
    return value;
}

// Parses one command's arguments. The constructor registers help, --data and --create for every
// command. addLineOptions and addOption must come before parse, because the parser only recognises
// options registered by then. After parse, the getters read the parsed values.
class Invocation {
public:
    Invocation(const Command &command, const QStringList &arguments)
        : m_command(command), m_arguments(arguments)
    {
        // A single dash followed by a word, as in -port, reads as the long option --port rather
        // than a bundle of one-letter options.
        m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        m_parser.addHelpOption();
        m_parser.addOption(m_data);
        m_parser.addOption(m_create);
    }

    // The flag makes parse check --speed and --framing, so only collect, clock and faults validate
    // a line.
    void addLineOptions()
    {
        m_parser.addOption(m_port);
        m_parser.addOption(m_speed);
        m_parser.addOption(m_framing);
        m_lineOptions = true;
    }
    void addOption(const QCommandLineOption &option) { m_parser.addOption(option); }

    // Parses; returns an exit status when the invocation ends here (help shown or a usage error).
    std::optional<int> parse()
    {
        // parse, unlike process, neither prints nor exits. Errors therefore come out in the tool's
        // own wording, with its exit status.
        if (!m_parser.parse(m_arguments)) {
            const QStringList unknown = m_parser.unknownOptionNames();
            if (!unknown.isEmpty())
                return usageError(&m_command, QStringLiteral("Opcao desconhecida: %1. E312").arg(optionText(unknown.first())));
            // The only other error: an option that takes a value came last, without it.
            return usageError(&m_command, QStringLiteral("Falta o valor da opcao %1. E313").arg(m_arguments.last()));
        }
        // Prints the command's own usage and summary, then Qt's option list from its "Options:"
        // heading on. section(..., 1) drops Qt's generic usage line above that heading.
        if (m_parser.isSet(QStringLiteral("help"))) {
            print(stdout, QStringLiteral("Usage: scada-morvane-cli %1\n%2\n\nOptions:\n")
                              .arg(QLatin1String(m_command.usage), QLatin1String(m_command.summary)));
            print(stdout, m_parser.helpText().section(QStringLiteral("Options:\n"), 1));
            return cli::Done;
        }
        // For other commands nothing more is checked here; their positional arguments are checked
        // by their run function.
        if (m_lineOptions)
            return parseLine();
        return std::nullopt;
    }

    const QCommandLineParser &parser() const { return m_parser; }
    const cli::LineChoice &line() const { return m_line; }
    const Command &command() const { return m_command; }
    QString dataFolder() const { return m_parser.value(m_data); }
    bool create() const { return m_parser.isSet(m_create); }

private:
    // Fills m_line only with what was typed; an option that was not given leaves its field as it
    // was. It returns a usage error's status for a speed or framing outside the lists.
    std::optional<int> parseLine()
    {
        if (m_parser.isSet(m_port)) {
            // A bare name is a device under /dev (ttyUSB0, as the window's port list shows it); a path
            // relative to the working folder must not be taken for one.
            const QFileInfo path(m_parser.value(m_port));
            // A name such as ttyUSB0 with no file of that name in the current directory stays as
            // typed. An existing relative path, such as ./fifo, becomes absolute against the
            // directory the command was given in.
            m_line.port = path.exists() && path.isRelative() ? path.absoluteFilePath() : path.filePath();
        }
        if (m_parser.isSet(m_speed)) {
            const QString speed = m_parser.value(m_speed);
            // Only the two speeds the usage names are accepted. For example, 38400 is a usage
            // error.
            if (speed != QLatin1String("9600") && speed != QLatin1String("19200"))
                return usageError(&m_command, QStringLiteral("Velocidade invalida: %1 (use 9600 ou 19200). E317").arg(speed));
            m_line.baud = speed.toInt();
        }
        if (m_parser.isSet(m_framing)) {
            // The match ignores case, because the value is upper-cased first: 8n1 matches "8N1".
            // An unmatched value leaves framing empty, and the error quotes the text as it was
            // typed.
            static const std::pair<const char *, app::Framing> framings[] = {
                {"8N2", app::Framing::N2}, {"8N1", app::Framing::N1}, {"8E1", app::Framing::E1}, {"8O1", app::Framing::O1}};
            const QString framing = m_parser.value(m_framing).toUpper();
            for (const auto &[name, value] : framings)
                if (framing == QLatin1String(name))
                    m_line.framing = value;
            if (!m_line.framing)
                return usageError(&m_command, QStringLiteral("Enquadramento invalido: %1 (use 8N2, 8N1, 8E1 ou 8O1). E318")
                                                  .arg(m_parser.value(m_framing)));
        }
        return std::nullopt;
    }

    // A reference into Commands, which exists for the whole program, so it never outlives its
    // target.
    const Command &m_command;
    QStringList m_arguments;
    QCommandLineParser m_parser;
    bool m_lineOptions = false;
    // Options created with a value name (PATH, 9600|19200, 8N2|..., DIR) take a value; m_create
    // has none and is a switch.
    QCommandLineOption m_port{QStringLiteral("port"), QStringLiteral("Serial device to use instead of the stored port."),
                              QStringLiteral("PATH")};
    QCommandLineOption m_speed{QStringLiteral("speed"), QStringLiteral("Line speed instead of the stored one."),
                               QStringLiteral("9600|19200")};
    QCommandLineOption m_framing{QStringLiteral("framing"), QStringLiteral("Framing instead of the stored one."),
                                 QStringLiteral("8N2|8N1|8E1|8O1")};
    QCommandLineOption m_data{QStringLiteral("data"),
                              QStringLiteral("Working folder instead of the default one; it must exist."),
                              QStringLiteral("DIR")};
    QCommandLineOption m_create{QStringLiteral("create"), QStringLiteral("With --data: make DIR when it does not exist.")};
    // Filled by parseLine. Only collect, clock and faults hand it to Session::start; the other
    // commands start without a line choice.
    cli::LineChoice m_line;
};

// Addresses of the machine list (ascending, each once); a usage error for anything else.
std::optional<QList<int>> parseAddresses(const Invocation &invocation, const QStringList &texts, int lowest,
                                         const QStringList &machines, int *status)
{
    // Every text is checked in turn. The first bad one ends the parse with its usage error in
    // *status.
    QList<int> addresses;
    for (const QString &text : texts) {
        const auto address = parseAddress(text, lowest);
        if (!address) {
            *status = addressError(invocation.command(), text, lowest);
            return std::nullopt;
        }
        // An address at or past the size of the machine list has no entry. With twelve names, 12
        // is refused and 11 is accepted.
        if (*address >= machines.size()) {
            *status = usageError(&invocation.command(),
                                 QStringLiteral("Nenhuma maquina no endereco %1 em dados/MX4270makina.txt. E315").arg(*address));
            return std::nullopt;
        }
        // Duplicates are kept once, and the sort makes the list ascending: "3 1 3" gives [1, 3].
        if (!addresses.contains(*address))
            addresses << *address;
    }
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

// Holds the port for the command; false (with the reason on standard error) when another process has
// it, or when its lock file cannot be made.
bool lockPort(cli::PortLock &lock, const QString &port)
{
    // On success the port is held until the PortLock is destroyed.
    if (lock.tryLock())
        return true;
    // A system error means the lock file itself could not be made. That is reported as an
    // unwritable path, not as another holder.
    if (const int error = lock.systemError()) {
        print(stderr, app::unwritableMessage(lock.path(), error) + QLatin1Char('\n'));
        return false;
    }
    // A holder of 0 means no process number is known, and the message then leaves the process part
    // out.
    const qint64 pid = lock.holder();
    print(stderr, QStringLiteral("A porta %1 esta em uso por outro scada-morvane-cli%2 (arquivo de trava %3); nada foi "
                                 "feito. E326\n")
                      .arg(port, pid ? QStringLiteral(" (processo %1)").arg(pid) : QString(), lock.path()));
    return false;
}

// The commands that talk to the listed devices: the settings and the line, the addresses, the port
// held for the command, then `work`.
int runOnDevices(Invocation &invocation, cli::CliPrompts::Rule rule,
                 const std::function<int(cli::Session &, const QList<int> &)> &work)
{
    // The order matters. Arguments are checked first, then the settings start with the typed line
    // options. Addresses are checked against the machine list those settings loaded. Only then is
    // the port the session settled on locked.
    const QStringList positional = invocation.parser().positionalArguments();
    if (positional.isEmpty())
        return usageError(&invocation.command(), QStringLiteral("Informe o endereco de ao menos um servo. E319"));
    cli::Session session(rule);
    if (!session.start(invocation.line()))
        return cli::Refused;
    int status = cli::Done;
    const auto addresses = parseAddresses(invocation, positional, 1, session.ctx.machines, &status);
    if (!addresses)
        return status;
    // lock lives until work returns, so the port stays held for the whole exchange with the
    // devices.
    cli::PortLock lock(session.ctx.portName);
    if (!lockPort(lock, session.ctx.portName))
        return cli::Refused;
    return work(session, *addresses);
}

// Each flag is read only after the command registered it; collect and faults both do.
cli::Report deviceReport(const Invocation &invocation)
{
    return {invocation.parser().isSet(QStringLiteral("stats")), invocation.parser().isSet(QStringLiteral("json"))};
}

// Confirm answers Yes to that question, so new rows are added to a table that already has some.
// Every other command declines.
int runCollect(Invocation &invocation)
{
    // The only question: append to a table with rows.
    const cli::Report report = deviceReport(invocation);
    return runOnDevices(invocation, cli::CliPrompts::Rule::Confirm, [&report](cli::Session &session, const QList<int> &a) {
        // Without a prepared collection nothing is asked of a device, and the exit status is
        // Refused.
        return session.prepareCollection() ? cli::collect(session, a, report) : int(cli::Refused);
    });
}

// Needs exactly read or set and one address, checked before any settings are read.
int runClock(Invocation &invocation)
{
    const QStringList positional = invocation.parser().positionalArguments();
    if (positional.size() != 2 || (positional[0] != QLatin1String("read") && positional[0] != QLatin1String("set")))
        return usageError(&invocation.command(), QStringLiteral("Informe read ou set e o endereco de um servo. E320"));
    const bool set = positional[0] == QLatin1String("set");
    cli::Session session(cli::CliPrompts::Rule::Decline);
    if (!session.start(invocation.line()))
        return cli::Refused;
    int status = cli::Done;
    // With set, 0 passes parseAddress, and it passes the list check while the machine list is not
    // empty. With read, 0 is refused.
    const auto addresses = parseAddresses(invocation, {positional[1]}, set ? 0 : 1, session.ctx.machines, &status);
    if (!addresses)
        return status;
    cli::PortLock lock(session.ctx.portName);
    if (!lockPort(lock, session.ctx.portName))
        return cli::Refused;
    // The port is locked as for the other device commands, and it stays held while clock runs.
    return cli::clock(session, addresses->first(), set);
}

int runFaults(Invocation &invocation)
{
    const cli::Report report = deviceReport(invocation);
    // Decline keeps every question's answer from changing anything while the fault states are
    // polled.
    return runOnDevices(invocation, cli::CliPrompts::Rule::Decline, [&report](cli::Session &session, const QList<int> &a) {
        return cli::faults(session, a, report);
    });
}

// Each date is turned into the system's short form, which the tab reads back. An empty FROM or TO
// is left empty so the tab's own message reports it.
int runFigures(Invocation &invocation, const QCommandLineOption &json, const QCommandLineOption &central,
               const QCommandLineOption &line)
{
    const QStringList positional = invocation.parser().positionalArguments();
    if (positional.size() != 3)
        return addressAndTwoDates(invocation.command());
    const QCommandLineParser &parser = invocation.parser();
    // --line has meaning only together with --central, and is refused without it before any
    // settings are read.
    if (parser.isSet(line) && !parser.isSet(central))
        return lineWithoutCentral(invocation.command());
    // The tab's date boxes get each date in the system's own form, which reads back as that date; an
    // empty one stays empty and the tab says so, as it does.
    QString dates[2];
    int status = cli::Done;
    for (int i = 0; i < 2; ++i) {
        const QString &text = positional[i + 1];
        if (text.isEmpty())
            continue;
        const auto date = parseDate(invocation.command(), text, &status);
        if (!date)
            return status;
        // 2026-12-14 and 14/12/2026 both become the short form of that day in the system's locale,
        // whatever that form is.
        dates[i] = devlink::shortDate(*date);
    }
    cli::Session session(cli::CliPrompts::Rule::Decline);
    // The local machine list is not consulted here. The address is checked only against the range,
    // because the rows come from the central database.
    if (parser.isSet(central)) {
        const auto address = parseAddress(positional[0], 1);
        if (!address)
            return addressError(invocation.command(), positional[0], 1);
        if (!session.start(std::nullopt))
            return cli::Refused;
        return cli::centralFigures(session, parser.value(line), *address, dates[0], dates[1], parser.isSet(json));
    }
    // The local path prepares the collected table before the address is checked against the
    // machine list.
    if (!session.start(std::nullopt) || !session.prepareCollection())
        return cli::Refused;
    const auto addresses = parseAddresses(invocation, {positional[0]}, 1, session.ctx.machines, &status);
    if (!addresses)
        return status;
    // The dates go on as the short-form texts built above, not as QDate values.
    return cli::figures(session, session.collected, addresses->first(), dates[0], dates[1], parser.isSet(json));
}

// FROM and TO are parsed before any option check, so a bad date is reported first.
int runReport(Invocation &invocation, const QCommandLineOption &json, const QCommandLineOption &csv,
              const QCommandLineOption &pdf, const QCommandLineOption &central, const QCommandLineOption &line,
              const QString &launchDir)
{
    const QStringList positional = invocation.parser().positionalArguments();
    if (positional.size() < 2)
        return usageError(&invocation.command(), QStringLiteral("Informe duas datas e, se quiser, enderecos de servos. E322"));
    std::optional<QDate> dates[2];
    int status = cli::Done;
    for (int i = 0; i < 2; ++i)
        if (!(dates[i] = parseDate(invocation.command(), positional[i], &status)))
            return status;
    const QCommandLineParser &parser = invocation.parser();
    if (parser.isSet(line) && !parser.isSet(central))
        return lineWithoutCentral(invocation.command());
    if (parser.isSet(json) && parser.isSet(csv))
        return twoForms(invocation.command());
    std::optional<QString> file;
    // The PDF path is resolved against the directory the command was given in.
    if (parser.isSet(pdf)) // where the command was given, whatever the working folder
        file = QDir(launchDir).absoluteFilePath(parser.value(pdf));
    cli::Session session(cli::CliPrompts::Rule::Decline);
    if (parser.isSet(central)) {
        // Central addresses are parsed like parseAddresses would (range, once each, ascending) but
        // without the local machine list. An empty list is passed as it is.
        QList<int> addresses;
        for (const QString &text : positional.mid(2)) {
            const auto address = parseAddress(text, 1);
            if (!address)
                return addressError(invocation.command(), text, 1);
            if (!addresses.contains(*address))
                addresses << *address;
        }
        std::sort(addresses.begin(), addresses.end());
        if (!session.start(std::nullopt))
            return cli::Refused;
        return cli::centralReport(session, parser.value(line), *dates[0], *dates[1], addresses, file, parser.isSet(json),
                                  parser.isSet(csv));
    }
    if (!session.start(std::nullopt) || !session.prepareCollection())
        return cli::Refused;
    // positional.mid(2) may be empty; the resulting empty list is handed to report unchanged.
    const auto addresses = parseAddresses(invocation, positional.mid(2), 1, session.ctx.machines, &status);
    if (!addresses)
        return status;
    return cli::report(session, session.collected, *dates[0], *dates[1], *addresses, file, parser.isSet(json),
                       parser.isSet(csv));
}

// A command on one machine's range, ADDRESS FROM TO: the dates (the start not after the end), the
// settings and the collected table, the address of a machine of the list; then `work`.
int onMachineRange(const Invocation &invocation,
                   const std::function<int(cli::Session &, int address, QDate from, QDate to)> &work)
{
    // Serves both stops and chart. The arguments are checked before any settings are read.
    const QStringList positional = invocation.parser().positionalArguments();
    if (positional.size() != 3)
        return addressAndTwoDates(invocation.command());
    std::optional<QDate> dates[2];
    int status = cli::Done;
    for (int i = 0; i < 2; ++i)
        if (!(dates[i] = parseDate(invocation.command(), positional[i + 1], &status)))
            return status;
    // A start after the end ends the command with Refused before the settings are read.
    if (cli::startAfterEnd(*dates[0], *dates[1]))
        return cli::Refused;
    cli::Session session(cli::CliPrompts::Rule::Decline);
    if (!session.start(std::nullopt) || !session.prepareCollection())
        return cli::Refused;
    const auto addresses = parseAddresses(invocation, {positional[0]}, 1, session.ctx.machines, &status);
    if (!addresses)
        return status;
    // work runs before this function returns, so a lambda may capture the caller's locals by
    // reference.
    return work(session, addresses->first(), *dates[0], *dates[1]);
}

int runStops(Invocation &invocation, const QCommandLineOption &json, const QCommandLineOption &csv)
{
    const QCommandLineParser &parser = invocation.parser();
    if (parser.isSet(json) && parser.isSet(csv))
        return twoForms(invocation.command());
    // Only one form can be set, which the check above guarantees; with neither flag the output is
    // plain lines.
    const cli::StopsForm form = parser.isSet(json)  ? cli::StopsForm::Json
                                : parser.isSet(csv) ? cli::StopsForm::Csv
                                                    : cli::StopsForm::Lines;
    return onMachineRange(invocation, [form](cli::Session &session, int address, QDate from, QDate to) {
        return cli::stops(session, session.collected, address, from, to, form);
    });
}

int runChart(Invocation &invocation, const QCommandLineOption &png, const QCommandLineOption &width,
             const QCommandLineOption &height, const QString &launchDir)
{
    const QCommandLineParser &parser = invocation.parser();
    if (!parser.isSet(png))
        return usageError(&invocation.command(), QStringLiteral("Informe o arquivo da imagem: --png ARQUIVO. E329"));
    // Wide enough for the legend's words, not more than a picture a mail or a wiki page takes.
    QSize size(1000, 220);
    // Each tuple pairs an option with its smallest allowed value and a pointer into size, so an
    // accepted value lands directly in the QSize. For example, --width 150 is refused because it
    // is below 200, and the height stays 220 when --height is not given.
    for (auto [option, lowest, pixels] : {std::tuple(&width, 200, &size.rwidth()), std::tuple(&height, 100, &size.rheight())}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        *pixels = parser.value(*option).toInt(&ok);
        // A refused value has already been written into size, but the command ends here, so size
        // is never used.
        if (!ok || *pixels < lowest || *pixels > 8000)
            return usageError(&invocation.command(), QStringLiteral("--%1 deve ter de %2 a 8000 pixels, nao %3. E330")
                                                         .arg(option->names().first())
                                                         .arg(lowest)
                                                         .arg(parser.value(*option)));
    }
    // Where the command was given, whatever the working folder.
    const QString file = QDir(launchDir).absoluteFilePath(parser.value(png));
    return onMachineRange(invocation, [&](cli::Session &session, int address, QDate from, QDate to) {
        return cli::chart(session, session.collected, address, from, to, file, size);
    });
}

int runExport(Invocation &invocation)
{
    const QStringList positional = invocation.parser().positionalArguments();
    // Exactly one argument is accepted: the target file's name, passed on as typed.
    if (positional.size() != 1)
        return usageError(&invocation.command(), QStringLiteral("Informe o nome de um arquivo. E323"));
    cli::Session session(cli::CliPrompts::Rule::Decline);
    if (!session.start(std::nullopt) || !session.prepareCollection())
        return cli::Refused;
    return cli::exportTable(session, positional[0]);
}

int runCentralInit(Invocation &invocation)
{
    // central-init starts no Session and reads its connection itself.
    if (!invocation.parser().positionalArguments().isEmpty())
        return noArguments(invocation.command());
    return cli::centralInit();
}

int runSync(Invocation &invocation, const QCommandLineOption &verify)
{
    if (!invocation.parser().positionalArguments().isEmpty())
        return noArguments(invocation.command());
    cli::Session session(cli::CliPrompts::Rule::Decline);
    if (!session.start(std::nullopt))
        return cli::Refused;
    // --verify chooses the comparison, which sends nothing; without it new rows are sent.
    return invocation.parser().isSet(verify) ? cli::verifySync(session) : cli::sync(session);
}

// The working folder's options may come before the command too: they are handed on to it.
bool isFolderOption(const QString &argument)
{
    // --data=DIR is a single argument. --data DIR is two, and run takes the value along with it.
    return argument == QLatin1String("--data") || argument.startsWith(QLatin1String("--data=")) ||
           argument == QLatin1String("--create");
}

int run(QStringList arguments)
{
    QStringList leading;
    // Folder options typed between the program name and the command are moved aside. "cli --data
    // /x collect 5" leaves leading as ["--data", "/x"] and arguments as ["cli", "collect", "5"].
    while (arguments.size() > 1 && isFolderOption(arguments[1])) {
        // --data as the very last argument is taken alone. The "no command" error then names it.
        const int taken = arguments[1] == QLatin1String("--data") && arguments.size() > 2 ? 2 : 1;
        for (int i = 0; i < taken; ++i)
            leading << arguments.takeAt(1);
    }
    if (arguments.size() < 2)
        return usageError(nullptr, leading.isEmpty() ? QStringLiteral("Nenhum comando informado. E310")
                                                     : QStringLiteral("Nenhum comando informado (apos %1). E310").arg(leading.join(' ')));
    const QString first = arguments[1];
    // The directory the command was typed in, captured before any working folder is opened. --pdf
    // and --png are resolved against it.
    const QString launchDir = QDir::currentPath();
    // Help and version are answered before the command lookup, so "help" works as a command word
    // even though it is not in Commands.
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        print(stdout, overview());
        return cli::Done;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        print(stdout, programName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return cli::Done;
    }
    const Command *command = nullptr;
    for (const Command &c : Commands)
        if (first == QLatin1String(c.name))
            command = &c;
    if (!command)
        return usageError(nullptr, QStringLiteral("Comando desconhecido: %1. E311").arg(first));

    // The parser skips its first argument as the program name. The leading folder options follow
    // it, then everything after the command word. For "cli --data /x collect 5" that gives ["cli",
    // "--data", "/x", "5"].
    Invocation invocation(*command, QStringList{arguments[0]} + leading + arguments.mid(2));
    const QString name = QLatin1String(command->name);
    // Only the device commands accept --port, --speed and --framing.
    if (name == QLatin1String("collect") || name == QLatin1String("clock") || name == QLatin1String("faults"))
        invocation.addLineOptions();
    // Each option object is made for every command but registered only for the commands that take
    // it. An unregistered one, such as stops --pdf x, is reported by parse as an unknown option.
    // The objects stay alive while the run functions call isSet on them.
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("One JSON object instead of lines."));
    const QCommandLineOption stats(QStringLiteral("stats"), QStringLiteral("Each device's link health after the lines."));
    const bool onDevices = name == QLatin1String("collect") || name == QLatin1String("faults");
    if (name == QLatin1String("figures") || name == QLatin1String("report") || name == QLatin1String("stops") ||
        onDevices)
        invocation.addOption(json);
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Comma-separated text in the export's form."));
    if (name == QLatin1String("report") || name == QLatin1String("stops"))
        invocation.addOption(csv);
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("Write the report as a PDF into FILE."),
                                 QStringLiteral("FILE"));
    if (name == QLatin1String("report"))
        invocation.addOption(pdf);
    if (onDevices)
        invocation.addOption(stats);
    const QCommandLineOption central(QStringLiteral("central"),
                                     QStringLiteral("Read the rows of the central database instead of the local file."));
    const QCommandLineOption line(QStringLiteral("line"), QStringLiteral("The line whose rows are read (with --central)."),
                                  QStringLiteral("NAME"));
    if (name == QLatin1String("figures") || name == QLatin1String("report")) {
        invocation.addOption(central);
        invocation.addOption(line);
    }
    const QCommandLineOption verify(QStringLiteral("verify"),
                                    QStringLiteral("Compare the local rows with the central ones, sending nothing."));
    if (name == QLatin1String("sync"))
        invocation.addOption(verify);
    const QCommandLineOption png(QStringLiteral("png"), QStringLiteral("Write the chart as a PNG into FILE."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("The picture's width."), QStringLiteral("PX"));
    const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("The picture's height."), QStringLiteral("PX"));
    if (name == QLatin1String("chart")) {
        invocation.addOption(png);
        invocation.addOption(width);
        invocation.addOption(height);
    }
    // A value here means help was shown or a usage error was printed, and it is the exit status.
    if (const auto ended = invocation.parse())
        return *ended;
    QString error;
    // --create only means something together with --data, and is refused before any folder is
    // touched.
    if (invocation.create() && invocation.dataFolder().isEmpty())
        return usageError(command, QStringLiteral("--create cria a pasta de --data: informe --data DIR. E327"));
    // openWorkFolder receives the program's own directory, the --data value (empty when not given)
    // and the --create switch. On failure its reason is in error.
    const auto folder = app::openWorkFolder(QCoreApplication::applicationDirPath(), invocation.dataFolder(),
                                            invocation.create(), &error);
    if (!folder) {
        print(stderr, error + QLatin1Char('\n'));
        return cli::Refused;
    }
    // Set before any Session is made, so every session reads the files of this folder.
    cli::Session::useWorkFolder(*folder);
    if (name == QLatin1String("collect"))
        return runCollect(invocation);
    if (name == QLatin1String("clock"))
        return runClock(invocation);
    if (name == QLatin1String("faults"))
        return runFaults(invocation);
    if (name == QLatin1String("figures"))
        return runFigures(invocation, json, central, line);
    if (name == QLatin1String("report"))
        return runReport(invocation, json, csv, pdf, central, line, launchDir);
    if (name == QLatin1String("stops"))
        return runStops(invocation, json, csv);
    if (name == QLatin1String("chart"))
        return runChart(invocation, png, width, height, launchDir);
    if (name == QLatin1String("central-init"))
        return runCentralInit(invocation);
    if (name == QLatin1String("sync"))
        return runSync(invocation, verify);
    // Export is the only name left: the command was found in Commands, and every other name
    // returned above.
    return runExport(invocation);
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object is held for the whole run. chart checks whether it is a
    // QGuiApplication.
    const auto application = cli::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scada-morvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION));
    // collect prints its device lines before it rethrows, so those lines come before the message
    // below.
    try {
        return run(QCoreApplication::arguments());
    } catch (const std::exception &error) {
        // A step the window leaves to its generic error box (the converter pulled out mid-exchange).
        print(stderr, programName() + QStringLiteral(": ") + QString::fromLocal8Bit(error.what()) + QLatin1Char('\n'));
        // An exception that escapes counts as a device failure, not a usage or settings error.
        return cli::DeviceFailed;
    }
}
