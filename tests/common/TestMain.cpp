// Runs every GoogleTest suite of one test executable inside a GUI application
// object, so that code asking for screens, fonts or images works headless.
// Started with VORM_TEST_CHILD set, it runs that child mode instead.

#include "ChildProcess.h"
#include "LongTestWatch.h"
#include "PrivateHome.h"
#include "ProcessEnd.h"

#include <QApplication>
#include <QThreadPool>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string_view>

int main(int argc, char **argv)
{
    // Tests never need a real display; a fixed DPI keeps font metrics stable.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    if (std::getenv("VORM_TEST_CHILD")) {
        QApplication app(argc, argv);
        return RunChildModeFromEnvironment();
    }
    // The run keeps to a home of its own, removed when every test has run
    // and the application has gone. A child mode and a death test's child
    // (this program again, which ends by _Exit) share their parent's.
    constexpr std::string_view deathTestFlag = "--gtest_internal_run_death_test";
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild |=
            std::string_view(argv[i]).substr(0, deathTestFlag.size()) == deathTestFlag;
    std::optional<TPrivateHome> home;
    if (!deathTestChild)
        home.emplace();
    testing::InitGoogleTest(&argc, argv);
    auto app = std::make_unique<QApplication>(argc, argv);
    // A test that hangs is named while it hangs (VORM_TEST_WATCH_SECONDS
    // sets how often; 0 turns the reports off).
    const char *every = std::getenv("VORM_TEST_WATCH_SECONDS");
    const long seconds = every ? std::strtol(every, nullptr, 10) : 60;
    std::unique_ptr<TLongTestWatch> watch;
    if (seconds > 0)
        watch = std::make_unique<TLongTestWatch>(std::chrono::seconds(seconds));
    const int result = RUN_ALL_TESTS();
    watch.reset();
    // Qt's pooled threads end with their pool's wait, its other threads with
    // the application.
    QThreadPool::globalInstance()->waitForDone();
    app.reset();
    EndChildren();
    return result;
}
