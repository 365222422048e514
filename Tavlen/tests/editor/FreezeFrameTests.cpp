// The freeze frame of a project against the real ffmpeg: the still written from the frame at
// the playhead (judged by ffprobe and compared with ffmpeg's own frame), the still clip's place
// and length, the one undo step, the busy toolbar button and its key, the refusals, and runs
// that another document, an edit of the clip or the closing project overtake.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/freeze/FreezeFrameProvenance.h"
#include "Tavlen/editor/freeze/FreezeFrameRun.h"
#include "Tavlen/editor/preview/TransportBar.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/editor/toolbar/ToolbarControls.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "core/media/FileURL.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

// Runs freezes on a project whose main track holds a generated four-second movie followed by a
// second clip of it. A freeze is started by the toolbar button, by `freezeFrameAtPlayhead`, or by
// `freezeFrame` with a callback, and it finishes later, so a test waits for `isFreezing` to drop
// or for the outcome. It then judges the timeline, the notice and the PNG files in the temporary
// folder, and in the main test the pixels as well. The last test calls the still's naming and
// saving directly, with no project.
constexpr const char* kNotReady = "The video engine is not ready yet.";
constexpr const char* kClipChanged = "The clip changed while the freeze frame was being prepared. Try again.";

// "WxH frames" of a file as ffprobe counts them.
std::string probeStill(const fs::path& file) {
    // `-count_frames` decodes the stream, so the last figure is the number of pictures read and
    // not a header's claim. The newline ffprobe prints stays in the result: one still gives
    // "320x240x1\n".
    return mediatest::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=width,height,nb_read_frames", "-of", "csv=p=0:s=x", file.string()})
        .out;
}

// The picture as 8-bit RGB, decoded by ffmpeg; `at` seeks (accurately) in a movie.
std::string rgbOf(const fs::path& file, std::optional<double> at = std::nullopt) {
    std::vector<std::string> args{"ffmpeg", "-v", "error"};
    if (at) {
        args.push_back("-ss");
        // `std::to_string` keeps six decimals, so 1.5 + 1/30 becomes "1.533333", just below the
        // time of frame 46. The accurate seek drops the frames before that point and frame 46 is
        // the first one kept.
        args.push_back(std::to_string(*at));
    }
    for (const char* a : {"-i"}) args.push_back(a);
    args.push_back(file.string());
    for (const char* a : {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}) args.push_back(a);
    return mediatest::runTool(args).out;
}

// The picture of the movie's frame whose time stamp is exactly `seconds`, as ffmpeg decodes it
// to 8-bit RGB; empty when no frame has that time.
std::string rgbAtExactTime(const fs::path& movie, const std::string& seconds) {
    // A bare comma would end the filter, so ffmpeg must receive it escaped with a backslash. The
    // comparison is exact, so it suits times such as 1.5 that both the time stamp and a double
    // hold without rounding.
    return mediatest::runTool({"ffmpeg", "-v", "error", "-i", movie.string(), "-vf", "select=eq(t\\," + seconds + ")",
                               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"})
        .out;
}

int maxDifference(const std::string& a, const std::string& b) {
    // Unequal sizes or no data count as the largest difference, so a failed ffmpeg run cannot pass
    // for a match.
    if (a.size() != b.size() || a.empty()) return 255;
    int most = 0;
    // The casts matter where `char` is signed: bytes 255 and 0 would otherwise read as -1 and 0
    // and differ by 1 instead of 255.
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return most;
}

double meanDifference(const std::string& a, const std::string& b) {
    // The average runs over bytes, three to a pixel, and bad input gives 255 as in
    // `maxDifference`.
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    return sum / static_cast<double>(a.size());
}

std::vector<fs::path> pngsIn(const fs::path& folder) {
    std::vector<fs::path> out;
    // Subfolders are not entered, so pictures kept under the test's cache folder do not count as
    // stills left beside the project.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".png") out.push_back(e.path());
    return out;
}

struct FreezeFrame : ::testing::Test {
    FreezeFrame() { ensureApplication(); }

    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        // testsrc2 changes every frame, so a frame off by one shows in the pixels.
        source = tmp / "Interview Take.mp4";
        // Keyframes lie at most 30 frames apart and the movie has 120 frames. 1.5 s is frame 45,
        // so reaching it generally means decoding on from an earlier keyframe, where an off-by-one
        // would show.
        const mediatest::ToolResult made = mediatest::runTool(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=4", "-c:v",
             "libx264", "-pix_fmt", "yuv420p", "-g", "30", source.string()});
        ASSERT_EQ(made.exitCode, 0);
        project = makeProject(true);
    }

    std::unique_ptr<VideoEditProject> makeProject(bool withEngine) {
        ProjectServices services;
        const fs::path ffmpeg = mediatest::ffmpegPath();
        // The engine is a function that may answer with no path; the empty answer stands for a
        // machine where ffmpeg is not ready yet. The path is captured by value because the project
        // calls the function after this method has returned.
        if (withEngine) services.videoEngine = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
        else services.videoEngine = [] { return std::optional<fs::path>(); };
        auto p = std::make_unique<VideoEditProject>(std::move(services));
        p->setVisible(false);
        p->setDocumentURL(tmp / "Film.orvik");  // stills go beside the project file
        return p;
    }

    // The source on the main track at 0 (4 s), and a second clip after it.
    void layOut(VideoEditProject& p) {
        // The clips are members of the fixture, so their ids stay known to the tests and the same
        // two clips can be laid out in several projects. Together they fill [0, 6): the source's 4
        // s, then its first 2 s again.
        TimelineState s;
        s.frameRate = ProjectFrameRate::fps30;
        clip.sourceURL = FileURL::fromPath(source);
        clip.sourceDuration = 4;
        clip.timelineStart = 0;
        next.sourceURL = clip.sourceURL;
        next.sourceDuration = 2;
        next.timelineStart = 4;
        s.mainClips = {clip, next};
        p.setState(s);
        // The history has to start empty, or the check that one undo takes a whole freeze back
        // would also count the layout.
        p.removeAllUndoActions();
    }

    // This also returns true at once when no freeze was started, so the tests check `isFreezing`
    // or the resulting clips besides.
    bool waitForFreeze(VideoEditProject& p) { return waitUntil([&] { return !p.isFreezing(); }); }

    // Members are destroyed in reverse order, so the project declared last goes first, while its
    // folder and the cache setting still exist. The folder must also come before `cache`, whose
    // value is built from it.
    TempFolder tmp;
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    fs::path source;
    EditClip clip, next;
    std::unique_ptr<VideoEditProject> project;
};

}  // namespace

TEST_F(FreezeFrame, TheFrameAtThePlayheadBecomesATwoSecondStillThere) {
    VideoEditProject& p = *project;
    layOut(p);
    PlayerClock clock{1.0 / 30};
    TimelineToolbar bar(p, clock);
    // The seek comes before the refresh, so the button is judged for the new playhead; the later
    // seeks in these tests keep the same order.
    clock.seek(1.5);
    bar.refresh();
    ASSERT_TRUE(bar.freezeButton()->isEnabled());
    EXPECT_EQ(bar.freezeButton()->shortcut().toString().toStdString(), "Ctrl+Shift+F");

    // Built before the click, so its text has to follow the project's changes while it is alive,
    // not just its state at construction.
    TransportBar transport(p);
    int busySignals = 0;
    QObject::connect(&p, &VideoEditProject::isFreezingChanged, [&] { ++busySignals; });
    bar.freezeButton()->click();
    EXPECT_TRUE(p.isFreezing());
    EXPECT_EQ(p.importingCount(), 1) << "counts as an import while it runs";
    EXPECT_FALSE(transport.importIndicator().isHidden());
    EXPECT_EQ(transport.importText().text().toStdString(), "Freezing…") << "the transport says what runs";
    EXPECT_TRUE(bar.freezeButton()->isBusy());
    EXPECT_FALSE(bar.freezeButton()->isEnabled()) << "busy while a freeze runs";
    EXPECT_FALSE(p.canFreezeAtPlayhead());
    {
        // The spinner of the disabled busy button is drawn dark enough to read as running.
        const QImage look = bar.freezeButton()->grab().toImage();
        // Counting pixels darker than grey 110 proves that something visible is drawn without
        // fixing the spinner's angle, which depends on the moment of the grab.
        int dark = 0;
        for (int y = 0; y < look.height(); ++y)
            for (int x = 0; x < look.width(); ++x) dark += qGray(look.pixel(x, y)) < 110;
        EXPECT_GT(dark, 3);
    }
    ASSERT_TRUE(waitForFreeze(p));
    EXPECT_EQ(busySignals, 2) << "on and off, once each";
    EXPECT_EQ(p.importingCount(), 0);
    EXPECT_TRUE(transport.importIndicator().isHidden());
    EXPECT_EQ(transport.importText().text().toStdString(), "Adding…");
    EXPECT_FALSE(bar.freezeButton()->isBusy());
    EXPECT_FALSE(p.notice()) << "an exact frame leaves no remark";

    // Head [0, 1.5), still [1.5, 3.5), tail [3.5, 6), the next clip moved by 2 s.
    const TimelineState& s = p.state();
    // The 4 s clip is cut at 1.5 s into 1.5 s and 2.5 s with the 2 s still between them, so the
    // tail ends at 6 s, where the next clip now starts instead of at 4 s. The head keeps the
    // original clip's id.
    ASSERT_EQ(s.mainClips.size(), 4u);
    EXPECT_EQ(s.mainClips[0].id, clip.id);
    EXPECT_NEAR(s.mainClips[0].sourceDuration, 1.5, 1e-9);
    const EditClip& still = s.mainClips[1];
    EXPECT_NEAR(still.timelineStart, 1.5, 1e-9);
    EXPECT_NEAR(still.timelineDuration(), 2, 1e-9);
    EXPECT_TRUE(still.isMuted);
    EXPECT_NEAR(s.mainClips[2].timelineStart, 3.5, 1e-9);
    EXPECT_NEAR(s.mainClips[2].sourceStart, 1.5, 1e-9);
    EXPECT_NEAR(s.mainClips[3].timelineStart, 6, 1e-9);
    EXPECT_EQ(p.selection().clipIDs, std::set<platform::Uuid>{still.id});

    // The PNG beside the project, named after the clip and the time.
    ASSERT_TRUE(still.stillImageURL);
    const fs::path png = *FileURL::toPath(*still.stillImageURL);
    // The name is the source's without its extension, then minutes, seconds and hundredths: 1.5 s
    // gives 00m01s50.
    EXPECT_EQ(png, tmp / "Interview Take-freeze-00m01s50.png");
    EXPECT_EQ(probeStill(png), "320x240x1\n") << "one 320 × 240 picture";
    // The two limits work as a pair: under 1.5 for the right frame and over 3 for the one 1/30 s
    // later, so the test can tell neighbouring frames apart.
    EXPECT_LT(meanDifference(rgbOf(png), rgbOf(source, 1.5)), 1.5) << "ffmpeg's frame at 1.5 s";
    EXPECT_GT(meanDifference(rgbOf(png), rgbOf(source, 1.5 + 1.0 / 30)), 3) << "and not its neighbour";
    // The same pixels as ffmpeg's frame stamped exactly 1.5 s.
    const std::string exact = rgbAtExactTime(source, "1.5");
    // Three bytes for each of 320 × 240 pixels make 230400. Checking the size first separates a
    // missing reference frame from a wrong still, since `maxDifference` would answer 255 for both.
    ASSERT_EQ(exact.size(), 320u * 240u * 3u) << "ffmpeg has a frame at exactly 1.5 s";
    const int most = maxDifference(rgbOf(png), exact);
    std::printf("freeze still against ffmpeg's frame at 1.5 s: mean %.3f, most %d of 255\n", meanDifference(rgbOf(png), exact), most);
    EXPECT_EQ(most, 0);
    // The clip plays a video made from the PNG.
    const fs::path movie = *FileURL::toPath(still.sourceURL);
    // Only the size is compared, as a prefix; the number of frames in the still's video is left
    // open.
    EXPECT_NE(probeStill(movie).rfind("320x240x", 0), std::string::npos) << probeStill(movie);
    ASSERT_TRUE(still.info);
    EXPECT_EQ(still.info->displaySize.width, 320);

    // One undo takes it all back.
    ASSERT_TRUE(p.canUndo());
    p.undo();
    EXPECT_FALSE(p.canUndo()) << "a single step";
    ASSERT_EQ(p.state().mainClips.size(), 2u);
    // Whole clips are compared, so the undo must restore the id, the trim and the place alike, not
    // just the number of clips.
    EXPECT_EQ(p.state().mainClips[0], clip);
    EXPECT_EQ(p.state().mainClips[1], next);

    // A second freeze at the same time names its still "-2".
    p.redo();
    p.clearSelection();
    p.undo();
    clock.seek(1.5);
    bar.refresh();
    p.freezeFrameAtPlayhead();
    ASSERT_TRUE(waitForFreeze(p));
    ASSERT_EQ(p.state().mainClips.size(), 4u);
    EXPECT_EQ(*FileURL::toPath(*p.state().mainClips[1].stillImageURL), tmp / "Interview Take-freeze-00m01s50-2.png");
}

TEST_F(FreezeFrame, AFreezeStillCannotBeFrozenAgain) {
    VideoEditProject& p = *project;
    layOut(p);
    PlayerClock clock{1.0 / 30};
    TimelineToolbar bar(p, clock);
    clock.seek(2);
    bar.refresh();
    bar.freezeButton()->click();
    ASSERT_TRUE(waitForFreeze(p));
    // Four clips prove that the freeze landed; otherwise the disabled button below could come from
    // a failed run.
    ASSERT_EQ(p.state().mainClips.size(), 4u);
    // The still covers [2, 4), so 2.5 s lies inside it.
    clock.seek(2.5);
    bar.refresh();
    EXPECT_FALSE(bar.freezeButton()->isEnabled()) << "the selected still lies under the playhead";
    p.clearSelection();
    EXPECT_FALSE(bar.freezeButton()->isEnabled()) << "and it is the main-track clip there";
    // Calling the project directly passes by the disabled button, so the refusal has to come from
    // the project itself.
    p.freezeFrameAtPlayhead();
    EXPECT_FALSE(p.isFreezing());
}

TEST_F(FreezeFrame, RefusesWithoutTheVideoEngineOrATarget) {
    auto p = makeProject(false);
    layOut(*p);
    p->setPlayheadTime(1);
    // A missing engine does not make the playhead unfit for a freeze; it is reported when the
    // freeze is asked for.
    ASSERT_TRUE(p->canFreezeAtPlayhead());
    p->freezeFrameAtPlayhead();
    EXPECT_EQ(p->notice(), std::optional<std::string>(kNotReady));
    EXPECT_FALSE(p->isFreezing());
    EXPECT_EQ(p->importingCount(), 0);
    EXPECT_EQ(p->state().mainClips.size(), 2u);

    // Nothing under the playhead: silence, not a notice.
    p->setNotice(std::nullopt);
    // The track ends at 6 s, so no clip lies at 9 s.
    p->setPlayheadTime(9);
    EXPECT_FALSE(p->canFreezeAtPlayhead());
    p->freezeFrameAtPlayhead();
    EXPECT_FALSE(p->notice());

    std::optional<FreezeOutcome> outcome;
    // The refusal arrives during the call, which is why the outcome is read with no wait.
    p->freezeFrame(clip.id, 1, 2, {}, [&](FreezeOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(outcome && outcome->failed());
    EXPECT_EQ(outcome->failed()->message, kNotReady);
    // The engine is missing here too, yet the message is about the frame: an unknown clip is
    // refused before the engine is asked for.
    p->freezeFrame(platform::Uuid::random(), 1, 2, {}, [&](FreezeOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(outcome && outcome->failed());
    EXPECT_EQ(outcome->failed()->message.rfind("Orvik cannot freeze that frame.", 0), 0u);
    EXPECT_FALSE(p->notice()) << "the AI's refusals stay off the notice";
}

TEST_F(FreezeFrame, TheAIEntryGetsTheStillAndItsProvenance) {
    VideoEditProject& p = *project;
    layOut(p);
    int performed = 0;
    std::optional<FreezeOutcome> outcome, second;
    // The fourth argument receives the timeline edit as a function and has to call it; the caller
    // can thus wrap the edit in work of its own. Other tests pass `{}` and the edit is still made.
    p.freezeFrame(
        clip.id, 1, 3,
        [&](const std::function<void()>& edit) {
            ++performed;
            edit();
        },
        [&](FreezeOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(p.isFreezing());
    // The second request is turned away during the call and the first run goes on undisturbed, as
    // its outcome below shows.
    p.freezeFrame(clip.id, 2, 3, {}, [&](FreezeOutcome o) { second = std::move(o); });
    ASSERT_TRUE(second && second->failed());
    EXPECT_EQ(second->failed()->message, "Orvik is already making a freeze frame. Try again in a moment.");
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(p.isFreezing());
    EXPECT_EQ(performed, 1);
    ASSERT_TRUE(outcome->frozen()) << outcome->failed()->message;
    const EditClip* still = p.state().clip(outcome->frozen()->stillID);
    ASSERT_NE(still, nullptr);
    EXPECT_NEAR(still->timelineDuration(), 3, 1e-9) << "the length asked for";
    EXPECT_FALSE(outcome->frozen()->usedNearestFrame);

    const FreezeFrameProvenance record = FreezeFrameProvenance::fromJSON(outcome->frozen()->record);
    EXPECT_EQ(record.sourceClipID, clip.id);
    EXPECT_EQ(record.sourceFile, source.string());
    EXPECT_TRUE(record.sourceFileUnchanged);
    ASSERT_TRUE(record.sourceFileIdentity);
    EXPECT_EQ(record.sourceFileIdentity->bytes, fs::file_size(source));
    // 600 ticks of 1/600 s is exactly 1 s, so the flags say valid without rounded and the drift is
    // zero.
    EXPECT_EQ(record.requestedSourceTime, (ProvenanceTime{600, 600, 0, 1, 1.0}));
    EXPECT_EQ(record.actualSourceTime.value, 600);
    EXPECT_EQ(record.driftSourceSeconds, 0.0);
    EXPECT_TRUE(record.requestedInUsedWindow);
    EXPECT_TRUE(record.actualInUsedWindow);
    // The window is the clip's span before the cut, [0, 4), not the 1 s head left after the still
    // was put in.
    EXPECT_EQ(record.windowEnd, 4.0);
    EXPECT_EQ(fs::path(record.imageFile), *FileURL::toPath(*still->stillImageURL));
    ASSERT_TRUE(record.imageIdentity);
    EXPECT_EQ(record.imageIdentity->bytes, fs::file_size(record.imageFile));
}

TEST_F(FreezeFrame, ANewDocumentMeanwhileLandsNothingAndSaysNothing) {
    VideoEditProject& p = *project;
    layOut(p);
    p.setPlayheadTime(1);
    p.freezeFrameAtPlayhead();
    ASSERT_TRUE(p.isFreezing());
    // The new generation begins before the event loop turns again, so the run is sure to be
    // overtaken and its result must be dropped.
    p.startNewDocumentGeneration();
    ASSERT_TRUE(waitForFreeze(p));
    EXPECT_EQ(p.state().mainClips.size(), 2u);
    EXPECT_FALSE(p.notice());
    EXPECT_EQ(p.importingCount(), 0);
    EXPECT_TRUE(pngsIn(tmp.path()).empty()) << "no still left behind";

    // The AI is told why.
    std::optional<FreezeOutcome> outcome;
    // The same interruption is silent for the toolbar's path but still ends the callback's path
    // with a reason, so a caller is not left waiting.
    p.freezeFrame(clip.id, 1, 2, {}, [&](FreezeOutcome o) { outcome = std::move(o); });
    p.startNewDocumentGeneration();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->failed()->message, "The project changed while the freeze frame was being prepared.");
    EXPECT_FALSE(p.notice());
}

TEST_F(FreezeFrame, AClipTrimmedMeanwhileIsNotFrozen) {
    VideoEditProject& p = *project;
    layOut(p);
    p.setPlayheadTime(1);
    p.freezeFrameAtPlayhead();
    // The clip trimmed to 3.5 s still contains the frame at 1 s, so the refusal comes from the
    // change to the clip and not from a frame out of reach.
    p.mutate([&](TimelineState& s) { s.editableClip(clip.id)->sourceDuration = 3.5; });
    ASSERT_TRUE(waitForFreeze(p));
    EXPECT_EQ(p.notice(), std::optional<std::string>(kClipChanged));
    EXPECT_EQ(p.state().mainClips.size(), 2u);
    EXPECT_TRUE(pngsIn(tmp.path()).empty());
    EXPECT_EQ(p.importingCount(), 0);
}

TEST_F(FreezeFrame, ClosingTheProjectStopsAndJoinsTheRun) {
    for (int i = 0; i < 3; ++i) {
        auto p = makeProject(true);
        layOut(*p);
        p->setPlayheadTime(1 + i * 0.5);
        p->freezeFrameAtPlayhead();
        ASSERT_TRUE(p->isFreezing());
        // Let the run get some way in, a little further each time.
        for (int k = 0; k < i * 20; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        p.reset();
    }
    // Events still queued after the last project is gone are delivered here, before the folder is
    // checked for all three rounds together.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pngsIn(tmp.path()).empty()) << "no still of a closed project is left";
}

TEST_F(FreezeFrame, AFrameBetweenFramesTakesTheNearestAndSaysSo) {
    VideoEditProject& p = *project;
    layOut(p);
    // A 24 fps project: half a frame is 1/48 s; 1.0255 s lies 0.0255 s past a 30 fps frame.
    TimelineState s = p.state();
    s.frameRate = ProjectFrameRate::fps24;
    p.setState(s);
    std::optional<FreezeOutcome> outcome;
    // 1.0255 s is 615.3 ticks of 1/600 s and is stored as 615, or 1.025 s. The frame used starts
    // at 1 s, so the drift is 1 - 1.025 = -0.025 s, more than the half frame of about 0.0208 s.
    p.freezeFrame(clip.id, 1.0255, 2, {}, [&](FreezeOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->frozen()) << outcome->failed()->message;
    const FreezeFrameProvenance record = FreezeFrameProvenance::fromJSON(outcome->frozen()->record);
    EXPECT_EQ(record.requestedSourceTime.flags, 3u) << "valid and rounded to 1/600 s";
    ASSERT_TRUE(record.driftSourceSeconds);
    EXPECT_NEAR(*record.driftSourceSeconds, -0.025, 1e-9) << "the frame shown then starts at 1 s";
    EXPECT_TRUE(outcome->frozen()->usedNearestFrame);
    // The remark about the nearest frame reaches the notice even when the freeze came with a
    // callback, unlike the refusals, which go to the callback alone.
    EXPECT_EQ(p.notice().has_value(), outcome->frozen()->usedNearestFrame);
    if (outcome->frozen()->usedNearestFrame) {
        EXPECT_EQ(*p.notice(), "This clip has no frame exactly at the playhead, so the nearest one was used.");
    }
}

// The still takes the first free name however many are taken: a thousand earlier stills of
// the same clip and time still leave room for the next one.
TEST(FreezeStillName, TheFirstFreeNumberIsTakenHoweverManyAreTaken) {
    TempFolder tmp("orvik-freeze-names");
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // With nothing in the folder the name carries no number; the first one added later is "-2".
    const fs::path first = FreezeRequest::saveStill(image, "Take", 1.5, tmp.path());
    EXPECT_EQ(first, tmp / "Take-freeze-00m01s50.png");
    const std::string base = (tmp / "Take-freeze-00m01s50").string();
    struct Row {
        int takenUpTo;  // "-2" … "-N" exist beside the first
        const char* next;
    };
    // The rows build on each other, since the files of one row stay for the next. They cross from
    // three digits to four and then go well past a thousand.
    for (const Row row : {Row{998, "-999"}, Row{999, "-1000"}, Row{1200, "-1201"}}) {
        for (int n = 2; n <= row.takenUpTo; ++n) {
            const fs::path taken = base + "-" + std::to_string(n) + ".png";
            // One byte is enough to occupy a name, and names already there are left alone, so the
            // real first still and earlier fillers are not rewritten.
            if (!fs::exists(taken)) std::ofstream(taken) << "x";
        }
        const fs::path made = FreezeRequest::saveStill(image, "Take", 1.5, tmp.path());
        EXPECT_EQ(made, fs::path(base + row.next + ".png"));
        // Reading the size back proves that a real picture was written under the new name and not
        // that a one-byte filler was returned.
        EXPECT_EQ(QImage(QString::fromStdString(made.string())).size(), QSize(8, 6));
        // The new still is removed so that the next row fills that number itself: "-999" made in
        // the first row becomes a filler in the second.
        fs::remove(made);
    }
}
