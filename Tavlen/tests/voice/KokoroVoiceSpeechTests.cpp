/*
 * Drives KokoroVoiceSpeech with a fake engine loader and a writer that only records what it is
 * given, and checks when the engine is loaded, kept and released and in which order lines are
 * answered. A test calls make() to build the speech object, then say() or sayAndWait(), and pumps
 * the Qt event loop until the answer lands in a Said. The load counters, the written lines and the
 * queue are held by the fixture, so a test can look at them from outside the speech object. The
 * last test needs none of this and checks how voice names are read from a pack's folder.
 */
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"

#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "Tavlen/tests/voice/VoiceSpeechTestSupport.h"
#include "Tavlen/voice/pack/KokoroVoicePack.h"
#include "TavlenKokoro/KokoroError.h"
#include "model/timeline/AIToolFailure.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tavlen::KokoroVoiceSpeech;
using namespace std::chrono_literals;

constexpr const char* kNotInstalled =
    "Orvik's voices are not downloaded yet. Call add_voiceover with download_voices=true first.";

// Rethrows the stored exception to get at its text. The pointer must not be null; the assertions
// that stream messageOf() are fine with a null error because gtest evaluates the streamed part
// only when the check fails.
std::string messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const tavlen::AIToolFailure& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Runs the event loop until `ready` holds; the bound only keeps a broken run from hanging.
bool waitUntil(const std::function<bool()>& ready) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        // Returns as soon as no event is pending, so the short sleep below keeps the loop from
        // spinning at full load.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The answer to one line. Until done is set, an empty output and a null error mean only that
// nothing has come back yet.
struct Said {
    bool done = false;
    std::optional<tavlen::AISpeechSynthesis::Output> output;
    std::exception_ptr error;
};

class KokoroVoiceSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        voicetest::app();
        root = voicetest::makeTemporaryFolder("voice-speech");
        model = root / "Kokoro-82M-CoreML";
        voicetest::writeModelFolder(model);
    }
    void TearDown() override {
        // The speech object holds a raw pointer to the queue, so it has to go first. The folder is
        // removed last, with the error_code overload so that a failed removal does not throw.
        speech.reset();
        queue.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The default of one hour keeps the idle timer from firing within a test, so a scheduled
    // unload stays visible; a test that wants the release passes a short time. Calling it again
    // replaces the speech object with a fresh one.
    KokoroVoiceSpeech& make(std::chrono::milliseconds idle = 1h) {
        KokoroVoiceSpeech::Options options;
        options.loader = voicetest::fakeLoader(counters);
        options.idleDelay = idle;
        // This and the model folder are read from the fixture at each call, so a change made after
        // make() still counts.
        options.isInstalled = [this] { return installed; };
        options.modelFolder = [this] { return model; };
        options.writeLine = [this](const std::string& text, const std::vector<float>& samples,
                                   const std::vector<tavlen::AIVoiceWords::Marker>& markers, const fs::path& url) {
            // The hook runs before the line is recorded, so a hook that blocks holds back both the
            // record and the answer.
            if (whileWriting) whileWriting(text);
            written.push_back({text, samples, markers});
            tavlen::AISpeechSynthesis::Output out;
            out.url = url;
            // Samples over rate gives seconds: 12000 samples at 24000 per second last 0.5.
            out.duration = static_cast<double>(samples.size()) / KokoroVoiceSpeech::sampleRate;
            return out;
        };
        options.queue = queue.get();
        speech = std::make_unique<KokoroVoiceSpeech>(std::move(options));
        return *speech;
    }

    std::shared_ptr<Said> say(const std::string& text, const std::string& voice = "af_heart") {
        // The callback shares ownership, so an answer that arrives after the test has given up
        // still writes into live memory.
        auto said = std::make_shared<Said>();
        speech->speak(text, "en", voice, 1.0, root / "line.m4a",
                      [said](std::optional<tavlen::AISpeechSynthesis::Output> output, std::exception_ptr error) {
                          said->done = true;
                          said->output = std::move(output);
                          said->error = error;
                      });
        return said;
    }

    Said sayAndWait(const std::string& text, const std::string& voice = "af_heart") {
        auto said = say(text, voice);
        // A timeout is reported here but does not stop the test; the copy returned then has done
        // still false.
        EXPECT_TRUE(waitUntil([&] { return said->done; }));
        return *said;
    }

    struct Written {
        std::string text;
        std::vector<float> samples;
        std::vector<tavlen::AIVoiceWords::Marker> markers;
    };

    fs::path root;
    fs::path model;
    bool installed = true;
    std::shared_ptr<voicetest::FakeNetworkCounters> counters = std::make_shared<voicetest::FakeNetworkCounters>();
    std::unique_ptr<tavlen::OperationQueue> queue = std::make_unique<tavlen::OperationQueue>("Test.voice", 1);
    std::unique_ptr<KokoroVoiceSpeech> speech;
    std::vector<Written> written;
    std::function<void(const std::string& text)> whileWriting;  // on the writer's thread
};

TEST_F(KokoroVoiceSpeechTest, WithoutTheVoicePackNothingLoadsAndTheIdleTimerIsUntouched) {
    installed = false;
    make();
    const Said said = sayAndWait("Hello there.");
    ASSERT_TRUE(said.error);
    EXPECT_EQ(messageOf(said.error), kNotInstalled);
    EXPECT_EQ(counters->loads, 0);
    EXPECT_FALSE(speech->isUnloadScheduled());
    EXPECT_TRUE(written.empty());
}

TEST_F(KokoroVoiceSpeechTest, ASpokenLineIsWrittenWithItsMarkersAndItsDuration) {
    make();
    const Said said = sayAndWait("hello world");
    ASSERT_FALSE(said.error) << messageOf(said.error);
    ASSERT_TRUE(said.output);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].text, "hello world");
    EXPECT_FALSE(written[0].samples.empty());
    // One marker per word, placed at the word's first character: "hello" and the space take
    // positions 0 to 5, so "world" starts at 6.
    ASSERT_EQ(written[0].markers.size(), 2u);
    EXPECT_EQ(written[0].markers[0].location, 0);
    EXPECT_EQ(written[0].markers[1].location, 6);
    // The rate is written out here while the writer uses the class's constant, so a changed
    // constant fails this check.
    EXPECT_DOUBLE_EQ(said.output->duration, static_cast<double>(written[0].samples.size()) / 24000);
    EXPECT_EQ(said.output->url, root / "line.m4a");
    EXPECT_TRUE(speech->isUnloadScheduled());
}

TEST_F(KokoroVoiceSpeechTest, LinesShareOneLoadUntilTheEngineHasIdled) {
    make(50ms);
    ASSERT_FALSE(sayAndWait("first line").error);
    // The next line comes before the idle time is up: the same engine speaks it.
    ASSERT_FALSE(sayAndWait("second line").error);
    EXPECT_EQ(counters->loads, 1);
    EXPECT_EQ(counters->released, 0);
    // Idle: the engine goes, and the next line loads it again.
    ASSERT_TRUE(waitUntil([&] { return counters->released == 1; }));
    EXPECT_FALSE(speech->isUnloadScheduled());
    ASSERT_FALSE(sayAndWait("third line").error);
    EXPECT_EQ(counters->loads, 2);
}

TEST_F(KokoroVoiceSpeechTest, CallsThatOverlapAreSpokenInTheirOrderOnOneEngine) {
    make();
    auto a = say("one");
    auto b = say("two two");
    auto c = say("three three three");
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done && c->done; }));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].text, "one");
    EXPECT_EQ(written[2].text, "three three three");
    EXPECT_EQ(counters->loads, 1);
}

// The next line is spoken while the one before is still being written: the writer of the first
// line sees the voice queue get past the second line's speaking. The files are still written,
// and answered, in order.
TEST_F(KokoroVoiceSpeechTest, TheNextLineIsSpokenWhileTheOneBeforeIsWritten) {
    make();
    // Shared with the queued operation below, which may still be pending when this scope is left.
    auto secondSpoken = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> overlapped{false};
    whileWriting = [&](const std::string& text) {
        // Only the first line's writer is held; the second must pass straight through.
        if (text != "one") return;
        // Shorter than waitUntil's 60 seconds, so lines that do not overlap show up as a false
        // flag and not as a hung wait.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (!*secondSpoken && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
        overlapped = secondSpoken->load();
    };
    auto a = say("one");
    auto b = say("two two");
    queue->add([secondSpoken] { *secondSpoken = true; });  // behind the second line's speaking
    ASSERT_TRUE(waitUntil([&] { return b->done; }));
    EXPECT_TRUE(a->done) << "the lines are answered in their order";
    EXPECT_TRUE(overlapped) << "the second line waited for the first line's file";
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].text, "one");
    EXPECT_EQ(written[1].text, "two two");
    EXPECT_FALSE(b->error) << messageOf(b->error);
}

// The idle time starts when the line is spoken, while its file is still being written.
TEST_F(KokoroVoiceSpeechTest, TheIdleTimerStartsBeforeTheLinesFileIsWritten) {
    make();
    std::atomic<bool> release{false};
    whileWriting = [&](const std::string&) {
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (!release && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    };
    auto said = say("one line");
    // Also stops once the line is answered, so a timer that starts too late fails at the next
    // check instead of running into the time limit.
    const bool scheduledWhileWriting = waitUntil([&] { return speech->isUnloadScheduled() || said->done; });
    EXPECT_TRUE(scheduledWhileWriting && !said->done) << "the idle timer waited for the file";
    // Lets the writer go; otherwise it would hold the line for its full 20 seconds.
    release = true;
    ASSERT_TRUE(waitUntil([&] { return said->done; }));
    EXPECT_FALSE(said->error) << messageOf(said->error);
    EXPECT_TRUE(speech->isUnloadScheduled());
}

TEST_F(KokoroVoiceSpeechTest, AFailedLineStillRestartsTheIdleTimer) {
    make();
    const Said unknown = sayAndWait("hello", "nobody");
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(messageOf(unknown.error), "There is no voice called nobody in Orvik's voice model.");
    EXPECT_TRUE(speech->isUnloadScheduled());

    fs::remove(model / "vocab_index.json");
    // A new speech object has no engine and no timer from the line before, so the load really
    // meets the missing file and the scheduled unload can only come from this failure.
    make();
    const Said broken = sayAndWait("hello");
    ASSERT_TRUE(broken.error);
    EXPECT_EQ(messageOf(broken.error), "Orvik's voice model is incomplete: vocab_index.json not found");
    EXPECT_TRUE(speech->isUnloadScheduled());
    EXPECT_TRUE(written.empty());
}

TEST_F(KokoroVoiceSpeechTest, NothingToSayIsReportedAsSuch) {
    make();
    // An ellipsis, spaces and an exclamation mark: the text is not empty, but it holds no word to
    // speak.
    const Said said = sayAndWait("\u2026  !");
    ASSERT_TRUE(said.error);
    EXPECT_EQ(messageOf(said.error), "There is nothing to say in this line.");
}

TEST_F(KokoroVoiceSpeechTest, DeletingThePackLetsTheLineFinishAndReleasesTheEngineRightAfter) {
    voicetest::VoicesDir dir(model.string());
    tavlen::KokoroVoicePack pack(tavlen::KokoroVoicePack::Options{.makeSource = {}, .poster = {}});
    make();
    speech->followPack(pack);
    // Loads the engine first, so that there is one to release when the pack is deleted.
    ASSERT_FALSE(sayAndWait("warm up").error);
    auto said = say("the last line");
    // Called without waiting for the line just queued, so the deletion arrives while that line is
    // still unanswered.
    pack.deletePack();
    ASSERT_TRUE(waitUntil([&] { return said->done; }));
    EXPECT_FALSE(said->error) << messageOf(said->error);
    // The idle time is an hour here, so this release can only follow from the deletion.
    ASSERT_TRUE(waitUntil([&] { return counters->released == 1; }));
    EXPECT_EQ(counters->loads, 1);
}

TEST(KokoroVoicePackVoices, TheJsonFilesOfTheVoicesFolderInOrder) {
    const fs::path root = voicetest::makeTemporaryFolder("voice-names");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"no voices folder", {}, {}, {}},
        {"json files only, sorted", {"b.json", "a.json", "c.txt"}, {}, {"a", "b"}},
        {"the ending is exact", {"d.JSON", "e.json.bak", "f.json"}, {}, {"f"}},
        {"hidden files and folders count", {".h.json"}, {"g.json"}, {".h", "g"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        // A numbered folder for each case, so that files of one case cannot show up in another.
        const fs::path folder = root / std::to_string(k++);
        fs::create_directories(folder);
        // With both lists empty the voices folder is left out, which is what the first case is
        // about.
        if (!c.files.empty() || !c.folders.empty()) fs::create_directories(folder / "voices");
        for (const std::string& f : c.files) platform::AtomicFile::write(folder / "voices" / f, "{}");
        for (const std::string& f : c.folders) fs::create_directories(folder / "voices" / f);
        EXPECT_EQ(tavlen::KokoroVoicePack::availableVoices(folder), c.expected) << c.name;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
