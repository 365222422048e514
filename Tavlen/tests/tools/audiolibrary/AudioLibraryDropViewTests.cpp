// Library items dropped on a real timeline view through its own drag and drop events (a QDrag
// can't be driven offscreen): where they land, at which volume, as one undo step each; a gap
// opened by resting on a seam; and items that are downloaded first, judged by ffprobe.
#include "AudioLibraryDropFixture.h"

#include "core/media/FileURL.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;

namespace {
using AudioLibraryDropView = AudioLibraryDropFixture;
}  // namespace

TEST_F(AudioLibraryDropView, ACachedEffectAndACachedTrackLandAtOnceEachAsOneUndoStep) {
    show();
    // `at` is in seconds. Each place is free for the two-second item: 6 to 8 s on lane 0 and 10 to
    // 12 s on lane 1.
    struct Case {
        AudioLibraryItem item;
        int lane;
        double at;
        double volume;
    };
    const std::vector<Case> cases = {{item("rain", AudioLibraryItem::Kind::sfx), 0, 6, std::pow(10.0, -8.0 / 20)},
                                     {item("theme", AudioLibraryItem::Kind::music), 1, 10, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.id);
        cacheFile(c.item);
        // Taken anew for each case, since the first clip is still on the timeline when the second
        // is dropped.
        const TimelineState before = project.state();
        project.removeAllUndoActions();
        const QPointF at(c.at * kPps, lane(c.lane).midY);
        const auto data = startDrag(c.item);
        // Enters 30 points, or 0.75 s, to the left, so the preview below is right only if it
        // followed the move.
        EXPECT_TRUE(enter(*data, at - QPointF(30, 0)));
        EXPECT_TRUE(move(*data, at));
        ASSERT_TRUE(preview());
        EXPECT_DOUBLE_EQ(preview()->start, c.at);
        EXPECT_DOUBLE_EQ(preview()->rowY, lane(c.lane).minY);
        EXPECT_TRUE(drop(*data, at));

        // No events are run between the drop and this look-up: a cached item has to land within
        // the drop itself.
        const EditClip* clip = placed(c.item.key());
        ASSERT_NE(clip, nullptr) << "a cached item lands with the drop";
        EXPECT_EQ(laneOf(c.item.key()), c.lane);
        EXPECT_DOUBLE_EQ(clip->timelineStart, c.at);
        EXPECT_DOUBLE_EQ(clip->sourceDuration, 2);
        EXPECT_NEAR(clip->volume, c.volume, 1e-12);
        // The clip plays the cached file where it lies, not a copy of it.
        EXPECT_EQ(FileURL::toPath(clip->sourceURL), cache_->localFile(c.item.key()));
        EXPECT_EQ(project.history().undoDepth(), 1u);
        EXPECT_EQ(project.undoActionName(), "Edit Timeline");
        EXPECT_FALSE(AudioLibraryDrag::current()) << "the drop empties the slot";
        EXPECT_FALSE(preview());
        // Undo must bring back the whole state and not just remove the clip. Redo then leaves the
        // clip in place for the next round.
        project.undo();
        EXPECT_EQ(project.state(), before);
        project.redo();
        EXPECT_NE(placed(c.item.key()), nullptr);
    }
    EXPECT_NEAR(AudioLibraryDrag::volume(-8), 0.3981, 5e-5);
}

TEST_F(AudioLibraryDropView, ADropOnAnOccupiedLaneGoesToAFreeOneAndTheTypeAloneLandsNothing) {
    show();
    const AudioLibraryItem rain = item("rain", AudioLibraryItem::Kind::sfx);
    cacheFile(rain);
    // Lane 0 holds 0...4: 3 s for 2 s overlaps it; lane 1 (20...22) is free there.
    const QPointF at(3 * kPps, lane(0).midY);
    auto data = startDrag(rain);
    ASSERT_TRUE(enter(*data, at));
    ASSERT_TRUE(move(*data, at));
    // The preview keeps to the lane under the pointer even where that is occupied; the free lane
    // shows only in where the clip lands.
    EXPECT_EQ(preview()->rowY, lane(0).minY);
    ASSERT_TRUE(drop(*data, at));
    EXPECT_EQ(laneOf(rain.key()), 1);

    // Another program's drag, or one after the drop: no item in the slot, nothing proposed.
    const TimelineState before = project.state();
    project.removeAllUndoActions();
    EXPECT_FALSE(AudioLibraryDrag::current());
    // The data still has the drag type and the item's id. Only the slot is empty, and that alone
    // must refuse the enter, the move and the drop.
    EXPECT_FALSE(enter(*data, at));
    EXPECT_FALSE(move(*data, at));
    EXPECT_FALSE(preview());
    EXPECT_FALSE(drop(*data, at));
    EXPECT_EQ(project.state(), before);
    EXPECT_FALSE(project.canUndo());
}

TEST_F(AudioLibraryDropView, RestingOnTheSeamBetweenTwoLanesOpensAGapThatBecomesANewLane) {
    show();
    const AudioLibraryItem rain = item("rain", AudioLibraryItem::Kind::sfx);
    cacheFile(rain);
    // The seam's line and the gap's band are worked out while no gap is open, and the checks below
    // measure against these positions.
    const std::vector<TimelineSeams::Spot> spots = TimelineSeams::spots(seamRows(), true);
    const auto between = std::find_if(spots.begin(), spots.end(),
                                      [](const TimelineSeams::Spot& s) { return s.seam == TimelineSeam::audio(1); });
    ASSERT_NE(between, spots.end());
    const std::optional<TimelineSeams::Span> gap = TimelineSeams::insertionBand(TimelineSeam::audio(1), seamRows());
    ASSERT_TRUE(gap);

    const auto data = startDrag(rain);
    const QPointF onLine(5 * kPps, between->line);
    ASSERT_TRUE(enter(*data, onLine));
    ASSERT_TRUE(move(*data, onLine));
    // Read straight after the move, with no events run in between, so time spent on the seam is
    // the only thing that can open it.
    EXPECT_FALSE(view->interaction().openSeam) << "not before the rest";
    ASSERT_TRUE(pumpUntil([&] { return view->interaction().openSeam.has_value(); }));
    EXPECT_EQ(view->interaction().openSeam, TimelineSeam::audio(1));
    // The preview moved into the gap as a new lane.
    ASSERT_TRUE(preview());
    EXPECT_DOUBLE_EQ(preview()->rowY, gap->minY + 3);
    EXPECT_DOUBLE_EQ(preview()->rowHeight, 22);
    EXPECT_TRUE(view->layout().gap.top) << "the view opened the gap";

    // The middle of the 28-point gap. Moving there leaves the seam's line for the band, which must
    // keep the gap open.
    const QPointF inGap(5 * kPps, gap->minY + 14);
    ASSERT_TRUE(move(*data, inGap));
    EXPECT_EQ(view->interaction().openSeam, TimelineSeam::audio(1));
    // The lanes are told apart by id because the insertion moves the old lane 1 to index 2.
    const std::vector<platform::Uuid> laneIDs = {project.state().audioTracks[0].id, project.state().audioTracks[1].id};
    ASSERT_TRUE(drop(*data, inGap));
    ASSERT_EQ(project.state().audioTracks.size(), 3u);
    EXPECT_EQ(laneOf(rain.key()), 1);
    EXPECT_EQ(project.state().audioTracks[1].clips.size(), 1u) << "the new lane holds only the clip";
    EXPECT_EQ(project.state().audioTracks[0].id, laneIDs[0]);
    EXPECT_EQ(project.state().audioTracks[2].id, laneIDs[1]);
    EXPECT_FALSE(view->interaction().openSeam) << "the gap closes with the drop";
    // The new lane and its clip have to come and go together, as one step.
    EXPECT_EQ(project.history().undoDepth(), 1u);
}

TEST_F(AudioLibraryDropView, LeavingTheTimelineClearsThePreviewAndClosesTheGap) {
    show();
    // Nothing is cached for this item, as the test ends without a drop.
    const AudioLibraryItem rain = item("rain", AudioLibraryItem::Kind::sfx);
    const auto data = startDrag(rain);
    const std::vector<TimelineSeams::Spot> spots = TimelineSeams::spots(seamRows(), true);
    // Any seam will do here, so the first one is taken.
    const QPointF onLine(5 * kPps, spots.front().line);
    ASSERT_TRUE(enter(*data, onLine));
    ASSERT_TRUE(move(*data, onLine));
    ASSERT_TRUE(pumpUntil([&] { return view->interaction().openSeam.has_value(); }));
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport(), &leave);
    EXPECT_FALSE(preview());
    EXPECT_FALSE(view->interaction().openSeam);
    EXPECT_TRUE(AudioLibraryDrag::current()) << "leaving keeps the dragged item";
    EXPECT_FALSE(project.canUndo());
}

TEST_F(AudioLibraryDropView, AnItemNotYetCachedLandsWhenItsDownloadEnds) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    show();
    const AudioLibraryItem breeze = item("breeze", AudioLibraryItem::Kind::music);
    // A file already in the cache would land at once and the test would not reach the download.
    ASSERT_FALSE(cache_->localFile(breeze.key()));
    const QPointF at(12 * kPps, lane(1).midY);
    const auto data = startDrag(breeze);
    ASSERT_TRUE(enter(*data, at));
    ASSERT_TRUE(move(*data, at));
    ASSERT_TRUE(drop(*data, at));
    EXPECT_EQ(placed(breeze.key()), nullptr) << "not before the download";
    EXPECT_TRUE(cache_->isDownloading(breeze.key()));
    // Waits for a notice as well, so a failed download ends the wait with its message and not
    // after the full minute.
    ASSERT_TRUE(pumpUntil([&] { return placed(breeze.key()) != nullptr || project.notice(); }))
        << project.notice().value_or("");
    ASSERT_NE(placed(breeze.key()), nullptr) << project.notice().value_or("");
    // The lane and time are those of the drop, though the clip is made only later.
    EXPECT_EQ(laneOf(breeze.key()), 1);
    EXPECT_DOUBLE_EQ(placed(breeze.key())->timelineStart, 12);
    EXPECT_EQ(placed(breeze.key())->volume, 1.0);
    // The wait for the download must not add a step of its own.
    EXPECT_EQ(project.history().undoDepth(), 1u);

    // The placed clip's file, as ffprobe reads it: an AAC stream of two seconds.
    const std::optional<std::filesystem::path> file = FileURL::toPath(placed(breeze.key())->sourceURL);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path(), folder_);
    const mediatest::ToolResult probe =
        mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name:format=duration",
                            "-of", "default=noprint_wrappers=1", file->string()});
    ASSERT_EQ(probe.exitCode, 0);
    EXPECT_NE(probe.out.find("codec_type=audio"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("codec_name=aac"), std::string::npos) << probe.out;
    const auto at_ = probe.out.find("duration=");
    ASSERT_NE(at_, std::string::npos) << probe.out;
    // "duration=" has 9 characters, and stod stops at the end of the number. The tolerance is
    // there because AAC is coded in whole frames, so the length is not exactly 2 s.
    EXPECT_NEAR(std::stod(probe.out.substr(at_ + 9)), 2.0, 0.1) << probe.out;
    project.undo();
    EXPECT_EQ(placed(breeze.key()), nullptr);
}

TEST_F(AudioLibraryDropView, AFailedDownloadSetsTheNoticeAndLandsNothing) {
    show();
    // The path makes the server answer with status 404, the number the notice has to repeat.
    const AudioLibraryItem gone = item("gone", AudioLibraryItem::Kind::sfx, "/status/404");
    const TimelineState before = project.state();
    const QPointF at(12 * kPps, lane(1).midY);
    const auto data = startDrag(gone);
    ASSERT_TRUE(enter(*data, at));
    ASSERT_TRUE(move(*data, at));
    EXPECT_TRUE(drop(*data, at)) << "the drop is taken; its download fails later";
    ASSERT_TRUE(pumpUntil([&] { return project.notice().has_value(); }));
    EXPECT_EQ(project.notice(), "Could not download this track (server said 404).");
    // A failed download must leave neither a clip nor an undo step behind.
    EXPECT_EQ(project.state(), before);
    EXPECT_FALSE(project.canUndo());
}

TEST_F(AudioLibraryDropView, ADownloadEndingAfterAnotherDocumentWasOpenedLandsNothing) {
    show();
    // One download succeeds and one fails, since neither a clip nor a notice may reach the newly
    // opened document. The 800 ms delay keeps the download running while the generation changes.
    for (const char* path : {"/file/tone.m4a?delay_ms=800", "/file/missing.m4a?delay_ms=800"}) {
        SCOPED_TRACE(path);
        // The two rounds get different ids, so the second is not taken for the item of the first.
        const AudioLibraryItem late = item(std::string("late") + (std::string_view(path).find("missing") != std::string_view::npos ? "-failing" : ""),
                                           AudioLibraryItem::Kind::sfx, path);
        const TimelineState before = project.state();
        // Cleared so that a notice found at the end can only come from this round.
        project.setNotice(std::nullopt);
        const QPointF at(12 * kPps, lane(1).midY);
        const auto data = startDrag(late);
        ASSERT_TRUE(enter(*data, at));
        ASSERT_TRUE(move(*data, at));
        ASSERT_TRUE(drop(*data, at));
        // Guards the premise: had the download already ended, the change of generation would come
        // too late to test anything.
        ASSERT_TRUE(cache_->isDownloading(late.key()));
        // Only the generation changes and the state stays, so comparing with `before` shows
        // whatever the late download would have added.
        project.startNewDocumentGeneration();
        ASSERT_TRUE(pumpUntil([&] { return !cache_->isDownloading(late.key()); }));
        // Gives callbacks posted around the end of the download time to run, so a late clip or
        // notice would show up below.
        pumpFor(200);
        EXPECT_EQ(project.state(), before);
        // The message is evaluated only when the check fails, which is when there is a notice to
        // read.
        EXPECT_FALSE(project.notice()) << *project.notice();
    }
}
