// Files dragged over the timeline: the preview while they are probed and after, the seam
// that opens after a rest, and the drop. Real movies made with ffmpeg; ffprobe's durations
// are the boxes' lengths.
#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"
#include "Tavlen/editor/timelineview/TimelineSeamDwell.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaDropSession.h"
#include "Tavlen/editor/import/MediaFileDropDelegate.h"
#include "Tavlen/editor/import/MediaFileDropIndicator.h"
#include "model/timeline/TimelineRowHeights.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <charconv>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

// Only the first output line is parsed. std::from_chars leaves its target alone when it finds no
// number, so a failed probe returns -1, which no comparison with a real box length can match.
// EXPECT is used because ASSERT cannot stand in a function that returns a value.
double probedDuration(const fs::path& file) {
    const mediatest::ToolResult r = mediatest::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()});
    EXPECT_EQ(r.exitCode, 0) << "ffprobe judges " << file;
    double d = -1;
    const std::string text = r.out.substr(0, r.out.find_first_of("\r\n"));
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

// The URL list is the only content, as in a drag from a file manager. The caller owns the data and
// keeps it alive for as long as it passes it to the delegate.
std::unique_ptr<QMimeData> dragOf(const std::vector<fs::path>& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const fs::path& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
    data->setUrls(urls);
    return data;
}

// Drives the drop delegate without a view. The bindings stand in for the view: the delegate reads
// the open seam and writes seam and preview changes through them, and the tests look at the fields
// they fill. The rows and the drag session are the other state that the cases depend on.
class MediaFileDrop : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ProjectServices services;
        services.videoEngine = [] { return std::optional<fs::path>(); };
        project = std::make_unique<VideoEditProject>(std::move(services));
        project->setVisible(false);
        // With snapping and the magnet off, a drop time comes from the pointer's x alone, so the
        // cases can compute it exactly.
        project->setSnappingEnabled(false);
        project->setMagnetEnabled(false);
        TimelineState s;
        // One empty lane of each kind gives every kind of row and seam something to be placed
        // against; the main track has no clips.
        s.overlayTracks = {EditLane{}};
        s.audioTracks = {EditLane{}};
        project->setState(std::move(s));
        // The session is shared by the whole process, so a drag left by an earlier case must be
        // dropped before this one starts.
        MediaDropSession::shared().clear();

        delegate.project = project.get();
        // At 100 points a second, an x of 250 stands for 2.5 seconds. The expected times below
        // rest on this.
        delegate.pps = 100;
        // The rows are a snapshot of the state. A case that changes the tracks has to compute them
        // again before it asks for targets.
        delegate.rows = TimelineRowSpec::rows(project->state(), project->rowHeights());
        delegate.viewport = QSizeF(800, 400);
        delegate.dwell = &dwell;
        delegate.bindings.openSeam = [this] { return openSeam; };
        // Stores the seam, so that the delegate's next read sees its own change, and logs the
        // animated flag, which the stored seam alone could not show.
        delegate.bindings.setOpenSeam = [this](std::optional<TimelineSeam> seam, bool animated) {
            openSeam = seam;
            seamChanges.emplace_back(seam, animated);
        };
        delegate.bindings.setPreview = [this](std::optional<MediaFileDropPlan> plan) { preview = std::move(plan); };
    }
    void TearDown() override {
        MediaDropSession::shared().clear();
        // Imports run on after a case has ended. They get time to finish here, while the project
        // still exists; the result of the wait is not checked, so a timeout does not fail the
        // case.
        waitUntil([&] { return project->importingCount() == 0 && project->pendingWork() == 0; });
    }

    // A copy: the next call lays the rows out again, which would leave a reference dangling.
    TimelineRowLayout rowOf(TrackSlot slot) const {
        static TimelineRowLayout none;
        laid = TimelineRowLayout::resolve(delegate.rows);
        // A row's slot is optional, so the slot looked for is wrapped too; rows without a slot
        // then never match.
        for (const TimelineRowLayout& r : laid)
            if (r.spec.slot == std::optional<TrackSlot>(slot)) return r;
        // This failure is not fatal: the case goes on with an empty layout, so later mismatches in
        // the same case may only follow from this one.
        ADD_FAILURE() << "no row for the slot";
        return none;
    }
    // Also true when no drag has entered yet, so it says something only after a call to entered().
    bool probed() const { return !MediaDropSession::shared().probing; }

    // Made on the first call and shared by all cases in the process, since encoding the movies is
    // slow. The function-local statics run the work once, and the folder is constructed before the
    // files are written into it.
    static const fs::path& folder() {
        static TempFolder tmp;
        static const bool made = [] {
            for (auto [name, seconds] : {std::pair{"a.mp4", "1.5"}, {"b.mp4", "2"}, {"c.mp4", "1"}}) {
                const mediatest::ToolResult r = mediatest::runTool(
                    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24", "-t", seconds,
                     "-c:v", "libx264", "-pix_fmt", "yuv420p", (tmp.path() / name).string()});
                EXPECT_EQ(r.exitCode, 0);
            }
            writeFile(tmp.path() / "notes.pdf", "%PDF-1.4\n1 0 obj << >> endobj\n");
            writeFile(tmp.path() / "subs.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
            return true;
        }();
        (void)made;
        return tmp.path();
    }

    std::unique_ptr<VideoEditProject> project;
    TimelineSeamDwell dwell;
    MediaFileDropDelegate delegate;
    std::optional<TimelineSeam> openSeam;
    std::vector<std::pair<std::optional<TimelineSeam>, bool>> seamChanges;
    std::optional<MediaFileDropPlan> preview;
    // Mutable because rowOf() is const but refills it on each call.
    mutable std::vector<TimelineRowLayout> laid;
};

}  // namespace

// Both edges of a row count as the row. An open seam outranks the row under the pointer: the same
// y on the main track gives an insertion once a seam is passed in.
TEST_F(MediaFileDrop, TargetsAndBandsFollowTheRows) {
    const TimelineRowLayout lane = rowOf(TrackSlot::overlay(0));
    const TimelineRowLayout main = rowOf(TrackSlot::main());
    const TimelineRowLayout audio = rowOf(TrackSlot::audio(0));
    EXPECT_EQ(delegate.dropTarget(std::nullopt, lane.midY), TrackDropTarget::overlay(0));
    EXPECT_EQ(delegate.dropTarget(std::nullopt, main.minY), TrackDropTarget::main());
    EXPECT_EQ(delegate.dropTarget(std::nullopt, audio.maxY), TrackDropTarget::audio(0));
    EXPECT_EQ(delegate.dropTarget(std::nullopt, 5), std::nullopt) << "the ruler holds no track";
    EXPECT_EQ(delegate.dropTarget(std::nullopt, audio.maxY + 500), std::nullopt);
    EXPECT_EQ(delegate.dropTarget(TimelineSeam::overlay(1), main.midY), TrackDropTarget::insertOverlay(1));
    EXPECT_EQ(delegate.dropTarget(TimelineSeam::audio(0), main.midY), TrackDropTarget::insertAudio(0));

    using Band = std::pair<double, double>;
    EXPECT_EQ(delegate.rowRect(TrackDropTarget::overlay(0), std::nullopt), (Band{lane.minY, lane.maxY - lane.minY}));
    EXPECT_EQ(delegate.rowRect(TrackDropTarget::newAudioBottom(), std::nullopt), (Band{audio.maxY + 4 - 11, 22}));
    EXPECT_EQ(delegate.rowRect(TrackDropTarget::newOverlayTop(), std::nullopt), (Band{lane.minY - 4 - 11, 22}));
    // Overlay indices grow upwards from the main track, so index 1 lies above the only lane, in
    // the same place as a new top lane.
    EXPECT_EQ(delegate.rowRect(TrackDropTarget::insertOverlay(1), std::nullopt), (Band{lane.minY - 4 - 11, 22}))
        << "an insertion without an open gap";
    MediaFileDropDelegate bare = delegate;
    bare.rows.clear();
    // Without rows both bands are laid out around y 30: 30 + 4 - 11 = 23 below it and 30 - 4 - 11
    // = 15 above it.
    EXPECT_EQ(bare.rowRect(TrackDropTarget::newAudioBottom(), std::nullopt), (Band{23, 22}));
    EXPECT_EQ(bare.rowRect(TrackDropTarget::main(), std::nullopt), (Band{15, 22}));

    // A hidden lane is no target: the files' kind chooses the track.
    TimelineState s = project->state();
    s.overlayTracks.edit(0).isHidden = true;
    project->setState(std::move(s));
    delegate.rows = TimelineRowSpec::rows(project->state(), project->rowHeights());
    EXPECT_EQ(delegate.dropTarget(std::nullopt, rowOf(TrackSlot::overlay(0)).midY), std::nullopt);
}

// Follows one drag from entry to drop: an outline first, then boxes when the probe returns, then
// clips on the row where it is released, which is not the row it entered on.
TEST_F(MediaFileDrop, BoxesAppearOnceTheFilesAreProbed) {
    const std::vector<fs::path> files = {folder() / "a.mp4", folder() / "b.mp4", folder() / "c.mp4"};
    const auto drag = dragOf(files);
    ASSERT_TRUE(MediaFileDropDelegate::validate(*drag));
    EXPECT_FALSE(MediaFileDropDelegate::validate(QMimeData()));
    const TimelineRowLayout main = rowOf(TrackSlot::main());
    delegate.entered(*drag, QPointF(250, main.midY));
    EXPECT_TRUE(MediaFileDropDelegate::isFileDragInProgress());
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isProbing) << "the row is outlined until the probe is back";
    EXPECT_DOUBLE_EQ(preview->pointerTime, 2.5);
    EXPECT_EQ(preview->pointerRowY, main.minY);
    EXPECT_TRUE(preview->placements.empty());

    // No pointer event is sent during the wait, so the finished probe itself has to refresh the
    // preview.
    ASSERT_TRUE(waitUntil([&] { return probed(); }));
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->isProbing);
    ASSERT_EQ(preview->placements.size(), 3u);
    double at = 2.5;
    // Each box starts where the one before it ends, for example at 2.5, then about 4.0, then about
    // 6.0 for movies of 1.5, 2 and 1 seconds.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const MediaFileDropPlan::Placement& p = preview->placements[i];
        EXPECT_NEAR(p.start, at, 1e-9) << "end to end";
        EXPECT_NEAR(p.duration, probedDuration(files[i]), 0.05);
        EXPECT_EQ(p.rowY, main.minY);
        at += p.duration;
    }
    EXPECT_EQ(delegate.updated(QPointF(300, main.midY)), Qt::CopyAction);
    EXPECT_NEAR(preview->placements[0].start, 3, 1e-9);

    // Released over the lane: imported there at the pointer's time.
    const TimelineRowLayout lane = rowOf(TrackSlot::overlay(0));
    ASSERT_TRUE(delegate.performed(*drag, QPointF(400, lane.midY)));
    EXPECT_FALSE(preview);
    EXPECT_FALSE(MediaFileDropDelegate::isFileDragInProgress());
    // Both conditions are needed: the count shows that no import is still running, the lane that
    // all three clips have landed.
    ASSERT_TRUE(waitUntil([&] { return project->importingCount() == 0 && project->state().overlayTracks[0].clips.size() == 3; }));
    EXPECT_NEAR(project->state().overlayTracks[0].clips[0].timelineStart, 4, 1e-9);
}

// Two kinds of file give no preview, but only one is refused: the returned drop action is what
// tells them apart.
TEST_F(MediaFileDrop, UnusableFilesAreRefusedAndSubtitleFilesShowNoBox) {
    const TimelineRowLayout main = rowOf(TrackSlot::main());
    const auto pdf = dragOf({folder() / "notes.pdf"});
    delegate.entered(*pdf, QPointF(100, main.midY));
    ASSERT_TRUE(waitUntil([&] { return probed(); }));
    EXPECT_EQ(delegate.updated(QPointF(120, main.midY)), Qt::IgnoreAction);
    EXPECT_FALSE(preview);
    delegate.exited();

    const auto srt = dragOf({folder() / "subs.srt"});
    delegate.entered(*srt, QPointF(100, main.midY));
    ASSERT_TRUE(waitUntil([&] { return probed(); }));
    EXPECT_EQ(delegate.updated(QPointF(120, main.midY)), Qt::CopyAction);
    EXPECT_FALSE(preview);
    // Released over the main track, yet the file becomes the project's subtitle track and not a
    // clip there.
    ASSERT_TRUE(delegate.performed(*srt, QPointF(120, main.midY)));
    ASSERT_TRUE(waitUntil([&] { return project->state().subtitle.has_value(); })) << "the subtitle file attaches";
}

// The second entry replaces the first while the movie may still be probing. The session number
// tells the entries apart, so a late result must not reach the newer drag.
TEST_F(MediaFileDrop, AProbeOfAnEarlierEntryChangesNothing) {
    const TimelineRowLayout main = rowOf(TrackSlot::main());
    const auto movies = dragOf({folder() / "a.mp4"});
    const auto pdf = dragOf({folder() / "notes.pdf"});
    delegate.entered(*movies, QPointF(100, main.midY));
    const std::uint64_t first = MediaDropSession::shared().number;
    delegate.exited();
    EXPECT_FALSE(MediaFileDropDelegate::isFileDragInProgress());
    delegate.entered(*pdf, QPointF(100, main.midY));
    EXPECT_EQ(MediaDropSession::shared().number, first + 1);
    ASSERT_TRUE(waitUntil([&] { return probed(); }));
    // A later probe of the same movie finishing means the first entry's has finished too.
    bool again = false;
    project->mediaImports({folder() / "a.mp4"}, [&](std::vector<MediaFileImport>) { again = true; });
    ASSERT_TRUE(waitUntil([&] { return again; }));
    // Delivers results that are already queued, so that a stale one would have arrived before the
    // checks.
    QCoreApplication::processEvents();
    // The PDF yields no import of its own, so anything in this list could only come from the
    // movie.
    EXPECT_TRUE(MediaDropSession::shared().imports.empty()) << "the movie of the first entry is not shown";
    EXPECT_EQ(delegate.updated(QPointF(100, main.midY)), Qt::IgnoreAction);
}

// Runs the gap's whole life: it opens after a rest, stays open within its slack, closes when the
// pointer leaves, opens again and takes the drop.
TEST_F(MediaFileDrop, RestingOnASeamOpensAGapThatTheDropFills) {
    const auto drag = dragOf({folder() / "c.mp4"});
    const std::vector<TimelineSeams::Row> seamRows = [&] {
        std::vector<TimelineSeams::Row> out;
        for (const TimelineRowSpec& r : delegate.rows) out.push_back(r.seamRow());
        return out;
    }();
    // The line between the overlay lane and the main track.
    std::optional<TimelineSeams::Spot> spot;
    for (const TimelineSeams::Spot& s : TimelineSeams::spots(seamRows, false))
        if (s.seam == TimelineSeam::overlay(0)) spot = s;
    ASSERT_TRUE(spot);
    delegate.entered(*drag, QPointF(100, spot->line));
    EXPECT_EQ(delegate.seamHit(spot->line).hovered, TimelineSeam::overlay(0));
    // The pointer is not moved again; the dwell timer alone has to open the seam.
    ASSERT_TRUE(waitUntil([&] { return openSeam.has_value(); })) << "opened after the rest";
    EXPECT_EQ(*openSeam, TimelineSeam::overlay(0));
    EXPECT_TRUE(seamChanges.back().second) << "animated";

    const TimelineSeams::Span band = *TimelineSeams::insertionBand(*openSeam, seamRows);
    EXPECT_EQ(delegate.seamHit(band.maxY + 12).keepOpen, openSeam) << "12 points of slack";
    // 40 points past the band is beyond the 12 of slack, so this move has to close the gap.
    delegate.updated(QPointF(100, band.maxY + 40));
    EXPECT_FALSE(openSeam) << "left the gap";
    EXPECT_TRUE(seamChanges.back().second);

    // Back on the seam, rest again, and drop into the gap: a new lane at that index.
    delegate.updated(QPointF(100, spot->line));
    ASSERT_TRUE(waitUntil([&] { return openSeam.has_value(); }));
    // The gap can open before the probe is back, and without the probed duration there is no box
    // to place.
    ASSERT_TRUE(waitUntil([&] { return probed(); }));
    delegate.updated(QPointF(100, (band.minY + band.maxY) / 2));
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->placements.size(), 1u);
    // The box sits 3 points below the top of the gap.
    EXPECT_DOUBLE_EQ(preview->placements[0].rowY, band.minY + 3);
    ASSERT_TRUE(delegate.performed(*drag, QPointF(100, (band.minY + band.maxY) / 2)));
    EXPECT_FALSE(openSeam);
    EXPECT_FALSE(seamChanges.back().second) << "closed at once by the drop";
    ASSERT_TRUE(waitUntil([&] { return project->importingCount() == 0 && project->state().overlayTracks.size() == 2; }));
    // The new lane takes index 0 and pushes the old, empty lane up to index 1.
    EXPECT_EQ(project->state().overlayTracks[0].clips.size(), 1u) << "the new lane sits at the seam's index";
}

namespace {
// The drop of another program's drag once that program has quit: the file list is still
// offered, but reading it gives nothing.
class GoneSourceData final : public QMimeData {
public:
    // QMimeData::hasUrls() asks for this format only, so it answers true although no URL can be
    // read.
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    // QMimeData::urls() gets its list through this call, so an empty variant makes the list empty.
    QVariant retrieveData(const QString&, QMetaType) const override { return {}; }
};
}  // namespace

// The drop's own data names no file, so performDrop() has to fall back on the files read when the
// drag entered.
TEST_F(MediaFileDrop, AFileLandsWhenItsSourceHasQuitBeforeTheDrop) {
    const auto drag = dragOf({folder() / "a.mp4"});
    const double overlay = rowOf(TrackSlot::overlay(0)).midY;
    delegate.entered(*drag, QPointF(300, overlay));
    ASSERT_TRUE(waitUntil([&] { return probed(); }));
    GoneSourceData gone;
    ASSERT_TRUE(gone.hasUrls());
    ASSERT_TRUE(delegate.performDrop(gone, QPointF(300, overlay)));
    ASSERT_TRUE(waitUntil([&] { return project->importingCount() == 0 && !project->state().overlayTracks[0].clips.empty(); }));
    EXPECT_NEAR(project->state().overlayTracks[0].clips[0].timelineStart, 3, 1e-9);

    // Nothing entered and nothing to read: no drop.
    GoneSourceData nothing;
    // The first drop has used up the entered drag, so this one has neither data nor remembered
    // files.
    EXPECT_FALSE(delegate.performDrop(nothing, QPointF(300, overlay)));
}

// seamHit() is asked straight after entry, without waiting for the probe, so the limit to audio
// seams must already hold by then.
TEST_F(MediaFileDrop, AnAudioDragNeverHoversOverlaySeams) {
    const fs::path tone = folder() / "tone.wav";
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", tone.string()})
                  .exitCode,
              0);
    const auto drag = dragOf({tone});
    delegate.entered(*drag, QPointF(0, 0));
    std::vector<TimelineSeams::Row> seamRows;
    for (const TimelineRowSpec& r : delegate.rows) seamRows.push_back(r.seamRow());
    for (const TimelineSeams::Spot& s : TimelineSeams::spots(seamRows, false)) {
        const std::optional<TimelineSeam> hovered = delegate.seamHit(s.line).hovered;
        EXPECT_TRUE(!hovered || hovered->kind == TimelineSeam::Kind::audio);
    }
    // With the flag set, spots() lists the seams open to an audio drag, and each of them must be
    // hit at its own line.
    for (const TimelineSeams::Spot& s : TimelineSeams::spots(seamRows, true))
        EXPECT_EQ(delegate.seamHit(s.line).hovered, s.seam);
    delegate.exited();
}

TEST(MediaFileDropIndicatorPaint, ProbingOutlineAndLandingBoxes) {
    ensureApplication();
    MediaFileDropIndicator view;
    view.setTheme(AppTheme::forest);
    view.resize(600, 120);
    view.setPixelsPerSecond(100);
    view.setFullWidth(600);
    const QColor tint = TimelineDropPlaceholder::dropTint(AppTheme::forest);
    // Compares each colour channel by itself, since antialiasing and blending shift a painted
    // pixel a little from the pure tint.
    auto near = [](QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    auto render = [&] {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view.render(&image);
        return image;
    };

    MediaFileDropPlan probing;
    probing.isProbing = true;
    probing.pointerTime = 2;
    probing.pointerRowY = 40;
    probing.pointerRowHeight = 30;
    view.setPlan(probing);
    QImage shot = render();
    shot.save("/tmp/ctl-drop-probing.png");
    // The row spans y 40 to 70, so y 41 meets its top edge, and x 200 is 2 seconds at 100 points a
    // second.
    EXPECT_TRUE(near(shot.pixelColor(300, 41), tint, 40)) << "outline along the row's top";
    EXPECT_TRUE(near(shot.pixelColor(200, 55), tint, 40)) << "the line at the pointer's time";
    EXPECT_TRUE(near(shot.pixelColor(300, 55), Qt::white, 2)) << "inside the band stays clear";
    EXPECT_TRUE(near(shot.pixelColor(300, 20), Qt::white, 2));

    MediaFileDropPlan boxes;
    // Start, duration, row top and row height. The first box covers x 100 to 250 and y 10 to 40,
    // so the sample at (175, 25) is its centre.
    boxes.placements = {{1, 1.5, 10, 30}, {3, 0.01, 60, 30}};
    view.setPlan(boxes);
    shot = render();
    shot.save("/tmp/ctl-drop-boxes.png");
    const QColor inside = shot.pixelColor(175, 25);
    EXPECT_LT(inside.red() + inside.green() + inside.blue(), 3 * 255 - 20) << "tinted fill";
    EXPECT_GT(inside.red() + inside.green() + inside.blue(), 3 * 200) << "a light fill, not the full tint";
    EXPECT_TRUE(near(shot.pixelColor(80, 25), Qt::white, 2)) << "before the box";
    // 0.01 seconds would be 1 point wide, from x 300 to 301; x 302 is coloured only because of the
    // minimum width.
    EXPECT_FALSE(near(shot.pixelColor(302, 75), Qt::white, 40)) << "a short item still gets 4 points";
}
