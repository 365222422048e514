// Importing real files made here with ffmpeg; ffprobe judges the durations written into clips.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"
#include "Tavlen/editor/timelineview/TimelinePointerHit.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/import/MediaFileImport.h"
#include "Tavlen/editor/import/MediaImportLanding.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "core/media/FileURL.h"
#include "model/project/VideoEditProjectIO.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <charconv>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

// Runs ffmpeg with the given arguments, the last of which must be the output file, since a failure
// reports it by that name. The ASSERT leaves this helper only; the calling test goes on, so a
// fixture that could not be made shows up again in the checks that use it.
void make(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(mediatest::runTool(argv).exitCode, 0) << args.back();
}

// Asks ffprobe for the container's duration in seconds, printed as a bare number. The text is cut
// at the first line end and parsed without regard to the locale. If no number can be read the
// result is -1, which no real duration comes near, so the comparison in the calling test fails
// too.
double probedDuration(const fs::path& file) {
    mediatest::ToolResult r = mediatest::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()});
    EXPECT_EQ(r.exitCode, 0) << "ffprobe judges " << file;
    double d = -1;
    std::string text = r.out.substr(0, r.out.find_first_of("\r\n"));
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

class MediaImport : public ::testing::Test {
protected:
    // The tests below wait on Qt events and use the clipboard and widgets, so the application
    // object has to exist before the body of a test runs.
    void SetUp() override { ensureApplication(); }

    // Made once for the suite: the media files never change.
    static const fs::path& media() {
        // Function statics are initialised once, in this order: the folder must exist before the
        // lambda below writes into it. It then stays until the program ends, so tests may share
        // the paths but must not change the files.
        static TempFolder folder;
        static const bool made = [&] {
            // The test picture and the sine have no end of their own here; -t stops them at 1.5 s.
            // This movie has picture and sound, while two.mov below has a picture only.
            make({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24", "-f", "lavfi", "-i", "sine=frequency=440",
                  "-t", "1.5", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                  (folder.path() / "one.mp4").string()});
            make({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24", "-t", "2", "-c:v", "libx264", "-pix_fmt",
                  "yuv420p", (folder.path() / "two.mov").string()});
            make({"-f", "lavfi", "-i", "sine=frequency=220:duration=2.25", (folder.path() / "tone.wav").string()});
            make({"-f", "lavfi", "-i", "testsrc2=size=192x108", "-frames:v", "1", (folder.path() / "still.png").string()});
            writeFile(folder.path() / "subs.srt", "1\n00:00:01,000 --> 00:00:02,500\nHello there\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n");
            writeFile(folder.path() / "notes.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << >> endobj\n");
            // The next three files carry media extensions but hold one repeated letter. They are
            // therefore taken up as movies or sounds and fail only when they are probed, unlike
            // notes.pdf, which is refused as a kind.
            writeFile(folder.path() / "broken.mp4", std::string(4096, 'x'));
            writeFile(folder.path() / "damaged.mov", std::string(4096, 'y'));
            writeFile(folder.path() / "hiss.wav", std::string(4096, 'z'));
            // A 100 MB log file, sparse so that it costs nothing to make.
            std::ofstream(folder.path() / "server.txt") << "2026-12-16 error: disk full\n";
            // The stream above is a temporary that closes at the end of its statement, so its line
            // is written before the file is stretched. 100 << 20 is 104,857,600 bytes, of which
            // only the first line was written.
            fs::resize_file(folder.path() / "server.txt", std::uintmax_t{100} << 20);
            return true;
        }();
        (void)made;
        return folder.path();
    }

    // Builds a project whose video engine is either the ffmpeg of the tests or absent. The path is
    // looked up here and captured by value, so the callback stays valid after this function
    // returns.
    std::unique_ptr<VideoEditProject> makeProject(bool withEngine) {
        ProjectServices services;
        fs::path ffmpeg = mediatest::ffmpegPath();
        if (withEngine) services.videoEngine = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
        else services.videoEngine = [] { return std::optional<fs::path>(); };
        auto p = std::make_unique<VideoEditProject>(std::move(services));
        p->setVisible(false);  // no preview needed here
        return p;
    }

    // Imports through the same call as the file chooser tests and returns when no import is
    // counted any more. The extra round of events lets work queued at that last moment run before
    // the test looks at the state. A timeout ends this helper but not the test that called it.
    void importAndWait(VideoEditProject& p, std::vector<fs::path> files, bool upper = false) {
        p.importFiles(files, upper);
        ASSERT_TRUE(waitUntil([&] { return p.importingCount() == 0; }));
        QCoreApplication::processEvents();
    }

    TempFolder tmp;
    // Gives each test a cache folder of its own, so a file converted or a result stored by one
    // test cannot answer for another. It must be declared after tmp, whose path it uses; it is
    // also destroyed first, which restores the setting before the folder goes.
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
};

// Counts the undo steps by taking them, which leaves the project at the start of its history.
// Check the state before calling this, not after.
int undoSteps(VideoEditProject& p) {
    int n = 0;
    while (p.canUndo()) {
        p.undo();
        ++n;
    }
    return n;
}

}  // namespace

TEST_F(MediaImport, MoviesAndASubtitleFileLandAsTheirKindsSay) {
    auto p = makeProject(true);
    // Of the two files that can be subtitles only the first is used: the huge server.txt adds
    // neither a track nor an undo step. Both movies keep the order in which they were given.
    importAndWait(*p, {media() / "subs.srt", media() / "one.mp4", media() / "two.mov", media() / "server.txt"});
    const TimelineState& s = p->state();
    ASSERT_TRUE(s.subtitle);
    EXPECT_EQ(s.subtitle->cues.size(), 2u) << "the first subtitle file is attached";
    EXPECT_EQ(s.subtitleURL, FileURL::fromPath(media() / "subs.srt"));
    ASSERT_EQ(s.mainClips.size(), 2u);
    const double one = probedDuration(media() / "one.mp4"), two = probedDuration(media() / "two.mov");
    // The tolerance of 0.05 s is a little more than one frame at 24 frames a second, which lasts
    // about 0.042 s.
    EXPECT_NEAR(s.mainClips[0].sourceDuration, one, 0.05);
    EXPECT_NEAR(s.mainClips[1].sourceDuration, two, 0.05);
    EXPECT_DOUBLE_EQ(s.mainClips[0].timelineStart, 0);
    EXPECT_DOUBLE_EQ(s.mainClips[1].timelineStart, s.mainClips[0].timelineEnd()) << "the second follows the first";
    EXPECT_FALSE(s.mainClips[0].isAudioOnly);
    EXPECT_TRUE(s.mainClips[0].info.has_value());
    EXPECT_DOUBLE_EQ(s.mainClips[0].transitionDuration, 0.5);
    // Kept to the end because s refers to the live state, which the undo calls empty.
    EXPECT_EQ(undoSteps(*p), 3) << "the subtitle track and each movie are steps of their own";
}

TEST_F(MediaImport, ASubtitleFileIsTheTrackAtOnceAndTheFirstStepOfItsImport) {
    auto p = makeProject(true);
    // The movie comes first in the list, yet the subtitle file is read within this call while the
    // movie is still to be probed. That is why the count is 1 and why undo meets the movie first
    // and the subtitle track second.
    p->importFiles({media() / "one.mp4", media() / "subs.srt"}, false);
    // No event has run yet: the track is there and only the movie counts as an import.
    ASSERT_TRUE(p->state().subtitle);
    EXPECT_EQ(p->state().subtitle->cues.size(), 2u);
    EXPECT_TRUE(p->canUndo());
    EXPECT_EQ(p->importingCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    ASSERT_EQ(p->state().mainClips.size(), 1u);
    p->undo();
    EXPECT_TRUE(p->state().mainClips.empty()) << "the movie is the later step";
    EXPECT_TRUE(p->state().subtitle);
    p->undo();
    EXPECT_FALSE(p->state().subtitle);
    EXPECT_FALSE(p->canUndo());
}

TEST_F(MediaImport, AudioLandsAtThePlayheadInAnAudioLane) {
    auto p = makeProject(true);
    p->setPlayheadTime(3);
    // The playhead stands at 3 s on an empty timeline, so a start of 3 can come from the playhead
    // alone; an import that appended would give 0. The lane does not exist yet and is created with
    // the clip.
    importAndWait(*p, {media() / "tone.wav"}, true);
    ASSERT_EQ(p->state().audioTracks.size(), 1u);
    const EditClip& c = p->state().audioTracks[0].clips[0];
    EXPECT_TRUE(c.isAudioOnly);
    EXPECT_DOUBLE_EQ(c.timelineStart, 3);
    EXPECT_NEAR(c.sourceDuration, probedDuration(media() / "tone.wav"), 0.02);
    EXPECT_TRUE(p->state().mainClips.empty());
    EXPECT_EQ(p->state().audioTracks[0].colorIndex, 0);
}

TEST_F(MediaImport, AMovieForTheUpperTrackLandsAtThePlayhead) {
    auto p = makeProject(true);
    p->setPlayheadTime(1.25);
    importAndWait(*p, {media() / "two.mov"}, true);
    ASSERT_EQ(p->state().overlayTracks.size(), 1u);
    EXPECT_DOUBLE_EQ(p->state().overlayTracks[0].clips[0].timelineStart, 1.25);
    EXPECT_EQ(p->state().overlayTracks[0].colorIndex, 1) << "overlay lanes never get colour 0";
}

TEST_F(MediaImport, AnImageShowsAtOnceAndBecomesAVideoClip) {
    auto p = makeProject(true);
    importAndWait(*p, {media() / "still.png"});
    // The image clip is placed first and its movie is swapped in later, so the flag has to be
    // awaited as well as the clip. The test for an empty track must come first, because the second
    // half reads clip 0.
    ASSERT_TRUE(waitUntil([&] { return !p->state().mainClips.empty() && !p->state().mainClips[0].needsStillConversion; }));
    const EditClip& c = p->state().mainClips[0];
    EXPECT_EQ(c.stillImageURL, FileURL::fromPath(media() / "still.png"));
    std::optional<fs::path> movie = FileURL::toPath(c.sourceURL);
    ASSERT_TRUE(movie);
    // After the swap the clip plays the converted movie through sourceURL and still remembers the
    // picture in stillImageURL. If both led to the image, the clip would not have been converted.
    EXPECT_NE(*movie, media() / "still.png");
    EXPECT_GT(probedDuration(*movie), 0) << "the converted clip is a real movie";
    EXPECT_DOUBLE_EQ(c.sourceDuration, 5);
    EXPECT_EQ(undoSteps(*p), 1) << "the swap is no step; one undo takes the placed clip";
    EXPECT_TRUE(p->state().mainClips.empty());
}

// The image is refused before anything is placed: no clip, a notice with the reason, and a count
// back at zero, so a missing engine cannot leave an import hanging.
TEST_F(MediaImport, WithoutAVideoEngineNoImageIsPlaced) {
    auto p = makeProject(false);
    importAndWait(*p, {media() / "still.png"});
    EXPECT_TRUE(p->state().mainClips.empty());
    EXPECT_EQ(p->notice(), "The video engine is not ready yet.");
    EXPECT_EQ(p->importingCount(), 0);
}

// An image clip that cannot become a video clip leaves the timeline again, as its own step
// or inside the step still open; the notice is the conversion's own message.
TEST_F(MediaImport, AnImageThatCannotBeConvertedLeavesTheTimelineAgain) {
    {
        auto p = makeProject(true);
        // An image that vanished before its conversion: ffmpeg cannot read it.
        p->importFiles({tmp / "vanished.png"}, false);
        ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
        EXPECT_TRUE(p->state().mainClips.empty());
        ASSERT_TRUE(p->notice());
        // rfind with position 0 can match only at the start, so this is a prefix test. The words
        // after the prefix come from the conversion and are left open.
        EXPECT_EQ(p->notice()->rfind("Could not use vanished.png as a clip.", 0), 0u) << *p->notice();
        p->undo();
        ASSERT_EQ(p->state().mainClips.size(), 1u) << "one undo brings the image clip back";
        EXPECT_TRUE(p->state().mainClips[0].needsStillConversion);
        EXPECT_EQ(undoSteps(*p), 1) << "then only the placing is left";
    }
    {
        auto p = makeProject(false);
        const platform::Uuid id = platform::Uuid::random();
        // The clip is added and its conversion fails inside one open transaction, without any
        // wait. Adding and removing cancel out, so closing the transaction records no step. The
        // same id goes to the clip and to convertStill, which is how the right clip is taken out.
        p->transaction("Edit Timeline", [&] {
            p->mutate([&](TimelineState& s) { s.mainClips.push_back(MediaImportRules::imageClip(media() / "still.png", id)); },
                      false, false);
            p->convertStill(id, media() / "still.png", p->documentGeneration());
        });
        EXPECT_TRUE(p->state().mainClips.empty());
        EXPECT_EQ(p->notice(), "The video engine is not ready yet.");
        EXPECT_EQ(undoSteps(*p), 0) << "the removal joined the open step, which then changed nothing";
    }
}

TEST_F(MediaImport, AnUnreadableMovieIsToldAndTheNextStillLands) {
    auto p = makeProject(true);
    // The damaged file stands first on purpose: its failure must not stop the files after it, and
    // two.mov still lands.
    importAndWait(*p, {media() / "broken.mp4", media() / "two.mov"});
    EXPECT_EQ(p->notice(), "Could not read video information from broken.mp4.");
    ASSERT_EQ(p->state().mainClips.size(), 1u);
    EXPECT_EQ(p->state().mainClips[0].sourceURL, FileURL::fromPath(media() / "two.mov"));

    // Two unreadable files: the notice names both, not only the last.
    auto again = makeProject(true);
    // The readable movie stands between the two failures, so the notice has to collect names over
    // the whole batch. The names appear in the order of the files.
    importAndWait(*again, {media() / "broken.mp4", media() / "two.mov", media() / "damaged.mov"});
    EXPECT_EQ(again->notice(), "Could not read video information from these files: broken.mp4, damaged.mov.");
    EXPECT_EQ(again->state().mainClips.size(), 1u);
}

// Refusals of imports one after another join the notice that is still shown, so no drop hides
// the files of the drop before; a closed notice starts over.
TEST_F(MediaImport, RefusalsOfLaterImportsJoinTheShownNotice) {
    struct Case {
        std::vector<std::vector<std::string>> imports;  // one import after another
        bool closeNoticeBeforeLast = false;
        std::string notice;
    };
    // The first case joins the names of two imports into one list. In the third the same file
    // fails twice and is still named once, which also keeps the wording for a single file. In the
    // last the notice was closed in between, so broken.mp4 is no longer mentioned.
    const std::vector<Case> cases = {
        {{{"broken.mp4", "two.mov"}, {"damaged.mov"}}, false,
         "Could not read video information from these files: broken.mp4, damaged.mov."},
        // The count of unusable files is a notice of its own: the next refusal replaces it.
        {{{"notes.pdf"}, {"broken.mp4"}}, false, "Could not read video information from broken.mp4."},
        {{{"broken.mp4"}, {"broken.mp4"}}, false, "Could not read video information from broken.mp4."},
        {{{"broken.mp4"}, {"damaged.mov"}}, true, "Could not read video information from damaged.mov."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.notice);
        auto p = makeProject(true);
        for (std::size_t i = 0; i < k.imports.size(); ++i) {
            // With two imports this holds at i = 1: the notice of the first is closed just before
            // the second begins.
            if (k.closeNoticeBeforeLast && i + 1 == k.imports.size()) p->setNotice(std::nullopt);
            std::vector<fs::path> files;
            for (const auto& n : k.imports[i]) files.push_back(media() / n);
            importAndWait(*p, files);
        }
        EXPECT_EQ(p->notice(), k.notice);
    }

    // One import whose movie and sound file both fail: its movies and its sounds are read
    // side by side, and the one notice names the two, whichever was read first.
    auto p = makeProject(true);
    // Movies and sounds fail with different messages of their own, so a mixed batch uses the more
    // general wording. Which probe ends first is not fixed, and both orders of the names are
    // accepted.
    importAndWait(*p, {media() / "broken.mp4", media() / "hiss.wav", media() / "tone.wav"});
    ASSERT_TRUE(p->notice());
    EXPECT_TRUE(*p->notice() == "Could not import these files: broken.mp4, hiss.wav." ||
                *p->notice() == "Could not import these files: hiss.wav, broken.mp4.")
        << *p->notice();
    EXPECT_EQ(p->state().audioTracks.size(), 1u) << "the readable sound still lands";
}

TEST_F(MediaImport, FilesThatAreNoMediaAreTold) {
    struct Case {
        std::vector<std::string> names;
        std::string notice;
    };
    writeFile(tmp / "a.docx", "x");
    writeFile(tmp / "b.zip", "x");
    // One unusable file is told by name, several are told by their number, here 3.
    const std::vector<Case> cases = {
        {{"notes.pdf"}, "Could not use notes.pdf as a clip."},
        {{"notes.pdf", "a.docx", "b.zip"}, "Could not use 3 of the dropped files as clips."},
    };
    for (const Case& k : cases) {
        auto p = makeProject(true);
        std::vector<fs::path> files;
        // The documents are looked for in the folder of this test. notes.pdf was written to the
        // shared media folder only, so its path here leads to no file, and the same refusal is
        // expected without any content to read.
        for (const auto& n : k.names) files.push_back(tmp / n);
        importAndWait(*p, files);
        EXPECT_EQ(p->notice(), k.notice);
        EXPECT_FALSE(p->canUndo());
    }
    auto p = makeProject(true);
    importAndWait(*p, {media() / "notes.pdf", media() / "two.mov"});
    EXPECT_FALSE(p->notice()) << "a usable file makes the unusable one pass silently";
    EXPECT_EQ(p->state().mainClips.size(), 1u);
}

// The size limit guards the track already there: a file that is too large is refused with a notice
// and leaves the old cues alone. The single undo step is the first import, so the refused one adds
// nothing to the history.
TEST_F(MediaImport, AHugeTextFileNeverReplacesTheSubtitleTrack) {
    auto p = makeProject(true);
    importAndWait(*p, {media() / "subs.srt"});
    importAndWait(*p, {media() / "server.txt"});
    ASSERT_TRUE(p->state().subtitle);
    EXPECT_EQ(p->state().subtitle->cues.size(), 2u) << "the old track stays";
    EXPECT_EQ(p->notice(), "server.txt is too large to be a subtitle file.");
    EXPECT_EQ(undoSteps(*p), 1);
}

TEST_F(MediaImport, ReplacingTheSubtitleTrackIsOneQuietUndoStep) {
    auto p = makeProject(true);
    writeFile(tmp / "lines.txt", "first line\nsecond line\n");
    importAndWait(*p, {media() / "subs.srt"});
    // This must be a copy, since the next import changes the state that state() refers to.
    // Comparing whole states after the undo proves that the cues and the file address return
    // together.
    const TimelineState withSrt = p->state();
    importAndWait(*p, {tmp / "lines.txt"});
    EXPECT_EQ(p->state().subtitleURL, FileURL::fromPath(tmp / "lines.txt"));
    EXPECT_FALSE(p->notice()) << "a track that reads whole lands without a word";
    p->undo();
    EXPECT_EQ(p->state(), withSrt);
}

TEST_F(MediaImport, ABatchLandsNothingOnceAnotherDocumentIsOpen) {
    auto p = makeProject(true);
    p->importFiles({media() / "one.mp4", media() / "two.mov"}, false);
    EXPECT_EQ(p->importingCount(), 2);
    // Called before any event has run, so both movies are still on their way. Their results come
    // back under the old generation and are dropped, but each must still lower the count, or the
    // wait below would time out.
    p->startNewDocumentGeneration();
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    EXPECT_TRUE(p->state().mainClips.empty());
    EXPECT_FALSE(p->canUndo());
}

TEST_F(MediaImport, MediaImportsKeepTheOrderAndSkipWhatCannotBeAClip) {
    auto p = makeProject(true);
    // The capital extension shows that the kind is recognised whatever the case of its letters.
    const fs::path shouting = tmp / "PHOTO.JPG";
    fs::copy_file(media() / "still.png", shouting);
    // Eight files go in and four come out: the sound, the movie, the picture and the sound again.
    // The subtitle file, the PDF, the unreadable movie and gone.mp3, which does not exist, are
    // left out without shifting the order of the rest.
    const std::vector<fs::path> urls = {media() / "tone.wav",   media() / "one.mp4",  media() / "subs.srt",
                                        shouting,               media() / "notes.pdf", media() / "broken.mp4",
                                        media() / "tone.wav",   tmp / "gone.mp3"};
    // The optional tells a callback that has not come from one that came with an empty list, a
    // difference the call with no files further down depends on.
    std::optional<std::vector<MediaFileImport>> got;
    p->mediaImports(urls, [&](std::vector<MediaFileImport> imports) { got = std::move(imports); });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    ASSERT_EQ(got->size(), 4u);
    using Kind = MediaFileImport::Kind;
    EXPECT_EQ((*got)[0].kind, Kind::audio);
    EXPECT_NEAR((*got)[0].duration, probedDuration(media() / "tone.wav"), 0.02);
    EXPECT_EQ((*got)[1].kind, Kind::video);
    EXPECT_NEAR((*got)[1].duration, probedDuration(media() / "one.mp4"), 0.05);
    ASSERT_TRUE((*got)[1].info);
    // A picture has no length to probe: it gets 5 s and carries no video information.
    EXPECT_EQ((*got)[2], (MediaFileImport{shouting, Kind::image, 5, std::nullopt}));
    EXPECT_EQ((*got)[3], (*got)[0]) << "the same file twice is two imports";
    // The failed movie probe is on record in the shared cache.
    EXPECT_TRUE(std::holds_alternative<MediaProbeCache::Failed>(p->mediaProbes().state(media() / "broken.mp4")));
    EXPECT_TRUE(std::holds_alternative<MediaProbeCache::Ready>(p->mediaProbes().state(media() / "one.mp4")));

    std::optional<std::vector<MediaFileImport>> none;
    // An empty list must still be answered, or a caller waiting for the callback would never go
    // on.
    p->mediaImports({}, [&](std::vector<MediaFileImport> imports) { none = std::move(imports); });
    ASSERT_TRUE(waitUntil([&] { return none.has_value(); }));
    EXPECT_TRUE(none->empty());

    // Two equal imports must give two different clips: makeClip() draws a new id at each call, so
    // the same file can stand on the timeline twice.
    EditClip audio = (*got)[0].makeClip(), again = (*got)[3].makeClip();
    EXPECT_NE(audio.id, again.id);
    EXPECT_TRUE(audio.isAudioOnly);
    EXPECT_EQ(audio.audioAssetDuration, (*got)[0].duration);
    EXPECT_DOUBLE_EQ(audio.timelineStart, 0);
    EditClip image = (*got)[2].makeClip();
    EXPECT_DOUBLE_EQ(image.sourceDuration, 5);
    EXPECT_EQ(image.stillImageURL, FileURL::fromPath(shouting));
    EXPECT_TRUE(image.needsStillConversion);
    EXPECT_FALSE(image.info);
    EditClip movie = (*got)[1].makeClip();
    EXPECT_EQ(movie.info, (*got)[1].info);
    EXPECT_DOUBLE_EQ(movie.sourceDuration, (*got)[1].duration);
    EXPECT_DOUBLE_EQ(movie.transitionDuration, 0.5);
}

TEST_F(MediaImport, DroppedFilesAttachTheFirstSubtitleAndLandTheRestAtTheDrop) {
    auto p = makeProject(true);
    writeFile(tmp / "other.srt", "1\n00:00:01,000 --> 00:00:02,000\nOther\n");
    // The drop is at 4 s with no preferred track. Two subtitle files are among the four, and the
    // count of two cues below shows that subs.srt was taken, because other.srt has one.
    p->importDroppedFiles({media() / "subs.srt", media() / "one.mp4", tmp / "other.srt", media() / "tone.wav"}, 4,
                          std::nullopt, p->documentGeneration());
    // The subtitle file is read off the main thread and lands first, before the probed media.
    ASSERT_TRUE(waitUntil([&] { return p->state().subtitle.has_value(); }));
    EXPECT_EQ(p->state().subtitle->cues.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    const TimelineState& s = p->state();
    ASSERT_EQ(s.mainClips.size(), 1u);
    EXPECT_DOUBLE_EQ(s.mainClips[0].timelineStart, 4);
    ASSERT_EQ(s.audioTracks.size(), 1u);
    // The sound follows the movie in time although it lies on another track, so a movie of about
    // 1.5 s puts it near 5.5 s.
    EXPECT_DOUBLE_EQ(s.audioTracks[0].clips[0].timelineStart, 4 + s.mainClips[0].sourceDuration)
        << "items are laid end to end";
    EXPECT_FALSE(p->notice());

    // Only subtitle files: nothing to probe, only the read of the file, which then lands.
    p->importDroppedFiles({tmp / "other.srt"}, 0, std::nullopt, p->documentGeneration());
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    EXPECT_EQ(p->state().subtitleURL, FileURL::fromPath(tmp / "other.srt"));
    EXPECT_EQ(p->state().mainClips.size(), 1u);
}

TEST_F(MediaImport, UnusableDroppedFilesAreToldAndStaleDropsLandNothing) {
    struct Case {
        std::vector<std::string> files;
        std::string notice;
        std::size_t landed;
    };
    // A drop reports unusable files even when others land, whereas importFiles() passes over them
    // in that case. A file of the wrong kind and a movie that cannot be read are added together,
    // which gives the 2 in the second case.
    const std::vector<Case> cases = {
        {{"one.mp4", "notes.pdf", "two.mov"}, "Could not use notes.pdf as a clip.", 2},
        {{"notes.pdf", "broken.mp4"}, "Could not use 2 of the dropped files as clips.", 0},
    };
    for (const auto& c : cases) {
        auto p = makeProject(true);
        std::vector<fs::path> urls;
        for (const auto& f : c.files) urls.push_back(media() / f);
        p->importDroppedFiles(urls, 0, TrackDropTarget::main(), p->documentGeneration());
        ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
        EXPECT_EQ(p->notice().value_or(""), c.notice);
        EXPECT_EQ(p->state().mainClips.size(), c.landed);
    }
    auto p = makeProject(true);
    // The generation is one ahead of the document, so the drop belongs to another one. Neither the
    // movie nor the refusal of notes.pdf may appear here.
    p->importDroppedFiles({media() / "one.mp4", media() / "notes.pdf"}, 0, std::nullopt, p->documentGeneration() + 1);
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    EXPECT_TRUE(p->state().mainClips.empty());
    EXPECT_FALSE(p->notice());
}

TEST_F(MediaImport, DropStartsSnapAndPasteLandsAtThePlayhead) {
    auto p = makeProject(true);
    // At 100 points a second 0.01 s is one point, so the distances below can be read off in
    // points.
    p->setPixelsPerSecond(100);
    p->mutate([](TimelineState& s) {
        EditClip c;
        c.sourceURL = "file:///x.mov";
        c.sourceDuration = 2;
        c.timelineStart = 10;
        EditLane lane;
        lane.clips.push_back(c);
        s.overlayTracks.push_back(lane);
    });
    p->setSnappingEnabled(true);
    // The end edge 5 points before the clip at 10 s snaps to it; at 7 points it stays.
    EXPECT_NEAR(p->snappedDropStart(10 - 0.05 - 3, 3).first, 7, 1e-9);
    EXPECT_NEAR(p->snappedDropStart(10 - 0.07 - 3, 3).first, 10 - 0.07 - 3, 1e-9);
    EXPECT_NEAR(p->snappedDropStart(-2, 1).first, 0, 1e-9);
    p->setSnappingEnabled(false);
    EXPECT_NEAR(p->snappedDropStart(6.95, 3).first, 6.95, 1e-9);

    QGuiApplication::clipboard()->setText("not files");
    EXPECT_FALSE(p->pasteMediaFiles());
    auto* data = new QMimeData;
    // The clipboard holds a local file and a web address; the paste is accepted for the file
    // alone, and the address adds no clip.
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString((media() / "tone.wav").string())),
                   QUrl("https://example.com/x.wav")});
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    p->setPlayheadTime(20);
    ASSERT_TRUE(p->pasteMediaFiles());
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    ASSERT_EQ(p->state().audioTracks.size(), 1u);
    EXPECT_DOUBLE_EQ(p->state().audioTracks[0].clips[0].timelineStart, 20);
}

// A recording longer than a day, chosen, is a clip of its whole length with nothing said. Files
// that play past the 100 hours a project's times reach, chosen or dropped: each clip keeps the
// first 100 hours, the notice says so (one file by name, more as a list), ffprobe says the files
// are longer, and the project saved opens again with nothing to put right.
TEST_F(MediaImport, FilesLongerThanTheBoundKeepTheirFirstHundredHoursSaid) {
    const fs::path dayLong = tmp / "day-and-an-hour.flac";
    // 90,001 s is 25 hours and one second. Silence at 1000 samples a second in one channel keeps
    // so long a recording small and quick to make.
    make({"-f", "lavfi", "-i", "anullsrc=r=1000:cl=mono", "-t", "90001", "-c:a", "flac", dayLong.string()});
    {
        auto p = makeProject(true);
        p->importFiles({dayLong}, false);
        ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
        QCoreApplication::processEvents();
        ASSERT_EQ(p->state().allClips().size(), 1u);
        EXPECT_NEAR(p->state().allClips()[0].sourceDuration, 90001, 0.01);
        EXPECT_EQ(p->notice().value_or(""), "");
    }

    const fs::path sound = tmp / "hours-and-more.flac", movie = tmp / "hours-and-more.mp4";
    // The bound is 100 × 3600 = 360,000 s and the sound passes it by one second. The movie below
    // has one frame every 100 s, so its 360,100 s need only 3601 tiny frames.
    make({"-f", "lavfi", "-i", "anullsrc=r=1000:cl=mono", "-t", "360001", "-c:a", "flac", sound.string()});
    make({"-f", "lavfi", "-i", "color=c=black:s=16x16:r=0.01:d=360100", "-c:v", "libx264", "-pix_fmt", "yuv420p", movie.string()});
    // Without these two checks a fixture that came out too short would leave the cutting untested.
    EXPECT_GT(probedDuration(sound), 360000);
    EXPECT_GT(probedDuration(movie), 360000);
    const std::string soundSaid =
        "“hours-and-more.flac” runs 100:00:00,000 or longer, the most a time may reach; its clip keeps its first 100:00:00,000.";
    const std::string movieSaid =
        "“hours-and-more.mp4” runs 100:00:00,000 or longer, the most a time may reach; its clip keeps its first 100:00:00,000.";
    const auto both = [](const char* first, const char* second) {
        return std::string("These files run 100:00:00,000 or longer, the most a time may reach: ") + first + ", " + second +
               "; each clip keeps its first 100:00:00,000.";
    };
    const std::string bothSaid = both("hours-and-more.mp4", "hours-and-more.flac");
    struct Case {
        const char* way;
        std::vector<fs::path> files;
        bool dropped;
        std::string said;
        std::string orSaid = {};  // the same files in the other order, as two probes may end
    };
    // The chosen pair may be named in either order because its movie and its sound are probed side
    // by side. The dropped pair has one accepted order, that of the dropped files.
    const Case cases[] = {
        {"the sound chosen", {sound}, false, soundSaid},
        {"the movie chosen", {movie}, false, movieSaid},
        {"both chosen", {movie, sound}, false, bothSaid, both("hours-and-more.flac", "hours-and-more.mp4")},
        {"the sound dropped", {sound}, true, soundSaid},
        {"the movie dropped", {movie}, true, movieSaid},
        {"both dropped", {movie, sound}, true, bothSaid},
    };
    for (const Case& c : cases) {
        auto p = makeProject(true);
        if (c.dropped) {
            p->importDroppedFiles(c.files, 0, std::nullopt, p->documentGeneration());
            ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; })) << c.way;
        } else {
            p->importFiles(c.files, false);
            ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; })) << c.way;
        }
        QCoreApplication::processEvents();
        const std::vector<EditClip> clips = p->state().allClips();
        ASSERT_EQ(clips.size(), c.files.size()) << c.way;
        for (const EditClip& clip : clips) {
            // Compared exactly: the clip must hold the bound itself, not a probed value close to
            // it. For a sound the recorded length of the file is cut as well.
            EXPECT_EQ(clip.sourceDuration, 360000) << c.way;
            if (clip.isAudioOnly) {
                EXPECT_EQ(clip.audioAssetDuration, std::optional<double>(360000)) << c.way;
            }
        }
        const std::string said = p->notice().value_or("");
        // The test for an empty orSaid matters: without it a missing notice, read as an empty
        // text, would equal the unset alternative and pass.
        EXPECT_TRUE(said == c.said || (!c.orSaid.empty() && said == c.orSaid)) << c.way << ": " << said;

        const fs::path file = tmp / "long.orvik";
        VideoEditProjectIO::save(p->state(), file, {}, {});
        // The sound files are measured again on opening, through the callback. An empty list of
        // repairs shows that the cut lengths are ones the loader accepts beside files that are
        // longer.
        const VideoEditProjectIO::LoadResult opened = VideoEditProjectIO::load(
            file, {}, [](const fs::path& f) -> std::optional<double> { return MediaProbeCache::loadAudioDuration(f); });
        EXPECT_EQ(opened.repairs, std::vector<std::string>{}) << c.way;
        for (const EditClip& clip : opened.timeline.allClips()) EXPECT_EQ(clip.sourceDuration, 360000) << c.way;
    }
}

TEST(TimelinePointerHitAt, TimeAndRowUnderAPoint) {
    TimelineRowSpec ruler, lane, main;
    ruler.isRuler = true;
    lane.slot = TrackSlot::overlay(0);
    main.slot = TrackSlot::main();
    // Each row is given with its top, middle and bottom: the ruler from 0 to 26, the lane from 30
    // to 70, the main track from 75 to 125.
    const std::vector<TimelineRowLayout> rows = {{ruler, 0, 13, 26}, {lane, 30, 50, 70}, {main, 75, 100, 125}};
    struct Case {
        double visibleY, docX, docY, pps;
        std::optional<double> time;  // none: no hit
        std::optional<TrackSlot> slot;
    };
    // The visible y decides whether the pinned ruler is hit, the document y decides the row, and
    // the time is the document x divided by the scale: 300 / 100 = 3 s. A scale below 1 counts as
    // 1, so x = 30 at 0.5 gives 30 s, not 60. A point outside the rows still has a time but no
    // row.
    const std::vector<Case> cases = {
        {10, 300, 10, 100, std::nullopt, std::nullopt},          // over the ruler
        {10, 300, 400, 100, std::nullopt, std::nullopt},         // over the pinned ruler, scrolled down
        {40, 300, 30, 100, 3, TrackSlot::overlay(0)},            // a row's top belongs to it
        {40, 300, 70, 100, 3, std::nullopt},                     // its bottom does not
        {40, -50, 100, 100, 0, TrackSlot::main()},               // left of the start: 0
        {40, 30, 100, 0.5, 30, TrackSlot::main()},               // zoomed out below 1 point a second
        {40, 300, 900, 100, 3, std::nullopt},                    // below the last row
    };
    for (const Case& c : cases) {
        const std::optional<TimelinePointerHit> hit =
            TimelinePointerHit::at(QPointF(10, c.visibleY), QPointF(c.docX, c.docY), rows, c.pps);
        ASSERT_EQ(hit.has_value(), c.time.has_value()) << c.docX << "," << c.docY;
        if (!hit) continue;
        EXPECT_DOUBLE_EQ(hit->time, *c.time);
        EXPECT_EQ(hit->row ? hit->row->slot : std::nullopt, c.slot);
    }
}

TEST_F(MediaImport, PasteLandsUnderThePointerOnItsTrack) {
    auto p = makeProject(true);
    // With snapping on, the start could be pulled away from the pointer and the exact times below
    // would not hold.
    p->setSnappingEnabled(false);
    p->setPixelsPerSecond(100);
    TimelineState s = p->state();
    s.overlayTracks.push_back(EditLane{});
    p->setState(std::move(s));

    // A timeline view: a scroll area scrolled 200 points to the right.
    QWidget window;
    auto* area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedSize(4000, 600);
    area->setWidget(content);
    area->resize(800, 400);
    window.resize(820, 420);
    window.show();
    // The layout has to settle first: a scroll bar clamps its value to its range, so setting 200
    // before the range is known would leave the view unscrolled.
    QCoreApplication::processEvents();
    // Declared after the project and the window, so it is destroyed before both; it works with
    // pointers to them.
    TimelineScrollGeometry geometry;
    geometry.attach(area, p.get());
    area->horizontalScrollBar()->setValue(200);
    QCoreApplication::processEvents();

    const std::vector<TimelineRowLayout> rows =
        TimelineRowLayout::resolve(TimelineRowSpec::rows(p->state(), p->rowHeights()));
    auto laneRow = std::find_if(rows.begin(), rows.end(), [](const TimelineRowLayout& r) {
        return r.spec.slot == std::optional<TrackSlot>(TrackSlot::overlay(0));
    });
    ASSERT_NE(laneRow, rows.end());
    // The point is 100 to the right in the viewport. With 200 scrolled away that is x = 300 in the
    // document, or 3 s at 100 points a second. The view is not scrolled down, so the middle of the
    // row can be used as it is.
    const QPoint inWindow = area->viewport()->mapTo(&window, QPoint(100, static_cast<int>(laneRow->midY)));
    QCursor::setPos(window.mapToGlobal(inWindow));
    const std::optional<TimelinePointerHit> hit = TimelinePointerHit::current(*p, false);
    ASSERT_TRUE(hit) << "the pointer is over the lane";
    EXPECT_DOUBLE_EQ(hit->time, 3);

    // The last context click is a second way to point; it is forgotten with its window.
    EXPECT_FALSE(TimelinePointerHit::current(*p, true));
    // 100 points further right than the pointer, so a time of 4 instead of 3 shows which of the
    // two was read.
    TimelinePointerHit::recordContextClick(&window, QPointF(inWindow) + QPointF(100, 0));
    ASSERT_TRUE(TimelinePointerHit::current(*p, true));
    EXPECT_DOUBLE_EQ(TimelinePointerHit::current(*p, true)->time, 4);
    // The click is kept outside this test's own objects; left in place, it could decide where the
    // paste below or a later test lands.
    TimelinePointerHit::forgetContextClick();

    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString((media() / "two.mov").string()))});
    QGuiApplication::clipboard()->setMimeData(data);
    // Set far from the pointer, so the start of the pasted clip tells which of the two was
    // followed.
    p->setPlayheadTime(20);
    ASSERT_TRUE(p->pasteMediaFiles());
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    ASSERT_EQ(p->state().overlayTracks.size(), 1u);
    ASSERT_EQ(p->state().overlayTracks[0].clips.size(), 1u) << "on the lane under the pointer";
    EXPECT_DOUBLE_EQ(p->state().overlayTracks[0].clips[0].timelineStart, 3) << "at the pointer, not the playhead";
    EXPECT_TRUE(p->state().mainClips.empty());
}

TEST_F(MediaImport, ImportPanelsOfferTheirTypesAndHandTheChoiceOn) {
    auto p = makeProject(true);
    auto panels = std::make_shared<FakePanels>();
    p->setFilePanels(panels);
    // Looks at the latest request only, so each check has to follow the panel call it is about.
    auto offers = [&](const std::string& ext) {
        const auto& e = panels->openRequests.back().extensions;
        return std::find(e.begin(), e.end(), ext) != e.end();
    };
    // No answer is queued, which the fake panel treats as a cancelled choice. The request is
    // recorded all the same, so the offered types can be checked.
    p->presentMediaImportPanel(true);  // cancelled: nothing happens
    EXPECT_TRUE(offers("mov") && offers("png") && offers("wav"));
    EXPECT_FALSE(offers("srt"));
    EXPECT_EQ(p->importingCount(), 0);
    // Imports for the upper track leave subtitle files out; this one, not for the upper track,
    // offers them too.
    p->presentMediaImportPanel(false);
    EXPECT_TRUE(offers("srt") && offers("ass"));

    panels->openAnswers.push_back(media() / "two.mov");
    p->presentMediaImportPanel(false);
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    EXPECT_EQ(p->state().mainClips.size(), 1u);

    // A subtitle file in an extension that names no format is read as plain text.
    writeFile(tmp / "lines.notes", "First line\nSecond line\n");
    panels->openAnswers.push_back(tmp / "lines.notes");
    p->presentSubtitleImportPanel();
    EXPECT_FALSE(offers("mov"));
    ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
    ASSERT_TRUE(p->state().subtitle);
    EXPECT_FALSE(p->state().subtitle->cues.empty());
}

// The names a notice lists: each file once, a long name cut in its middle, at most five.
TEST(MediaImportNames, ANoticeNamesEveryFileUpToFive) {
    const std::string longName = std::string(80, 'a') + ".mp4";
    struct Case {
        std::vector<std::filesystem::path> files;
        std::string listed;
    };
    // The long name has 84 characters and is cut to 58: the first 29, the ellipsis, then the last
    // 28, so that the extension stays readable. Of seven files five are named and the other 2 are
    // counted.
    const std::vector<Case> cases = {
        {{"/m/one.mp4"}, "one.mp4"},
        {{"/m/one.mp4", "/n/two.mov"}, "one.mp4, two.mov"},
        {{"/m/" + longName}, std::string(29, 'a') + "\u2026" + std::string(24, 'a') + ".mp4"},
        {{"/1.mp4", "/2.mp4", "/3.mp4", "/4.mp4", "/5.mp4", "/6.mp4", "/7.mp4"},
         "1.mp4, 2.mp4, 3.mp4, 4.mp4, 5.mp4 and 2 more"},
    };
    for (const Case& c : cases) EXPECT_EQ(tavlen::MediaImportRules::listedFileNames(c.files), c.listed);
}

// A pasted image clip still waiting for its video is converted as an import: counted while it
// runs, swapped for the converted movie, or, when the image cannot be converted, told and taken
// out of the timeline again.
TEST_F(MediaImport, APastedImageClipIsConvertedOrLeavesTheTimeline) {
    writeFile(tmp / "bad.png", "not an image");
    struct Case {
        const char* what;
        fs::path image;
        bool converts;
    };
    const Case cases[] = {
        {"a real image", media() / "still.png", true},
        {"a file that is no image", tmp / "bad.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = makeProject(true);
        const std::string url = FileURL::fromPath(c.image);
        // Until the conversion both addresses lead to the image itself. The mark that a conversion
        // is due stands beside the clip in the payload, not inside it.
        const std::string payload =
            R"({"version":1,"clips":[{"clip":{"id":"47444444-4444-4444-8444-444444444444","sourceURL":")" + url +
            R"(","stillImageURL":")" + url +
            R"(","sourceDuration":5,"timelineStart":2},"lane":{"main":{}},"needsStillConversion":true}],)"
            R"("shapes":[],"texts":[],"filters":[],"cues":[]})";
        auto* data = new QMimeData;
        data->setData("com.tavlen.timeline-items", QByteArray::fromStdString(payload));
        QGuiApplication::clipboard()->setMimeData(data);
        TimelineClipboard clipboard;
        ASSERT_TRUE(TimelineClipboardCommands::pasteTimelineItems(*p, clipboard, {}));
        ASSERT_EQ(p->state().mainClips.size(), 1u);
        // Taken from the state after the paste: the swap must change this clip in place and keep
        // its id.
        const platform::Uuid pasted = p->state().mainClips[0].id;
        // Waiting for 1 comes first because the count may still be 0 right after the paste;
        // waiting for 0 alone could then end before the conversion had begun.
        EXPECT_TRUE(waitUntil([&] { return p->importingCount() == 1; })) << "the conversion counts as an import";
        ASSERT_TRUE(waitUntil([&] { return p->importingCount() == 0; }));
        QCoreApplication::processEvents();
        if (c.converts) {
            ASSERT_EQ(p->state().mainClips.size(), 1u);
            const EditClip& clip = p->state().mainClips[0];
            EXPECT_EQ(clip.id, pasted);
            EXPECT_FALSE(clip.needsStillConversion);
            std::optional<fs::path> movie = FileURL::toPath(clip.sourceURL);
            ASSERT_TRUE(movie);
            EXPECT_NE(*movie, c.image);
            EXPECT_GT(probedDuration(*movie), 0) << "the converted clip is a real movie";
        } else {
            EXPECT_TRUE(p->state().mainClips.empty()) << "the unconvertible image clip is taken out again";
            ASSERT_TRUE(p->notice());
            EXPECT_EQ(p->notice()->rfind("Could not use bad.png as a clip.", 0), 0u) << *p->notice();
        }
    }
}
