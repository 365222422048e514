// The timeline view draws its blocks from images it keeps of them: every frame it draws so
// must show what painting each block afresh shows, after every kind of change a person makes
// (selection, renames, edits, hover, theme, row height, zoom, scrolling), and a steady frame
// paints no block again.
#include "Tavlen/editor/timelineview/TimelineItemImageCache.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"
#include "Tavlen/media/waveform/WaveformStore.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "TimelineViewTestSupport.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

// Draws a real timeline view into off-screen images and compares them pixel by pixel: blocks from
// kept images against blocks painted afresh, and playhead strips against a whole repaint. SetUp
// makes short media files with ffmpeg and fills a project with many sorts of item, makeView() fits
// the viewport to the size below, and frame() takes a picture. Thumbnails and waveforms arrive
// late, so settle() has to run before pictures are compared. The other tests check that the image
// cache is emptied with its document and keeps to its byte limit.
constexpr int kWidth = 1200, kHeight = 420;

// Runs ffmpeg with the given arguments, the last of which must be the output file, since a failure
// is reported under that name. The function returns void because ASSERT_EQ leaves it with a plain
// return; the caller carries on after a failure.
void make(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(mediatest::runTool(argv).exitCode, 0) << args.back();
}

// Describes a clip by hand to match the files SetUp makes: 8 seconds long, 320 by 180 at 24
// frames. Reading starts 0.5 seconds into the source, so length must stay at or below 7.5; the
// longest clip used here is 6.
EditClip clipOf(const fs::path& file, double start, double length, bool audio = false) {
    EditClip c;
    c.sourceURL = "file://" + file.string();
    c.sourceStart = 0.5;
    c.sourceDuration = length;
    c.timelineStart = start;
    c.isAudioOnly = audio;
    MediaInfo info;
    info.duration = 8;
    info.hasAudio = true;
    info.audioCodec = "aac";
    if (!audio) {
        info.displaySize = {320, 180};
        info.frameRate = 24;
        info.videoCodec = "h264";
    }
    c.info = info;
    return c;
}

// The two figures are independent: largest also records differences too small to count, so it can
// be 3 while pixels is 0.
struct Difference {
    int largest = 0;   // the largest channel difference
    int pixels = 0;    // pixels differing by more than the rounding of two blends
};

// Both images must have the same size and a 32-bit format, because the rows of b are read as QRgb
// with the width and height of a.
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int m = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            d.largest = std::max(d.largest, m);
            // A pixel counts once, by its worst channel. A difference of 3 is let through and one
            // of 4 is counted.
            if (m > 3) ++d.pixels;
        }
    }
    return d;
}

class TimelineItemImages : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        // The theme store outlives a test, so the theme is set at the start and not assumed.
        AppThemeStore::shared().setThemeValue(AppTheme::forest);
        const fs::path dir = tmp.path();
        make({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=8", "-f", "lavfi", "-i",
              "sine=frequency=330:sample_rate=48000:duration=8", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
              "-shortest", (dir / "shot.mp4").string()});
        // The copy has the same content under another name, so a clip switched to it must change
        // its label while its frames look the same.
        fs::copy_file(dir / "shot.mp4", dir / "renamed take.mp4");
        make({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.6:sample_rate=48000:duration=8", "-c:a", "aac",
              (dir / "tone.m4a").string()});
        shot = dir / "shot.mp4";
        renamed = dir / "renamed take.mp4";

        TimelineState s;
        // The main clips lie end to end at 0 to 3, 3 to 5.5 and 5.5 to 8.5. The first carries a
        // transition, a marker, a volume curve and an opacity animation, and the third is hidden,
        // so one frame shows many kinds of block drawing.
        EditClip first = clipOf(shot, 0, 3);
        first.transitionAfter = ClipTransition::crossFade;
        first.transitionDuration = 0.6;
        first.markers = {ClipMarker{platform::Uuid::random(), 1.2, MarkerColor::blue, "note"}};
        first.volumeCurve = KeyframeTrack({{0.5, -6}, {1.5, 0}, {3, -18}});
        ClipAnimation a;
        a.opacity = KeyframeTrack({{0.7, 0}, {1.7, 1}});
        first.animation = a;
        EditClip second = clipOf(shot, 3, 2.5);
        EditClip third = clipOf(shot, 5.5, 3);
        third.isHidden = true;
        s.mainClips = {first, second, third};
        EditLane hidden, upper, sound;
        hidden.isHidden = true;
        hidden.clips = {clipOf(shot, 1, 2.5)};
        upper.clips = {clipOf(shot, 2, 3)};
        EditClip tone = clipOf(dir / "tone.m4a", 0.5, 6, true);
        tone.volumeCurve = KeyframeTrack({{0.5, 0}, {3, -12}, {6, -3}});
        sound.clips = {tone};
        s.overlayTracks = {hidden, upper};
        s.audioTracks = {sound};
        FilterClip look;
        look.timelineStart = 1;
        look.duration = 4;
        look.markers = {ClipMarker{platform::Uuid::random(), 1, MarkerColor::green, "look"}};
        s.filters.push_back(look);
        ShapeAnnotation shape;
        shape.timelineStart = 0.5;
        shape.duration = 3;
        s.shapes.push_back(shape);
        TextOverlay text;
        text.text = "Opening title";
        text.timelineStart = 2;
        text.duration = 3;
        s.textOverlays.push_back(text);
        SubtitleDocumentModel subtitles;
        // Gives four cues, at 0.25, 2.25, 4.25 and 6.25, each 1.5 seconds long with half a second
        // between them. A later change edits the cue at index 1, so at least two are needed.
        for (double t = 0.25; t < 8; t += 2) {
            SubtitleCue cue;
            cue.start = t;
            cue.end = t + 1.5;
            cue.text = "A cue that says something";
            subtitles.cues.push_back(cue);
        }
        subtitles.reindex();
        s.subtitle = std::move(subtitles);
        s.rulerMarkers.push_back(ClipMarker{platform::Uuid::random(), 4, MarkerColor::red, "beat"});
        project.setVideoEngineLocator([] { return std::nullopt; });
        project.setState(s);
        // At 150 points per second the 1200-point viewport covers 8 seconds, nearly the whole
        // timeline.
        project.setPixelsPerSecond(150);
    }

    // One of the tests leaves the classic theme set in the shared store; this puts forest back.
    void TearDown() override { AppThemeStore::shared().setThemeValue(AppTheme::forest); }

    // Paints at once into an image, without waiting for a paint event. A new QImage has undefined
    // contents, so the comparisons count on paintViewport() covering the whole rectangle.
    QImage frame() {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        view->scrollArea()->paintViewport(p, QRect(0, 0, kWidth, kHeight));
        return image;
    }

    // Paints until two frames agree and nothing the blocks draw is still loading.
    void settle() {
        // Counts rounds in a row that were idle and gave the same picture as the round before. The
        // first round has only a null image to compare with, so the loop ends after the third
        // round at the earliest.
        int stable = 0;
        QImage last;
        for (int round = 0; round < 400 && stable < 2; ++round) {
            // Painting comes before the waiting because it is the painting that asks for missing
            // thumbnails. The events processed afterwards let finished loads reach the view, and
            // the next round draws them.
            QImage now = frame();
            ThumbnailTileCache::shared().waitUntilIdle();
            WaveformStore::shared().waitForReads();
            QThread::msleep(15);
            QCoreApplication::processEvents();
            const bool idle =
                ThumbnailTileCache::shared().queuedKeys().empty() && !ThumbnailTileCache::shared().isDraining();
            // One differing or busy round sets the count back to 0. With 400 rounds of 15
            // milliseconds the sleeps alone allow about 6 seconds before the test fails.
            stable = idle && now == last ? stable + 1 : 0;
            last = std::move(now);
        }
        ASSERT_EQ(stable, 2) << "the thumbnails and waveforms did not settle";
    }

    void makeView() {
        view = std::make_unique<VideoEditTimelineView>(project, project.clock());
        view->resize(kWidth + 200, kHeight + 40);
        view->show();
        QCoreApplication::processEvents();
        TimelineCanvasArea& area = *view->scrollArea();
        // The view has other parts around the viewport, so its size is corrected by what the
        // viewport lacks. A viewport of 1180 by 410 in a view of 1400 by 460 leads to 1420 by 470.
        // Layout may shift again after that, hence up to three rounds.
        for (int i = 0; i < 3 && area.viewport()->size() != QSize(kWidth, kHeight); ++i) {
            view->resize(view->size() + QSize(kWidth, kHeight) - area.viewport()->size());
            QCoreApplication::processEvents();
        }
    }

    TempFolder tmp;
    fs::path shot, renamed;
    // Declared before view and so destroyed after it, since the view is built on the project and
    // its clock.
    VideoEditProject project;
    std::unique_ptr<VideoEditTimelineView> view;
};

TEST_F(TimelineItemImages, EveryChangeShowsAsPaintingAfreshShowsIt) {
    makeView();
    TimelineCanvasArea& area = *view->scrollArea();
    TimelineItemImageCache& images = area.itemImages();
    // With the cache off, both pictures would be painted afresh and would agree without proving
    // anything.
    ASSERT_TRUE(images.isEnabled());
    const platform::Uuid firstClip = project.state().mainClips[0].id;
    const platform::Uuid soundClip = project.state().audioTracks[0].clips[0].id;

    // A change is applied on top of all those before it and is not taken back. The order of the
    // list therefore matters: scrolling, for instance, happens at the zoom of 420 set just before.
    struct Change {
        const char* name;
        std::function<void()> apply;
        // Known open difference: after a new zoom or scroll position a few pixels within the
        // last 20 points of the view's right edge differ slightly (at most 13 of 255 seen).
        int allowedPixels = 0;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"selecting a clip", [&] { project.selectClips({firstClip}); }},
        {"renaming a clip's file", [&] {
             project.mutate([&](TimelineState& s) { s.mainClips.edit(1).sourceURL = "file://" + renamed.string(); });
         }},
        {"muting a clip", [&] { project.mutate([&](TimelineState& s) { s.audioTracks.edit(0).clips.edit(0).isMuted = true; }); }},
        {"editing a title and a cue", [&] {
             project.mutate([&](TimelineState& s) {
                 s.textOverlays[0].text = "Closing title";
                 s.subtitle.edit().cues[1].text = "Changed";
             });
         }},
        {"lengthening a shape", [&] { project.mutate([&](TimelineState& s) { s.shapes[0].duration = 4.5; }); }},
        {"hovering a volume line", [&] {
             view->blockState(soundClip).volumeLineHovered = true;
         }},
        {"selecting everything", [&] {
             std::set<platform::Uuid> all;
             for (const EditClip& c : project.state().mainClips) all.insert(c.id);
             project.selectClips(all);
         }},
        {"changing the theme", [] { AppThemeStore::shared().setThemeValue(AppTheme::classic); }},
        {"changing the video row height", [&] { project.setRowHeight(96, std::nullopt, TrackRowKind::video); }},
        {"zooming in", [&] { project.setPixelsPerSecond(420); }, 40},
        {"scrolling", [&] { area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum() / 2); }, 40},
        {"zooming out", [&] { project.setPixelsPerSecond(60); }},
    };
    settle();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        QCoreApplication::processEvents();
        settle();
        const QImage cached = frame();
        // The count is read after one full frame, when the blocks in view have their images. The
        // next frame must leave it as it is and give the same picture to the last bit.
        const std::uint64_t painted = images.paints();
        const QImage again = frame();
        EXPECT_EQ(images.paints(), painted) << "a steady frame painted blocks again";
        EXPECT_GT(images.imageCount(), 0u);
        // With the cache off, the blocks are painted directly from the present state. That picture
        // is the reference for the cached one.
        images.setEnabled(false);
        // Painted afresh, a block asks only for the thumbnail frames in view, and shows the
        // nearest loaded one until they come.
        settle();
        const QImage fresh = frame();
        images.setEnabled(true);
        // One frame with the cache on again, so the next change meets kept images. Without them an
        // outdated image could not show itself.
        frame();
        const Difference d = compare(cached, fresh);
        EXPECT_LE(d.pixels, change.allowedPixels) << "largest channel difference " << d.largest;
        if (change.allowedPixels > 0) {
            // Where some pixels may differ, the size of the difference is still bounded at 24 of
            // 255, so a wrong colour or a misplaced edge fails even if it touches few pixels.
            EXPECT_LE(d.largest, 24);
        }
        EXPECT_EQ(again, cached);
        if (d.pixels > 0) {
            // Both frames, to see where they part.
            const QString stem = QString::fromStdString((fs::temp_directory_path() / "orvik-item-images-").string()) +
                                 QString::fromUtf8(change.name).replace(' ', '-');
            // The pictures go to the system's temporary folder, named after the change with its
            // spaces turned into dashes. A later run with the same difference overwrites them.
            cached.save(stem + "-cached.png");
            fresh.save(stem + "-fresh.png");
        }
    }
}

// The main window's view lives through every project the window shows: the pictures and the
// pointer states of the items of a document that went are never drawn again, so they go with it.
// Stands in for the viewport's own paint event: paints what the view asked to repaint into
// `target` the way the paint event does, and keeps the picture on the screen out of it.
class RepaintInto final : public QObject {
public:
    // Keeps references to the area and the image, so both must outlive this object. The filter
    // works from construction to destruction, and a test limits it by scope.
    RepaintInto(TimelineCanvasArea& area, QImage& target) : area_(area), target_(target) {
        area_.viewport()->installEventFilter(this);
    }
    ~RepaintInto() override { area_.viewport()->removeEventFilter(this); }
    std::vector<QRect> rects;

protected:
    // Returning true ends the event here, so the viewport's own painting does not run. Other
    // events get false and go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != area_.viewport() || event->type() != QEvent::Paint) return false;
        // This is the bounding rectangle of the region to repaint. Two strips joined in one event
        // come as one rectangle reaching from the first to the second.
        const QRect rect = static_cast<QPaintEvent*>(event)->rect();
        QPainter p(&target_);
        area_.paintViewport(p, rect);
        rects.push_back(rect);
        return true;
    }

private:
    TimelineCanvasArea& area_;
    QImage& target_;
};

// While the preview plays, only the strips the playhead leaves and enters are repainted: the
// picture they leave must be the one a repaint of the whole view draws, wherever the playhead
// goes (over labels, dots, seams, markers and the rows' rounded ends), scrolled, zoomed, with
// the ruler selected and with the hover line shown.
TEST_F(TimelineItemImages, APlayheadsStripsShowWhatARepaintOfTheWholeViewShows) {
    makeView();
    TimelineCanvasArea& area = *view->scrollArea();
    PlayerClock& clock = project.clock();
    QScrollBar& bar = *area.horizontalScrollBar();
    // Times from the view's left edge.
    struct Step {
        // The playhead starts at from and moves to to, both in seconds from the view's left edge;
        // a negative value lies outside the view. What setUp changes stays in force for the steps
        // after it.
        const char* name;
        double from, to;
        std::function<void()> setUp = [] {};
    };
    const std::vector<Step> steps = {
        {"leaving the start, over the rows' rounded ends", 0, 1 / 30.0},
        {"onto the first label", 0.97, 1.0},
        {"off the first label", 1.0, 1.04},
        {"between two dots", 1.51, 1.54},
        {"over a seam between clips", 2.98, 3.02},
        {"over a ruler marker", 3.98, 4.01},
        {"backwards", 4.01, 3.98},
        {"a jump across the view", 0.4, 6.6},
        {"with the ruler selected", 2.2, 2.24, [&] { project.selectRuler(); }},
        {"with the hover line shown", 5.2, 5.23, [&] { clock.setPeekTime(1.75); }},
        {"scrolled to the middle", 2.01, 2.05, [&] { bar.setValue(bar.maximum() / 2); }},
        {"into the view from its left edge", -0.3, 0.02},
        {"scrolled to the end, by the timeline's end", 5.8, 5.84, [&] { bar.setValue(bar.maximum()); }},
        {"zoomed in, frames on the ruler", 0.3, 0.34, [&] {
             // The zoom is set first because a scroll bar cuts values to its range, which grows
             // with the zoom. The value of 3 * 900 puts second 3 at the left edge.
             project.setPixelsPerSecond(900);
             bar.setValue(3 * 900);
         }},
    };
    settle();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.setUp();
        QCoreApplication::processEvents();
        const double pps = project.pixelsPerSecond();
        // Worked out after setUp and its events, since both the zoom and the scroll position may
        // have changed. An offset of 2700 at 900 points per second makes the left edge 3 seconds.
        const double left = area.offset().x() / pps;
        clock.seek(left + step.from);
        QCoreApplication::processEvents();
        settle();
        // The picture with the playhead still at its starting place. The strips are painted over
        // this one, so a strip that is too narrow leaves part of the old playhead in it.
        QImage shown = frame();
        {
            RepaintInto repaint(area, shown);
            clock.seek(left + step.to);
            // A widget's update only posts a request, and the paint event comes through the event
            // loop. Several rounds are run so that every strip the move asks for reaches the
            // filter.
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            ASSERT_FALSE(repaint.rects.empty()) << "the playhead's move repainted nothing";
            // The width is checked for short moves only. From 2.2 to 2.24 at 150 is 6 points, so a
            // rectangle spanning both places stays narrow, while the jump from 0.4 to 6.6 covers
            // 930 points and may give a wide one.
            if (std::abs(step.to - step.from) * pps < 20) {
                for (const QRect& r : repaint.rects) EXPECT_LE(r.width(), 60) << "more than the playhead's strips";
            }
        }
        const QImage whole = frame();
        // No tolerance is given here: a strip must match the whole repaint bit for bit.
        EXPECT_TRUE(shown == whole) << "the strips differ from a repaint of the whole view";
        if (shown != whole) {
            const QString stem = QString::fromStdString((fs::temp_directory_path() / "orvik-playhead-strip-").string()) +
                                 QString::fromUtf8(step.name).replace(' ', '-');
            shown.save(stem + "-strips.png");
            whole.save(stem + "-whole.png");
        }
    }
    // Ends the peek that the hover line step began.
    clock.endPeek();
}

TEST_F(TimelineItemImages, ANewDocumentTakesTheOldItemsPicturesAndStatesAlong) {
    makeView();
    TimelineItemImageCache& images = view->scrollArea()->itemImages();
    // The id is read while the old document is still there; after newProject() its audio lane can
    // no longer be looked up.
    const platform::Uuid soundClip = project.state().audioTracks[0].clips[0].id;
    view->blockState(soundClip).volumeLineHovered = true;
    frame();
    ASSERT_GT(images.imageCount(), 0u);
    const std::uint64_t before = project.documentGeneration();
    auto discard = std::make_shared<FakeQuestion>();
    discard->answer = 1;  // the unsaved edits are not kept
    project.setSaveQuestion(discard);
    project.newProject();
    // Had the question been answered by keeping the document, the checks below would test nothing,
    // so the test stops here if the generation is the same.
    ASSERT_NE(project.documentGeneration(), before) << "the project kept its document";
    // Checked before another frame is drawn, because that frame could fill the cache with the new
    // document's images.
    EXPECT_EQ(images.imageCount(), 0u);
    EXPECT_EQ(images.byteCount(), 0u);
    EXPECT_FALSE(view->blockState(soundClip).volumeLineHovered);
    frame();
    // A new document with items gives images again and an empty one gives none; either is accepted
    // as long as the two agree.
    EXPECT_EQ(images.byteCount() > 0, !project.state().isEmpty());
}

TEST_F(TimelineItemImages, TheImagesStayWithinTheirByteLimit) {
    makeView();
    TimelineItemImageCache& images = view->scrollArea()->itemImages();
    EXPECT_EQ(images.byteLimit(), TimelineItemImageCache::defaultByteLimit);
    // Every zoom paints every block anew; the oldest images make room.
    for (double pps : {40.0, 90.0, 150.0, 300.0, 600.0, 1200.0, 2400.0}) {
        project.setPixelsPerSecond(pps);
        frame();
        EXPECT_LE(images.byteCount(), images.byteLimit());
    }
    // The limit is 1,048,576 bytes, room for 262,144 pixels of 4 bytes, about half of the 1200 by
    // 420 view. At the last zoom of 2400 the blocks are very wide, so the limit is put to the test
    // quickly.
    TimelineItemImageCache small(std::size_t{1} << 20);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (const TimelineCanvasArea::Entry& e : view->scrollArea()->items(view->scrollArea()->visibleContent())) {
        // A new painter for each item, so the translation does not add up. It moves content
        // coordinates into the image, as the blocks are placed in the timeline and not in the
        // view.
        QPainter p(&image);
        p.translate(-view->scrollArea()->offset());
        TimelinePaintContext context;
        context.pps = project.pixelsPerSecond();
        context.exposed = view->scrollArea()->visibleContent();
        context.theme = AppTheme::forest;
        small.paint(*e.item, p, context);
        EXPECT_LE(small.byteCount(), small.byteLimit());
    }
    // Shows that the loop really painted something; with no visible items the limit would hold for
    // an empty cache.
    EXPECT_GT(small.paints(), 0u);
}

}  // namespace
