// The exact-frame renderer's debounce, kills and results, driven by a hand-turned clock and a
// stand-in ffmpeg so that nothing depends on how fast this machine is; then real ffmpeg runs.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/tools/burnin/BurnInPreviewRenderer.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

// Debounce waits that fire only when the test says so.
struct FakeClock {
    // The handle given back to the renderer. It is shared with the clock's list, so a cancel from
    // the renderer is seen later by elapse(), which skips the wait instead of removing it.
    struct Wait : BurnInPreviewRenderer::Task {
        std::function<void()> fire;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };
    std::vector<std::shared_ptr<Wait>> waits;
    // Grows by one for each wait asked for and is not emptied by elapse(), so a test can still
    // count and check the durations after the waits have run out.
    std::vector<std::chrono::milliseconds> asked;

    // The returned function holds a pointer to this clock, so the clock must outlive a renderer
    // that uses it. In the tests the renderer is a local of the test body and goes before the
    // fixture's members do.
    BurnInPreviewRenderer::Delay delay() {
        return [this](std::chrono::milliseconds ms, std::function<void()> fire) {
            auto w = std::make_shared<Wait>();
            w->fire = std::move(fire);
            waits.push_back(w);
            asked.push_back(ms);
            return w;
        };
    }
    // The waits run out; cancelled ones do nothing.
    void elapse() {
        // The list is taken out before anything fires, because a callback may ask for a new wait,
        // and pushing into the vector being walked would invalidate the loop. Such a new wait
        // stays for the next elapse(). The clear() is needed since a moved-from vector has no
        // promised contents.
        auto due = std::move(waits);
        waits.clear();
        for (auto& w : due)
            if (!w->cancelled) w->fire();
    }
};

// An ffmpeg that runs until the test ends it.
struct FakeRunner {
    // One started process as the renderer sees it. cancel() only notes the kill; the end is
    // reported separately by finish(), as a real process dies some time after it is told to.
    struct Run : BurnInPreviewRenderer::Task {
        fs::path executable;
        std::vector<std::string> arguments;
        fs::path folder;
        std::string script;  // subtitle.ass as ffmpeg would have read it
        std::function<void(BurnInPreviewRenderer::Outcome)> done;
        bool killed = false;
        void cancel() override { killed = true; }
        // Ends the run: writes the picture it was asked for, or fails.
        void finish(std::optional<std::string> error = std::nullopt) {
            if (!error) {
                // 64x36 is unlike the 1920x1080 of the request, so a test that finds this size
                // knows the image was read from the file written here.
                QImage frame(64, 36, QImage::Format_RGB32);
                frame.fill(Qt::darkCyan);
                frame.save(QString::fromStdString((folder / "preview.png").string()));
            }
            // A killed run reports no error even when one was passed in. The picture is still
            // written for a killed run without an error, so a late frame can lie in the folder.
            done({killed, killed ? std::nullopt : error});
        }
    };
    std::vector<std::shared_ptr<Run>> runs;

    BurnInPreviewRenderer::Runner runner() {
        return [this](const fs::path& exe, const std::vector<std::string>& args, const fs::path& wd,
                      std::function<void(BurnInPreviewRenderer::Outcome)> done) {
            auto r = std::make_shared<Run>();
            r->executable = exe;
            r->arguments = args;
            r->folder = wd;
            // Read at the moment of the start, since the folder is gone once the run has ended.
            // The renderer must therefore have written the script before it calls the runner; a
            // file that is not there leaves the script empty.
            std::ifstream in(wd / "subtitle.ass");
            r->script.assign(std::istreambuf_iterator<char>(in), {});
            r->done = std::move(done);
            runs.push_back(r);
            return r;
        };
    }
};

// Takes the machine's ffmpeg but sets the libass flag by hand, so the fake-run tests take the same
// branch whatever that build supports.
FFmpegRuntime runtime(bool libass) {
    FFmpegRuntime rt = enctest::systemRuntime();
    rt.hasLibass = libass;
    rt.architecture = FFmpegRuntime::hostArchitecture();
    return rt;
}

// The value following the first occurrence of a flag. A missing flag, or one that ends the list,
// gives an empty string, so a comparison with a real value fails instead of reading past the end.
std::string after(const std::vector<std::string>& args, const std::string& flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    return it == args.end() || it + 1 == args.end() ? std::string() : *(it + 1);
}

BurnInPreviewRenderer::Request request(double t, double width = 1920, double height = 1080) {
    BurnInPreviewRenderer::Request r;
    r.video = "/media/holiday.mp4";
    r.info.displaySize = {width, height};
    SubtitleCue c;
    c.start = 0;
    c.end = 10;
    c.text = "Hello";
    r.cues = {c};
    r.style = BurnInStyle::defaultStyle();
    r.timeSeconds = t;
    return r;
}

class BurnInPreviewRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        root_ = enctest::scratch("orvik-exact-frame");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A toolchain that has already found `rt`.
    std::unique_ptr<MediaToolchain> foundToolchain(const FFmpegRuntime& rt) {
        // The runtime is captured by copy because the lookup can run after this function's
        // reference parameter is gone.
        auto t = std::make_unique<MediaToolchain>([rt] { return FFmpegRuntime::Lookup(FFmpegRuntime::Found{rt}); });
        t->resolveIfNeeded();
        EXPECT_TRUE(enctest::waitFor([&] { return !t->isResolving(); }, 30));
        return t;
    }
    // The renderer gets a plain pointer to the toolchain, so callers declare the toolchain first
    // and it is destroyed last. Work folders go under root_, which is what folderEmpty() looks at.
    std::unique_ptr<BurnInPreviewRenderer> renderer(MediaToolchain& toolchain) {
        BurnInPreviewRenderer::Services s;
        s.toolchain = &toolchain;
        s.delay = clock_.delay();
        s.runner = runner_.runner();
        s.workRoot = root_;
        return std::make_unique<BurnInPreviewRenderer>(s);
    }
    bool folderEmpty() const { return fs::is_empty(root_); }

    fs::path root_;
    FakeClock clock_;
    FakeRunner runner_;
};

TEST_F(BurnInPreviewRendererTest, ABurstOfRequestsStartsOneRunForTheLast) {
    auto toolchain = foundToolchain(runtime(true));
    auto r = renderer(*toolchain);
    r->schedule(request(1));
    r->schedule(request(2));
    r->schedule(request(3));
    EXPECT_TRUE(runner_.runs.empty()) << "nothing runs before the wait is out";
    EXPECT_FALSE(r->isRendering());
    ASSERT_EQ(clock_.asked.size(), 3u);
    for (auto ms : clock_.asked) EXPECT_EQ(ms, std::chrono::milliseconds(250));
    clock_.elapse();
    // Three waits were handed out and elapse() fires those not cancelled, so one run means the
    // first two no longer lead to a render.
    ASSERT_EQ(runner_.runs.size(), 1u);
    EXPECT_EQ(after(runner_.runs[0]->arguments, "-ss"), "3");
    EXPECT_TRUE(r->isRendering());
    EXPECT_EQ(runner_.runs[0]->executable, runtime(true).url);
    runner_.runs[0]->finish();
    EXPECT_FALSE(r->isRendering());
    EXPECT_EQ(r->image().size(), QSize(64, 36));
    EXPECT_FALSE(r->errorMessage());
    EXPECT_TRUE(folderEmpty()) << "the work folder goes once ffmpeg has ended";
}

TEST_F(BurnInPreviewRendererTest, ANewRequestKillsTheRunningFfmpegWithoutAMessage) {
    auto toolchain = foundToolchain(runtime(true));
    auto r = renderer(*toolchain);
    r->schedule(request(1));
    clock_.elapse();
    ASSERT_EQ(runner_.runs.size(), 1u);
    r->schedule(request(2));
    EXPECT_TRUE(runner_.runs[0]->killed) << "killed at once, not awaited";
    // This end arrives after request 2 was scheduled, with a picture on disk and the killed flag
    // set. It must leave neither image nor message, yet still clear the folder.
    runner_.runs[0]->finish();  // the killed run reports its end
    EXPECT_FALSE(r->errorMessage());
    EXPECT_TRUE(r->image().isNull());
    EXPECT_FALSE(r->isRendering());
    EXPECT_TRUE(folderEmpty());
    EXPECT_EQ(runner_.runs.size(), 1u) << "the newer request waits out its own debounce";
    clock_.elapse();
    ASSERT_EQ(runner_.runs.size(), 2u);
    EXPECT_EQ(after(runner_.runs[1]->arguments, "-ss"), "2");
    runner_.runs[1]->finish();
    EXPECT_FALSE(r->image().isNull());
}

TEST_F(BurnInPreviewRendererTest, ASupersededSuccessIsNotShownButItsFolderGoes) {
    auto toolchain = foundToolchain(runtime(true));
    auto r = renderer(*toolchain);
    r->schedule(request(1));
    clock_.elapse();
    r->schedule(request(2));
    // The old run had already written its frame and exits 0 as the kill lands.
    runner_.runs[0]->killed = false;
    // With the flag reset, the outcome looks like a plain success with a picture. The renderer has
    // to know by itself that request 2 has replaced this run; the outcome does not tell it.
    runner_.runs[0]->finish();
    EXPECT_TRUE(r->image().isNull());
    EXPECT_TRUE(folderEmpty());
}

TEST_F(BurnInPreviewRendererTest, CancelDuringTheWaitRendersNothingAndClears) {
    auto toolchain = foundToolchain(runtime(true));
    auto r = renderer(*toolchain);
    r->schedule(request(1));
    clock_.elapse();
    runner_.runs[0]->finish();
    ASSERT_TRUE(r->hasContent());
    r->schedule(request(2));
    r->cancel();
    // The wait for request 2 is still in the clock's list, so letting it run out shows that
    // cancel() reached it: the count of runs stays at 1.
    clock_.elapse();
    EXPECT_EQ(runner_.runs.size(), 1u);
    EXPECT_TRUE(r->image().isNull());
    EXPECT_FALSE(r->errorMessage());
    EXPECT_FALSE(r->isRendering());
    EXPECT_FALSE(r->hasContent());
}

TEST_F(BurnInPreviewRendererTest, FailuresKeepTheLastFrameAndSayWhy) {
    auto toolchain = foundToolchain(runtime(true));
    auto r = renderer(*toolchain);
    r->schedule(request(1));
    clock_.elapse();
    runner_.runs[0]->finish();
    const QImage shown = r->image();
    // ffmpeg fails: its own words.
    r->schedule(request(2));
    clock_.elapse();
    runner_.runs[1]->finish(std::string("Invalid data found when processing input"));
    EXPECT_EQ(r->errorMessage(), std::optional<std::string>("Invalid data found when processing input"));
    EXPECT_EQ(r->image(), shown);
    // ffmpeg succeeds but leaves no picture.
    r->schedule(request(3));
    clock_.elapse();
    // Calls done directly, because finish() without an error would write the picture. A default
    // outcome is neither killed nor failed, which leaves the missing file as the sole sign of
    // trouble.
    runner_.runs[2]->done({});
    EXPECT_EQ(r->errorMessage(), std::optional<std::string>("Could not render the preview frame."));
    EXPECT_EQ(r->image(), shown);
    EXPECT_FALSE(r->isRendering());
    EXPECT_TRUE(folderEmpty());
}

TEST_F(BurnInPreviewRendererTest, AWorkFolderThatCannotBeMadeIsTheMessage) {
    auto toolchain = foundToolchain(runtime(true));
    BurnInPreviewRenderer::Services s;
    s.toolchain = toolchain.get();
    s.delay = clock_.delay();
    s.runner = runner_.runner();
    s.workRoot = root_ / "a-file";
    // The temporary stream closes at the end of this statement, so a regular file stands where the
    // work root should be and no folder can be made beneath it.
    std::ofstream(*s.workRoot) << "x";
    BurnInPreviewRenderer r(s);
    r.schedule(request(1));
    clock_.elapse();
    EXPECT_TRUE(runner_.runs.empty());
    ASSERT_TRUE(r.errorMessage());
    EXPECT_FALSE(r.isRendering());
}

TEST_F(BurnInPreviewRendererTest, WithoutLibassNoProcessStartsAndTheToolchainSaysWhy) {
    auto toolchain = foundToolchain(runtime(false));
    auto r = renderer(*toolchain);
    r->schedule(request(1));
    clock_.elapse();
    EXPECT_TRUE(runner_.runs.empty());
    EXPECT_EQ(r->errorMessage(), toolchain->unavailableMessage());
    // The comparison above would also hold if both messages were absent, so this makes sure there
    // is one.
    ASSERT_TRUE(r->errorMessage());
    EXPECT_FALSE(r->isRendering());
    EXPECT_TRUE(folderEmpty()) << "no work folder is made";
}

TEST_F(BurnInPreviewRendererTest, ARequestMadeWhileFfmpegIsBeingFoundRendersOnceFound) {
    // Written here and read by the lookup on another thread, hence atomic. It is declared before
    // the toolchain because the lookup holds a reference to it.
    std::atomic<bool> release{false};
    const FFmpegRuntime rt = runtime(true);
    MediaToolchain toolchain([&release, rt] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return FFmpegRuntime::Lookup(FFmpegRuntime::Found{rt});
    });
    auto r = renderer(toolchain);
    r->schedule(request(4));
    // The debounce runs out while the lookup is still blocked. The clock is not turned again in
    // this test, so the run must be started by the toolchain's answer alone.
    clock_.elapse();
    EXPECT_TRUE(runner_.runs.empty());
    EXPECT_FALSE(r->errorMessage()) << "still looking is no failure";
    release = true;
    ASSERT_TRUE(enctest::waitFor([&] { return !runner_.runs.empty(); }, 30));
    EXPECT_EQ(after(runner_.runs[0]->arguments, "-ss"), "4");
    runner_.runs[0]->finish();
    EXPECT_FALSE(r->image().isNull());
}

TEST_F(BurnInPreviewRendererTest, TheOneFrameJob) {
    auto toolchain = foundToolchain(runtime(true));
    auto r = renderer(*toolchain);
    struct Case {
        double time;
        const char* text;
    };
    // Times are written with at most three decimals and no trailing zeros: 100.123456 becomes
    // 100.123 and 12.5 stays 12.5. A negative time is raised to 0.
    for (const Case c : {Case{42.0, "42"}, Case{12.5, "12.5"}, Case{100.123456, "100.123"}, Case{-3, "0"}}) {
        r->schedule(request(c.time));
        clock_.elapse();
        auto run = runner_.runs.back();
        EXPECT_EQ(after(run->arguments, "-ss"), c.text) << c.time;
        const std::vector<std::string>& a = run->arguments;
        // Both names are relative, so they resolve only with the work folder as ffmpeg's working
        // directory. That also keeps path characters that would need escaping out of the filter
        // string.
        EXPECT_EQ(after(a, "-vf"), "subtitles=filename=subtitle.ass:fontsdir=fonts");
        EXPECT_EQ(after(a, "-frames:v"), "1");
        // Seeking before the input makes ffmpeg restart timestamps near zero. With -copyts a frame
        // at 42 keeps its time, so the subtitles filter picks the cue for 42 and not the one for
        // 0.
        EXPECT_NE(std::find(a.begin(), a.end(), "-copyts"), a.end());
        EXPECT_NE(std::find(a.begin(), a.end(), "-an"), a.end());
        EXPECT_NE(std::find(a.begin(), a.end(), "-sn"), a.end());
        EXPECT_LT(std::find(a.begin(), a.end(), "-ss"), std::find(a.begin(), a.end(), "-i"))
            << "the seek stands before the input";
        EXPECT_EQ(a.back(), "file:" + (run->folder / "preview.png").string());
        EXPECT_NE(run->script.find("Title: preview"), std::string::npos);
        run->finish();
    }
    // A display height of 0 is taken as 16:9.
    r->schedule(request(1, 640, 0));
    clock_.elapse();
    // The requested width of 640 leaves no trace either: the script falls back to 1080 lines, and
    // 1080 x 16 / 9 = 1920.
    EXPECT_NE(runner_.runs.back()->script.find("PlayResX: 1920"), std::string::npos);
    EXPECT_NE(runner_.runs.back()->script.find("PlayResY: 1080"), std::string::npos);
    runner_.runs.back()->finish();
}

// The real thing: ffmpeg renders the frame; a file it cannot read is its own message.
TEST_F(BurnInPreviewRendererTest, RealFfmpegRendersTheFrameOrSaysWhy) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path video = root_ / "clip.mp4";
    enctest::makeClip(video, "320x180", 2);
    auto toolchain = foundToolchain(runtime(true));
    // Delay and runner are left unset here, so the renderer uses its own timer and starts a real
    // process.
    BurnInPreviewRenderer::Services s;
    s.toolchain = toolchain.get();
    // A folder of its own, because root_ also holds the clip and would never be empty.
    s.workRoot = root_ / "work";
    fs::create_directories(*s.workRoot);
    BurnInPreviewRenderer r(s);
    BurnInPreviewRenderer::Request q = request(1, 320, 180);
    q.video = video;
    r.schedule(q);
    // Stops on a message as well as on an image, so a failing ffmpeg is reported at once instead
    // of after the full wait.
    ASSERT_TRUE(enctest::waitFor([&] { return !r.image().isNull() || r.errorMessage(); }, 60));
    EXPECT_FALSE(r.errorMessage()) << *r.errorMessage();
    EXPECT_EQ(r.image().size(), QSize(320, 180));
    ASSERT_TRUE(enctest::waitFor([&] { return !r.isRendering(); }, 10));
    EXPECT_TRUE(fs::is_empty(*s.workRoot));

    q.video = root_ / "missing.mp4";
    r.schedule(q);
    // Waits on the message alone: the first frame is still shown, so a check on the image would
    // pass immediately. The message was absent after the first render, so one seen now belongs to
    // the second.
    ASSERT_TRUE(enctest::waitFor([&] { return r.errorMessage().has_value(); }, 60));
    EXPECT_NE(r.errorMessage()->find("missing.mp4"), std::string::npos) << *r.errorMessage();
    EXPECT_EQ(r.image().size(), QSize(320, 180)) << "the last frame stays";
    ASSERT_TRUE(enctest::waitFor([&] { return !r.isRendering(); }, 10));
    EXPECT_TRUE(fs::is_empty(*s.workRoot));
}

}  // namespace
