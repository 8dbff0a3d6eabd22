#include "app/program.h"
#include "settings/configfile.h"
#include "app/tform1.h"
#include "settings/workfolder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <future>

int main(int argc, char *argv[])
{
    // The system's serial ports take a walk over every terminal device: it runs while the toolkit starts.
    std::future<QStringList> systemPorts = std::async(std::launch::async, &app::systemPortNames);
    QApplication application(argc, argv);
    // The name titles the message boxes. No display name is set: the platform would append it to every
    // window's title, which is the window's caption alone.
    QApplication::setApplicationName(QStringLiteral("SCADA-Morvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.3.9"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Supervisory client for MX-427x devices on an RS-485 line."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption port(QStringLiteral("port"),
                            QStringLiteral("Also offer the serial device at <path> (repeatable), e.g. a "
                                           "pseudo-terminal of mx427x-sim."),
                            QStringLiteral("path"));
    parser.addOption(port);
    QCommandLineOption data(QStringLiteral("data"),
                            QStringLiteral("Work in the folder <dir>, which must exist, instead of the program's "
                                           "folder, the plant folder or the user's data folder; a folder without "
                                           "dados/ gets the shipped set."),
                            QStringLiteral("dir"));
    parser.addOption(data);
    QCommandLineOption create(QStringLiteral("create"), QStringLiteral("With --data: make <dir> when it does not exist."));
    parser.addOption(create);
    // The help is read before the translations below: its texts stay in one language.
    const QStringList arguments = QApplication::arguments();
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString wrong = !parser.unknownOptionNames().isEmpty() ? QStringLiteral("--") + parser.unknownOptionNames().first()
                              : !parser.positionalArguments().isEmpty() ? parser.positionalArguments().first()
                                                                        : arguments.last();
        std::fprintf(stderr, "scada-morvane: opcao desconhecida, sem valor ou argumento a mais: %s "
                             "(scada-morvane --help). E328\n",
                     wrong.toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    // The operators read Brazilian Portuguese: Qt's own buttons too ("Sim", "Nao", "Cancelar").
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QString error;
    const auto folder = app::openWorkFolder(QCoreApplication::applicationDirPath(), parser.value(data),
                                            parser.isSet(create), &error);
    if (!folder) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QApplication::applicationName(), error);
        return 2;
    }

    // The serial device servers the operator added join the ports named here.
    app::Program program(app::serialPortNames(parser.values(port) + app::networkPorts(), systemPorts.get()),
                         folder->databaseFolder);
    program.mainWindow().show();
    return QApplication::exec();
}
