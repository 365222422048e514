#pragma once
// One application object for the playback tests (the clock's timers and the player's seek
// completions need an event loop), and a stand-in audio engine that records what it is told.
#include "platform/audio/PlaybackAudioSource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace playbacktest {

inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tavlen_media_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// The widget tests need a QApplication; other tests of this program make a plain
// QCoreApplication on first use, so the application object is made before any test runs.
class ApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ensureApplication(); }
};
inline ::testing::Environment* const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

inline void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class FakeEngine final : public platform::audio::PlaybackAudioSource {
public:
    void seek(double s) override { calls.push_back("seek " + std::to_string(s)); position = s; }
    void play(double s) override { calls.push_back("play " + std::to_string(s)); position = s; playing = true; }
    void pause() override { calls.push_back("pause"); playing = false; }
    double playbackPosition() const override { return position; }
    bool restartIfStopped() override {
        if (failRestart) throw std::runtime_error("no device");
        const bool had = stopped;
        stopped = false;
        return had;
    }
    bool isPlaying() const override { return playing; }

    std::vector<std::string> calls;
    double position = 0;
    bool playing = false;
    bool stopped = false;
    bool failRestart = false;
};

}  // namespace playbacktest
