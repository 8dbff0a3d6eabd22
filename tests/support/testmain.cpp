/*
 * Gathers test classes into a registry keyed by file name while statics are initialized, then main
 * picks the one named by the first argument, builds the Qt application kind it asked for and runs
 * it with the remaining arguments.
 */
#include "support/testmain.h"

#include <QtGlobal>
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#endif
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

struct Entry {
    testmain::AppKind kind;
    testmain::Runner run;
};

std::map<std::string, Entry> &registry()
{
    // A function-local static is built on first use, so add works when called from other files'
    // static initializers, whatever their order.
    static std::map<std::string, Entry> tests;
    return tests;
}

// For example, "tests/link/tst_frames.cpp" gives "tst_frames"; only the last dot is cut, so
// "a.b.cpp" gives "a.b".
std::string baseName(const char *file)
{
    std::string name(file);
    if (auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::unique_ptr<QCoreApplication> makeApplication(testmain::AppKind kind, int &argc, char **argv)
{
    // Without the widgets or GUI library, a Gui request falls through to a plain QCoreApplication.
    if (kind == testmain::AppKind::Gui) {
#if defined(QT_WIDGETS_LIB)
        auto app = std::make_unique<QApplication>(argc, argv);
        app->setAttribute(Qt::AA_Use96Dpi, true);
        return app;
#elif defined(QT_GUI_LIB)
        auto app = std::make_unique<QGuiApplication>(argc, argv);
        app->setAttribute(Qt::AA_Use96Dpi, true);
        return app;
#endif
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

bool testmain::add(const char *file, AppKind kind, Runner run)
{
    // emplace keeps the first entry for a name, so a second file with the same base name is
    // ignored.
    registry().emplace(baseName(file), Entry{kind, run});
    return true;
}

int main(int argc, char **argv)
{
    const auto &tests = registry();
    auto found = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (found == tests.end()) {
        std::fprintf(stderr, "usage: %s TEST [QtTest options]; the tests here:\n", argv[0]);
        for (const auto &[name, entry] : tests)
            std::fprintf(stderr, "  %s\n", name.c_str());
        // Exit code 2 means no test was named or the name was unknown.
        return 2;
    }
    // The test sees its own name as the program's, followed by its own options.
    argv[1] = argv[0];
    // For example, "prog tst_frames -v2" becomes argc 2 and argv {"prog", "-v2"}.
    int testArgc = argc - 1;
    char **testArgv = argv + 1;
    // The application takes argc by reference and must exist while the test runs, so it lives
    // until main returns.
    auto app = makeApplication(found->second.kind, testArgc, testArgv);
    return found->second.run(testArgc, testArgv);
}
