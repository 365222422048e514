#include "Tavlen/media/read/MainThread.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

using namespace tavlen;

namespace {

// In a process of its own: ends the application object (this process's, or one made here),
// then posts from a worker; exits with the number of posted steps that ran.
[[noreturn]] void postAfterTheApplicationEnded() {
    int argc = 1;
    char name[] = "orvik";
    char* argv[] = {name, nullptr};
    QCoreApplication* app = QCoreApplication::instance();
    delete (app ? app : new QCoreApplication(argc, argv));
    std::atomic<int> ran{0};
    std::thread worker([&] {
        QObject context;
        MainThread::post([&] { ++ran; });
        MainThread::post(&context, [&] { ++ran; });
    });
    worker.join();
    std::exit(ran.load());
}

}  // namespace

// A worker that hands its result to the main thread while the process exits, after the
// application object has gone, must not run that main-thread step itself: it would read the
// settings, projects and Qt globals being torn down.
TEST(MainThreadDeathTest, AStepPostedAfterTheApplicationEndedIsDropped) {
    // A process of its own, whose application object can end.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(postAfterTheApplicationEnded(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
