#pragma once

// Several QtTest classes share one executable per directory; the first argument names the one to run
// (its file's name, tst_frames for tst_frames.cpp), the rest go to QTest::qExec as usual.
namespace testmain {

enum class AppKind { Core, Gui };
using Runner = int (*)(int argc, char **argv);

bool add(const char *file, AppKind kind, Runner run);

} // namespace testmain

#define MORVANE_TEST_REGISTER(TestObject, kind)                                                        \
    static int morvaneRun##TestObject(int argc, char **argv)                                          \
    {                                                                                                 \
        TestObject tc;                                                                                \
        QTest::setMainSourcePath(__FILE__);                                                           \
        return QTest::qExec(&tc, argc, argv);                                                         \
    }                                                                                                 \
    [[maybe_unused]] static const bool morvaneRegistered##TestObject =                                \
        testmain::add(__FILE__, kind, &morvaneRun##TestObject);

// What QTEST_MAIN and QTEST_GUILESS_MAIN give: the application the test needs, then the test.
#define MORVANE_TEST_MAIN(TestObject) MORVANE_TEST_REGISTER(TestObject, testmain::AppKind::Gui)
#define MORVANE_TEST_GUILESS_MAIN(TestObject) MORVANE_TEST_REGISTER(TestObject, testmain::AppKind::Core)
