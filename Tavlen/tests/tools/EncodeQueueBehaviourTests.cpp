// The queue with real ffmpeg children: one child at a time, cancel, the outputs it names and
// deletes, late probes, a missing ffmpeg, and quitting while a child encodes.
#include "Tavlen/tests/EventTurn.h"
#include "EncodeQueueTestSupport.h"

#include "Tavlen/media/formatting/MediaText.h"
#include "Tavlen/tools/EncodeOutputTemporary.h"
#include "core/media/MediaPaths.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QTimer>

#include <algorithm>
#include <optional>

using namespace tavlen;
using namespace enctest;

namespace {

class EncodeQueueRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediatest::app();
        sources_ = scratch("encode-queue-sources");
        makeClip(sources_ / "short.mov", "320x240", 1);
        // Long enough at a slow preset that a cancel always finds it running.
        makeClip(sources_ / "long.mov", "1280x720", 6);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(sources_, ec);
    }
    void SetUp() override {
        folder_ = scratch("encode-queue");
        // The notes of running encodes go to this test's own cache.
        cache_.emplace("XDG_CACHE_HOME", (folder_ / "cache").string());
        ORVIK_REQUIRE_TOOL("ffprobe");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path copy(const std::string& from, const std::string& to) {
        fs::copy_file(sources_ / from, folder_ / to);
        return folder_ / to;
    }
    static VideoEncodeSettings slow() {
        VideoEncodeSettings s;
        s.preset = EncodePreset::veryslow;
        return s;
    }
    // An encode that runs to its end and is watched on the way: seconds at this preset, far
    // longer than the watch's few milliseconds, at a fraction of the slow preset's work.
    static VideoEncodeSettings watched() {
        VideoEncodeSettings s;
        s.preset = EncodePreset::medium;
        return s;
    }

    // The files beside `output` that an encode writes before it is done.
    static std::vector<fs::path> temporariesBeside(const fs::path& output) {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(output.parent_path(), ec), end; !ec && it != end; it.increment(ec))
            if (EncodeOutputTemporary::isTemporaryName(it->path()) &&
                it->path().filename().string().ends_with("-" + output.filename().string()))
                found.push_back(it->path());
        return found;
    }
    static std::size_t notes() { return EncodeOutputTemporary::left(EncodeOutputTemporary::defaultRoot()).size(); }

    static fs::path sources_;
    fs::path folder_;
    std::optional<tavlen::testing::ScopedEnv> cache_;
};

fs::path EncodeQueueRuns::sources_;

TEST_F(EncodeQueueRuns, ThreeItemsRunOneAtATimeAndSameStemsGetTwoOutputs) {
    auto q = makeQueue();
    const fs::path a = copy("short.mov", "a.mov"), b = copy("short.mov", "a.mkv"), c = copy("short.mov", "c.mov");
    q->enqueue({a, b, c, a});
    ASSERT_EQ(q->items().size(), 3u);  // the repeated input is one item
    EXPECT_EQ(q->items()[0].outputURL, folder_ / "a_compressed.mp4");
    EXPECT_EQ(q->items()[1].outputURL, folder_ / "a_compressed 2.mp4");
    int mostRunning = 0, mostChildren = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { mostChildren = std::max(mostChildren, ffmpegChildren()); });
    sampler.start(5);
    QObject::connect(q.get(), &EncodeQueue::itemsChanged, [&] {
        int running = 0;
        for (const auto& i : q->items()) running += i.status == EncodeItem::Status::running;
        mostRunning = std::max(mostRunning, running);
    });
    ASSERT_TRUE(waitFor([&] { return q->items()[0].info && q->items()[2].info; }));
    EXPECT_TRUE(q->canStart());
    q->startIfIdle();
    ASSERT_TRUE(waitFor([&] { return q->isRunning(); }));
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    EXPECT_EQ(mostRunning, 1);
    EXPECT_EQ(mostChildren, 1);
    for (const auto& i : q->items()) {
        EXPECT_EQ(i.status, EncodeItem::Status::finished) << i.errorMessage.value_or("");
        EXPECT_TRUE(fs::exists(i.outputURL)) << i.outputURL;
        EXPECT_EQ(i.progress, 1);
    }
    EXPECT_EQ(stream(probe(folder_ / "a_compressed 2.mp4"), "video").value("codec_name", ""), "h264");
    EXPECT_FALSE(q->currentItemID());
}

TEST_F(EncodeQueueRuns, CancellingTheRunningItemKillsItsChildAndLeavesNoOutput) {
    auto q = makeQueue();
    q->setSettings(slow());
    const fs::path longClip = copy("long.mov", "long.mov"), next = copy("short.mov", "next.mov");
    q->enqueue({longClip, next});
    const platform::Uuid first = q->items()[0].id;
    const fs::path output = q->items()[0].outputURL;
    q->run();
    ASSERT_TRUE(waitFor([&] { return q->item(first)->status == EncodeItem::Status::running && ffmpegChildren() == 1; }));
    ASSERT_TRUE(waitFor([&] { return temporariesBeside(output).size() == 1; }));
    q->cancel(first);
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    EXPECT_EQ(q->item(first)->status, EncodeItem::Status::cancelled);
    EXPECT_FALSE(q->item(first)->errorMessage);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(temporariesBeside(output), std::vector<fs::path>{});
    EXPECT_EQ(notes(), 0u);
    EXPECT_EQ(ffmpegChildren(), 0);
    // The queue goes on with the next item.
    EXPECT_EQ(q->items()[1].status, EncodeItem::Status::finished);
}

TEST_F(EncodeQueueRuns, AFailureDeletesOnlyWhatItsOwnAttemptWrote) {
    auto q = makeQueue();
    const fs::path a = copy("short.mov", "a.mov");
    q->enqueue({a});
    q->run();
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    const fs::path finished = q->items()[0].outputURL;
    ASSERT_TRUE(fs::exists(finished));
    const auto bytes = fs::file_size(finished);

    // A tool's item that writes over the finished output and fails in ffmpeg (its input is gone).
    EncodeItem broken;
    broken.inputURL = folder_ / "gone.mov";
    broken.outputURL = finished;
    broken.info = MediaInfo{};
    broken.info->duration = 1;
    broken.ownSettings = VideoEncodeSettings{};
    q->append(broken);
    // And a text file named like a movie, which fails when it is read.
    std::ofstream(folder_ / "notes.mp4") << "not a movie\n";
    q->enqueue({folder_ / "notes.mp4"});
    q->run();
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    EXPECT_EQ(q->items()[1].status, EncodeItem::Status::failed);
    EXPECT_TRUE(q->items()[1].errorMessage && !q->items()[1].errorMessage->empty());
    EXPECT_EQ(q->items()[2].status, EncodeItem::Status::failed);
    EXPECT_NE(q->items()[2].errorMessage.value_or("").find("notes.mp4"), std::string::npos)
        << q->items()[2].errorMessage.value_or("");
    ASSERT_TRUE(fs::exists(finished));
    EXPECT_EQ(fs::file_size(finished), bytes);
}

// A failed item runs again only when its first try ran on the hardware: the retry in software
// is then a different command. Launches are counted by a wrapper in front of ffmpeg (handed to
// the queue as its runtime: the ffmpeg lookup passes over scripts, TAVLEN_FFMPEG included).
TEST_F(EncodeQueueRuns, AFailureRunsAgainOnlyAfterATryOnTheHardware) {
    const fs::path launches = folder_ / "launches.txt";
    const fs::path wrapper = folder_ / "ffmpeg-counting";
    std::ofstream(wrapper) << "#!/bin/sh\necho launch >> '" << launches.string() << "'\nexec '"
                           << mediatest::ffmpegPath().string() << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    struct Case {
        const char* what;
        bool hardware;
        int launches;
    };
    for (const Case& c : {Case{"software", false, 1}, Case{"hardware", true, 2}}) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(launches, ec);
        auto q = makeQueue();
        q->setRuntimeLookup([&] {
            FFmpegRuntime rt = systemRuntime();
            rt.url = wrapper;
            // A device that is not there: the hardware try fails at once.
            if (c.hardware) {
                rt.vaapiEncoders = {"h264_vaapi"};
                rt.renderNode = (folder_ / "renderD128").string();
            }
            return std::optional<FFmpegRuntime>(rt);
        });
        EncodeItem broken;
        broken.inputURL = folder_ / "gone.mov";  // ffmpeg fails reading it
        broken.outputURL = folder_ / (std::string(c.what) + ".mp4");
        broken.info = MediaInfo{};
        broken.info->duration = 1;
        broken.ownSettings = VideoEncodeSettings{};
        if (c.hardware) broken.ownSettings->encoder = VideoEncoder::hardware;
        q->append(broken);
        q->run();
        ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
        EXPECT_EQ(q->items()[0].status, EncodeItem::Status::failed);
        std::ifstream in(launches);
        int count = 0;
        for (std::string line; std::getline(in, line);) count += line == "launch";
        EXPECT_EQ(count, c.launches);
    }
}

TEST_F(EncodeQueueRuns, ALateProbeLeavesACancelledItemCancelled) {
    auto q = makeQueue();
    std::ofstream(folder_ / "notes.mp4") << "not a movie\n";
    q->enqueue({folder_ / "notes.mp4"});
    const platform::Uuid id = q->items()[0].id;
    q->cancel(id);  // before its probe can answer: that answer arrives through the event loop
    ASSERT_EQ(q->item(id)->status, EncodeItem::Status::cancelled);
    // The probe's answer (a failure) comes and goes.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500) tavlen::testing::turnEvents(20);
    EXPECT_EQ(q->item(id)->status, EncodeItem::Status::cancelled);
    EXPECT_FALSE(q->item(id)->errorMessage);
}

TEST_F(EncodeQueueRuns, WithoutFFmpegTheQueueStopsAndSaysWhy) {
    auto q = makeQueue();
    q->setRuntimeLookup([] { return std::optional<FFmpegRuntime>(); });
    q->enqueue({copy("short.mov", "a.mov")});
    EXPECT_FALSE(q->canStart());
    int runningChanges = 0;
    QObject::connect(q.get(), &EncodeQueue::isRunningChanged, [&] { ++runningChanges; });
    q->run();
    EXPECT_FALSE(q->isRunning());
    EXPECT_LE(runningChanges, 2);
    ASSERT_TRUE(q->stopMessage());
    EXPECT_EQ(*q->stopMessage(), MediaText::lookUp("ffmpeg was not found. Install it with: sudo apt install ffmpeg"));
    EXPECT_EQ(q->items()[0].status, EncodeItem::Status::waiting);
}

TEST_F(EncodeQueueRuns, DestroyingTheQueueWhileEncodingLeavesNoChildAndNoPartialFile) {
    auto q = makeQueue();
    q->setSettings(slow());
    q->enqueue({copy("long.mov", "long.mov")});
    const fs::path output = q->items()[0].outputURL;
    q->run();
    ASSERT_TRUE(waitFor([&] { return ffmpegChildren() == 1 && temporariesBeside(output).size() == 1; }));
    q.reset();
    EXPECT_EQ(ffmpegChildren(), 0);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(temporariesBeside(output), std::vector<fs::path>{});
    EXPECT_EQ(notes(), 0u);
}

// While ffmpeg writes, nothing is under the output's name: it writes a temporary beside it,
// noted for the next launch, and only a finished file is moved onto the name. What a killed run
// left, the launch sweep removes; a note can never name a file that is not such a temporary.
TEST_F(EncodeQueueRuns, NothingIsUnderTheOutputsNameUntilItIsDone) {
    auto q = makeQueue();
    q->setSettings(watched());
    q->enqueue({copy("long.mov", "long.mov")});
    const fs::path output = q->items()[0].outputURL;
    q->run();
    bool sawTemporary = false, sawOutputEarly = false;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (q->items()[0].status != EncodeItem::Status::running) return;
        if (!temporariesBeside(output).empty()) sawTemporary = true;
        if (fs::exists(output)) sawOutputEarly = true;
    });
    sampler.start(5);
    ASSERT_TRUE(waitFor([&] { return sawTemporary && notes() == 1; }));
    // The command shown names the output, not the temporary.
    const std::vector<std::string> words = q->commandLine(q->items()[0].id)->words();
    EXPECT_NE(std::find(words.begin(), words.end(), MediaPaths::ffmpegFileArgument(output)), words.end());
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    sampler.stop();
    EXPECT_FALSE(sawOutputEarly);
    ASSERT_EQ(q->items()[0].status, EncodeItem::Status::finished) << q->items()[0].errorMessage.value_or("");
    EXPECT_EQ(stream(probe(output), "video").value("codec_name", ""), "h264");
    EXPECT_EQ(temporariesBeside(output), std::vector<fs::path>{});
    EXPECT_EQ(notes(), 0u);

    // A killed run's note and temporary, and a note that names the user's own file.
    const fs::path root = EncodeOutputTemporary::defaultRoot();
    const fs::path left = EncodeOutputTemporary::beside(folder_ / "killed_compressed.mp4");
    std::ofstream(left) << "half a movie";
    ASSERT_TRUE(EncodeOutputTemporary::note(left, root));
    ASSERT_TRUE(EncodeOutputTemporary::note(output, root));
    const auto found = EncodeOutputTemporary::left(root);
    EXPECT_EQ(found.size(), 2u);
    EncodeOutputTemporary::removeLeft(found, root);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(output)) << "a note never removes what is not a temporary";
    EXPECT_EQ(notes(), 0u);
}

// The copied command, read back by sh, is the very list of words, and run by hand it makes
// the same file.
TEST_F(EncodeQueueRuns, TheCopiedCommandRunsAsItSays) {
    ORVIK_REQUIRE_TOOL("sh");
    auto q = makeQueue();
    const fs::path odd = copy("short.mov", "it's a \"clip\" $HOME -é.mov");
    q->enqueue({odd});
    q->run();
    ASSERT_TRUE(waitFor([&] { return allEnded(*q); }));
    const EncodeItem& it = q->items()[0];
    ASSERT_EQ(it.status, EncodeItem::Status::finished) << it.errorMessage.value_or("");
    auto line = q->commandLine(it.id);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->executable.is_absolute());

    auto split = mediatest::runTool({"sh", "-c", "set -- " + line->text() + "; printf '%s\\n' \"$@\""});
    ASSERT_EQ(split.exitCode, 0);
    std::string expected;
    for (const auto& w : line->words()) expected += w + "\n";
    EXPECT_EQ(split.out, expected);

    const fs::path queued = folder_ / "queued.mp4";
    fs::rename(it.outputURL, queued);
    auto byHand = mediatest::runTool({"sh", "-c", line->text() + " > /dev/null"}, true);
    ASSERT_EQ(byHand.exitCode, 0) << byHand.out;
    ASSERT_TRUE(fs::exists(it.outputURL));
    auto decoded = [](const fs::path& f) {
        return mediatest::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", f.string(), "-map", "0",
                                   "-f", "md5", "-"})
            .out;
    };
    EXPECT_EQ(decoded(it.outputURL), decoded(queued));
}

}  // namespace
