/*
 * Speaks one line through KokoroVoiceSpeech with a fake loader and the line writer of
 * AIOnDeviceVoice, then compares what ffprobe finds in the file with the output handed back. The
 * answer comes through a callback, so the test pumps Qt's event loop until it arrives or a
 * deadline passes.
 */
#include "Tavlen/ai/voiceover/AIOnDeviceVoice.h"

#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/audio/AudioStreamProbe.h"
#include "Tavlen/tests/voice/VoiceSpeechTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

TEST(AIOnDeviceVoice, ASpokenLineIsAMonoAACFileAt24kHzAnd64kbitWithItsWords) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    testing::eventLoop();
    const fs::path folder = fs::temp_directory_path() / ("on-device-voice-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    voicetest::writeModelFolder(folder / "model");
    auto counters = std::make_shared<voicetest::FakeNetworkCounters>();
    // Declared before the speech object, which keeps a pointer to it, and so destroyed after it.
    OperationQueue queue("Test.voice", 1);
    KokoroVoiceSpeech speech(KokoroVoiceSpeech::Options{.loader = voicetest::fakeLoader(counters),
                                                        .idleDelay = std::chrono::hours(1),
                                                        .isInstalled = [] { return true; },
                                                        .modelFolder = [&] { return folder / "model"; },
                                                        .writeLine = AIOnDeviceVoice::lineWriter(),
                                                        .queue = &queue});
    bool done = false;
    std::optional<AISpeechSynthesis::Output> output;
    std::exception_ptr error;
    const fs::path file = folder / "line.m4a";
    speech.speak("Hello there, world.", "en", "af_heart", 1.0, file,
                 [&](std::optional<AISpeechSynthesis::Output> o, std::exception_ptr e) {
                     done = true;
                     output = std::move(o);
                     error = e;
                 });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The flag is a plain bool, so the loop relies on the callback running on this thread, inside
    // processEvents. The deadline turns a lost answer into a failure instead of a hang.
    while (!done && std::chrono::steady_clock::now() < giveUp) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; without the sleep the loop would
        // spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // These three must stop the test, since the lines below dereference the output.
    ASSERT_TRUE(done);
    ASSERT_FALSE(error);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->url, file);

    const audiotest::AudioStreamProbe p = audiotest::probeAudioStream(file);
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(p.sampleRate, 24000);
    EXPECT_NEAR(p.bitRate, 64000, 8000);
    // An AAC frame holds 1024 samples, about 43 ms at 24 kHz, so padding of one frame stays within
    // the slack.
    EXPECT_NEAR(p.duration, output->duration, 0.05);

    // Each word carries the space before it and the punctuation after it, so the three joined give
    // back the whole line.
    ASSERT_EQ(output->words.size(), 3u);
    EXPECT_EQ(output->words[0].text, "Hello");
    EXPECT_EQ(output->words[1].text, " there,");
    EXPECT_EQ(output->words[2].text, " world.");
    EXPECT_LT(output->words[0].start, output->words[1].start);
    EXPECT_LE(output->words[2].end, output->duration);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace tavlen
