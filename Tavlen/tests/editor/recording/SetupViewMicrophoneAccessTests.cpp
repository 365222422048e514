// The microphone access of the recording setup, judged by a real sound server of the test's own:
// a source it hands out is granted, one it does not have and a server that is gone are refused;
// the question runs off the main thread and its answer comes back on it.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/recording/MicrophoneAccessCheck.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "platform/capture/tests/PrivatePulseDaemon.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace tavlen {
namespace {

using orviktest::PrivatePulseDaemon;

// Runs the event loop until `done` holds or a generous limit has passed.
template <typename Done>
bool setupSpinUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) tavlen::testing::turnEvents(20);
    return done();
}

TEST(SetupMicrophoneAccess, TheSoundServerDecides) {
    ORVIK_REQUIRE_TOOL("pulseaudio");
    PrivatePulseDaemon daemon;
    EXPECT_FALSE(ScreenRecordingOptions::requestMicrophoneAccess(PrivatePulseDaemon::microphoneName))
        << "no server answers yet";
    std::string error;
    ASSERT_TRUE(daemon.start(error)) << error;
    EXPECT_TRUE(ScreenRecordingOptions::requestMicrophoneAccess(PrivatePulseDaemon::microphoneName));
    EXPECT_FALSE(ScreenRecordingOptions::requestMicrophoneAccess("no_such_microphone"));
    EXPECT_FALSE(ScreenRecordingOptions::requestMicrophoneAccess(""));
    EXPECT_FALSE(ScreenRecordingOptions::requestMicrophoneAccess(std::string(5000, 'm')));
    daemon.kill();
    EXPECT_FALSE(ScreenRecordingOptions::requestMicrophoneAccess(PrivatePulseDaemon::microphoneName))
        << "the server went away";
}

TEST(SetupMicrophoneAccess, TheAnswerArrivesOnTheMainThread) {
    testing::app();
    std::atomic<bool> askedOffMain{false};
    MicrophoneAccessCheck check([&](const std::string& id) {
        askedOffMain = QThread::currentThread() != QCoreApplication::instance()->thread();
        return id == "granted-mic";
    });
    std::optional<bool> answer;
    bool onMain = false;
    check.request("granted-mic", [&](bool granted) {
        answer = granted;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(setupSpinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(askedOffMain);

    answer.reset();
    check.request("other-mic", [&](bool granted) { answer = granted; });
    ASSERT_TRUE(setupSpinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST(SetupMicrophoneAccess, AnAnswerAfterTheCheckWentIsDropped) {
    testing::app();
    bool called = false;
    {
        MicrophoneAccessCheck check([](const std::string&) { return true; });
        check.request("mic", [&](bool) { called = true; });
    }  // waits for the question, then goes before the loop hands the answer over
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tavlen
