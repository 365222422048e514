/*
 * Tests system speech from the list of voices to the finished file: word times, the mapping of
 * rate and pitch, failures and the time-out. Where timing or failure must be controlled,
 * SystemSynthesis is given a FakeSpeaker that returns a stored answer or hangs until it is
 * stopped; elsewhere it runs with the voices really installed. Each failure is compared by its
 * exact message, and no file may be left behind.
 */
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AISpeechSynthesis.h"
#include "Tavlen/tests/ai/audio/AudioStreamProbe.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using platform::speech::InstalledVoice;
using platform::speech::SpeechVoice;
using platform::speech::SpokenAudio;

// A synthesizer that speaks nothing until it is stopped, or hands back what it is given.
class FakeSpeaker final : public AISystemSpeaker {
public:
    std::vector<InstalledVoice> installedVoices() override { return {{"fake/en", "Fake", "en-US", {}, false}}; }
    SpokenAudio speak(const std::string&, const SpeechVoice& voice, const std::atomic<bool>& stop) override {
        {
            // The start is announced before any hang, so a waiting thread can act while the speech
            // is under way.
            std::lock_guard guard(mutex);
            started = true;
            asked = voice;
            changed.notify_all();
        }
        if (!hangs) return answer;
        while (!stop.load()) std::this_thread::yield();
        // Reached only when the caller asked to stop, which lets a test tell a stopped speaker
        // from an abandoned one.
        sawStop = true;
        SpokenAudio partial = answer;
        partial.stopped = true;
        return partial;
    }
    // The predicate also covers a start that came before this call, so no notification can be
    // missed.
    void waitUntilStarted() {
        std::unique_lock wait(mutex);
        changed.wait(wait, [&] { return started; });
    }

    // This and the answer are read without the lock, so set them before the run starts.
    bool hangs = false;
    SpokenAudio answer;
    std::atomic<bool> sawStop{false};
    SpeechVoice asked;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
};

using AISpeechSynthesis::SystemSynthesis;
// The identifier must equal the one FakeSpeaker lists, or the voice counts as removed.
const AISpeechSynthesis::Voice fakeVoice{"fake/en", "Fake", "en-US", AISpeechSynthesis::Voice::Gender::unspecified, 1, false};

// Only AIToolError is turned into text; another exception passes through and fails the test.
std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const AIToolError& e) {
        return e.what();
    }
    return "(no error)";
}

class SpeechSynthesisTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("speech-synthesis-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        speaker = std::make_shared<FakeSpeaker>();
        speaker->answer.sampleRate = 22050;
        // 22050 samples at 22050 Hz: one second of sound at a constant level.
        speaker->answer.samples.assign(22050, 0.1f);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    std::shared_ptr<FakeSpeaker> speaker;
};

TEST_F(SpeechSynthesisTest, ASentenceIsSpokenIntoALevelledFileWithItsWordStarts) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const auto voices = AISpeechSynthesis::installedVoices();
    const auto english = std::find_if(voices.begin(), voices.end(), [](const auto& v) { return v.identifier == "gmw/en-US"; });
    ASSERT_NE(english, voices.end());
    const std::string line = "Hello there, wide world.";
    const fs::path file = folder / "line.m4a";
    SystemSynthesis synthesis;
    const auto out = synthesis.run(line, *english, 1.0, 0.5, file);
    EXPECT_EQ(out.url, file);
    const audiotest::AudioStreamProbe p = audiotest::probeAudioStream(file);
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.channels, 1);
    EXPECT_NEAR(p.duration, out.duration, 0.1);
    // Every character of the line lands in a word, the punctuation with the word before it.
    ASSERT_EQ(out.words.size(), 4U);
    const char* texts[] = {"Hello", " there,", " wide", " world."};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out.words[k].text, texts[k]);
        if (k > 0) {
            EXPECT_GT(out.words[k].start, out.words[k - 1].start);
        }
        EXPECT_GT(out.words[k].end, out.words[k].start);
        // The tiny slack allows for rounding when the last word ends with the file.
        EXPECT_LE(out.words[k].end, out.duration + 1e-9);
    }
}

TEST_F(SpeechSynthesisTest, RateAndPitchReachTheEngineMapped) {
    // Rate 0.5 is normal speed, 175 words a minute; 0.6815 doubles it to 350, and 0.0 halves it to
    // 87.5, rounded to 88. Pitch 1 maps to 50, 0.5 to 0 and 2 to 99; 3.0 and 0.2 are held to those
    // ends. NaN falls back to the normal values.
    struct Case {
        double rate, pitch;
        int wpm, espeakPitch;
    };
    // Rates of the speeds 1, 2, 0.5 and beyond the table; pitches held to 0.5…2.
    const Case cases[] = {{0.5, 1.0, 175, 50}, {0.6815, 2.0, 350, 99}, {0.0, 3.0, 88, 99},
                          {0.7, 0.5, 368, 0},  {1.0, 0.2, 450, 0},     {std::nan(""), std::nan(""), 175, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(AISpeechSynthesis::wordsPerMinute(c.rate), c.wpm);
        EXPECT_EQ(AISpeechSynthesis::espeakPitch(c.pitch), c.espeakPitch);
    }
    SystemSynthesis synthesis(speaker);
    // Here pitch comes before rate, the reverse of the table above: 2.0 becomes 99 and 0.6815
    // becomes 350.
    synthesis.run("Hi.", fakeVoice, 2.0, 0.6815, folder / "a.m4a");
    EXPECT_EQ(speaker->asked.name, "fake/en");
    EXPECT_EQ(speaker->asked.rate, 350);
    EXPECT_EQ(speaker->asked.pitch, 99);
}

TEST_F(SpeechSynthesisTest, FailuresWriteNothing) {
    const fs::path file = folder / "line.m4a";
    struct Case {
        std::string name;
        std::function<std::string()> run;
        std::string message;
    };
    const Case cases[] = {
        {"removed voice",
         [&] {
             SystemSynthesis s(speaker);
             auto gone = fakeVoice;
             // Only the identifier decides that the voice is missing; the changed name is what the
             // message shows.
             gone.identifier = "fake/gone";
             gone.name = "Gone";
             return messageOf([&] { s.run("Hi.", gone, 1, 0.5, file); });
         },
         "The voice Gone is no longer installed on this computer."},
        {"time-out",
         [&] {
             speaker->hangs = true;
             SystemSynthesis s(speaker);
             // Replaces the time-out worked out from the text, which is at least 20 seconds.
             s.setTimeoutForTesting(std::chrono::milliseconds(20));
             auto m = messageOf([&] { s.run("Hi.", fakeVoice, 1, 0.5, file); });
             // Giving up is not enough: the speaker must also have been told to stop.
             EXPECT_TRUE(speaker->sawStop.load());
             return m;
         },
         "Speaking the line took too long; the voice may be broken. Try another voice."},
        {"cancel",
         [&] {
             speaker->hangs = true;
             SystemSynthesis s(speaker);
             // run blocks this thread, so the cancel has to come from another one, and only once
             // the speaker has started.
             std::thread canceller([&] {
                 speaker->waitUntilStarted();
                 s.cancel();
             });
             auto m = messageOf([&] { s.run("Hi.", fakeVoice, 1, 0.5, file); });
             // Must be joined before leaving: destroying a joinable thread ends the program, and
             // it still uses the local synthesis.
             canceller.join();
             EXPECT_TRUE(speaker->sawStop.load());
             return m;
         },
         "Speaking the line was cancelled."},
        {"no sound",
         [&] {
             speaker->answer.samples.clear();
             SystemSynthesis s(speaker);
             return messageOf([&] { s.run("Hi.", fakeVoice, 1, 0.5, file); });
         },
         "The voice Fake produced no sound for this line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a new speaker, so a hang or an emptied answer does not carry over. The
        // cases capture the fixture by reference and therefore see the new one when they run.
        SetUp();
        EXPECT_EQ(c.run(), c.message);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(SpeechSynthesisTest, TheRealVoiceStopsOnCancel) {
    const auto voices = AISpeechSynthesis::installedVoices();
    const auto english = std::find_if(voices.begin(), voices.end(), [](const auto& v) { return v.identifier == "gmw/en-US"; });
    ASSERT_NE(english, voices.end());
    const fs::path file = folder / "line.m4a";
    SystemSynthesis synthesis;
    // Cancelled before the run begins, so run must honour an earlier cancel and not reset it.
    synthesis.cancel();
    std::string line(400, 'a');
    line += '.';
    EXPECT_EQ(messageOf([&] { synthesis.run(line, *english, 1, 0.5, file); }),
              "Speaking the line was cancelled.");
    EXPECT_FALSE(fs::exists(file));
}

TEST(SpeechSynthesis, TheTimeOutGrowsWithTheCharactersASeerCounts) {
    // 20 seconds plus 0.6 per character: 100 characters give 80 seconds, and an empty line keeps
    // the base.
    EXPECT_EQ(AISpeechSynthesis::timeout(std::string(100, 'x')), std::chrono::milliseconds(80000));
    EXPECT_EQ(AISpeechSynthesis::timeout(""), std::chrono::milliseconds(20000));
    // e + combining acute, a flag of two regional letters: one character each.
    EXPECT_EQ(AISpeechSynthesis::timeout("e\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), std::chrono::milliseconds(21200));
}

TEST(SpeechSynthesis, VariantsAreNoveltyVoicesOfDefaultQuality) {
    const auto voices = AISpeechSynthesis::installedVoices();
    // Without a voice the loop below would pass having checked nothing.
    ASSERT_FALSE(voices.empty());
    for (const auto& v : voices) {
        EXPECT_EQ(v.quality, 1);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It holds both ways: no variant goes unmarked, and no other voice is marked.
        EXPECT_EQ(v.isNovelty, v.identifier.rfind("!v/", 0) == 0) << v.identifier;
    }
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const auto& v) { return v.isNovelty; }));
}

}  // namespace
}  // namespace tavlen
