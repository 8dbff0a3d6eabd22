#include "app/program.h"
#include "app/tform1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The name titles the message boxes. No display name is set: the platform would append it to every
    // window's title, which is the window's caption alone.
    QApplication::setApplicationName(QStringLiteral("SCADA-Morvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.3.9"));

    // The operators read Brazilian Portuguese: Qt's own buttons too ("Sim", "Nao", "Cancelar").
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Supervisory client for MX-427x devices on an RS-485 line."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption port(QStringLiteral("port"),
                            QStringLiteral("Also offer the serial device at <path> (repeatable), e.g. a "
                                           "pseudo-terminal of mx427x-sim."),
                            QStringLiteral("path"));
    parser.addOption(port);
    parser.process(application);

    app::Program program(app::serialPortNames(parser.values(port)), QCoreApplication::applicationDirPath());
    program.mainWindow().show();
    return QApplication::exec();
}
