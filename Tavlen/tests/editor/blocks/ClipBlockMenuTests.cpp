/*
 * Opens the context menu of clip blocks on a two-clip main track, triggers entries by object name
 * and compares the timeline before and after. The fixture seeds clips and playhead, menuOf builds
 * new row items and a menu from the current state, and runAsOneStep triggers an entry, undoes it
 * and redoes it. The change therefore stays applied, and a test that needs the earlier clips again
 * has to undo it first. Entries that don't edit the timeline are checked through the shared
 * UpscaleActivity, the clipboard or a fake file manager on D-Bus.
 */
#include "Tavlen/tests/editor/blocks/ClipBlockFixture.h"
#include "Tavlen/tests/editor/blocks/FakeFileManager.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Goes by object name because a title can change with the clip's state: "toggleHidden" reads "Hide
// Clip" or "Show Clip". Null means the menu has no such entry, which is different from a greyed
// one.
QAction* action(QMenu& menu, const char* name) {
    for (QAction* a : menu.actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

QStringList titles(QMenu& menu) {
    QStringList out;
    // Separators become a dash, so a comparison of titles covers the grouping as well as the
    // order.
    for (QAction* a : menu.actions()) out << (a->isSeparator() ? QString("—") : a->text());
    return out;
}


}  // namespace

class ClipBlockMenu : public ClipBlockFixture {
protected:
    void SetUp() override {
        ClipBlockFixture::SetUp();
        TimelineState s;
        video = movieClip(0, 2);
        next = movieClip(2, 2);
        s.mainClips = {video, next};
        setState(s);
        // The clips cover 0 to 2 s and 2 to 4 s, so a playhead at 1 s lies in the middle of
        // `video` and outside `next`.
        project().clock().seek(1, true);
    }

    std::unique_ptr<QMenu> menuOf(const platform::Uuid& id, TrackSlot slot = TrackSlot::main()) {
        // The items own the block, so they are kept in the member and the block outlives this
        // call. The next call replaces them, and the block behind an earlier menu goes with them.
        list = items(row(slot, 60));
        ClipBlock* b = block(list, id);
        EXPECT_NE(b, nullptr);
        return b ? b->makeContextMenu(host->widget()) : nullptr;
    }

    // Triggers the entry and checks that it changed the timeline as one undo step.
    void runAsOneStep(const platform::Uuid& id, const char* name, TrackSlot slot = TrackSlot::main()) {
        const TimelineState before = project().state();
        auto menu = menuOf(id, slot);
        QAction* a = action(*menu, name);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
        EXPECT_NE(project().state(), before) << name << " changed nothing";
        EXPECT_EQ(project().undoActionName(), "Edit Timeline");
        after = project().state();
        // A single undo has to bring back the whole earlier state. An entry that made two steps
        // would leave its first one in place and fail the comparison.
        project().undo();
        EXPECT_EQ(project().state(), before) << name << " took more than one step";
        project().redo();
    }

    EditClip video, next;
    TimelineItems list;
    // The state right after the entry ran, copied before the undo; runAsOneStep leaves it as it
    // was if the entry is absent or greyed.
    TimelineState after;
};

TEST_F(ClipBlockMenu, EntriesInOrderWithTheirTitles) {
    // The clip has neither a volume curve nor an upscale record, so the list has no entries for
    // removing a curve or reverting.
    auto menu = menuOf(video.id);
    EXPECT_EQ(titles(*menu), (QStringList{"Cut", "Copy", "Paste", "—", "Split at Playhead", "Hide Clip",
                                          "Add Marker at Playhead", "Detach Audio", "Move to Upper Track", "Upscale…",
                                          "—", "Show in Folder", "—", "Delete"}));
}

TEST_F(ClipBlockMenu, SplitHideDetachMoveDeleteEachDoWhatTheySay) {
    // Another clip selected: the entries act on this clip alone.
    project().selectClips({next.id});
    runAsOneStep(video.id, "splitAtPlayhead");
    ASSERT_EQ(after.mainClips.size(), 3u);
    // The split at 1 s gives clips starting at 0, 1 and 2 s: the new second half is at index 1 and
    // `next` moves to index 2.
    EXPECT_NEAR(after.mainClips[1].timelineStart, 1, 1e-9);
    EXPECT_EQ(after.mainClips[2].id, next.id) << "the other selected clip is not split";

    project().undo();
    project().selectClips({next.id});
    runAsOneStep(video.id, "toggleHidden");
    EXPECT_TRUE(after.mainClips[0].isHidden);
    EXPECT_FALSE(after.mainClips[1].isHidden) << "the other selected clip is left alone";
    // The clip is still hidden at this point, so a menu built now shows the opposite title.
    auto menu = menuOf(video.id);
    EXPECT_EQ(action(*menu, "toggleHidden")->text(), "Show Clip");
    project().undo();

    runAsOneStep(video.id, "detachAudio");
    ASSERT_EQ(after.audioTracks.size(), 1u);
    EXPECT_EQ(after.audioTracks[0].clips.size(), 1u);
    EXPECT_TRUE(after.audioTracks[0].clips[0].isAudioOnly);
    project().undo();

    runAsOneStep(video.id, "moveToUpperTrack");
    EXPECT_EQ(after.mainClips.size(), 1u);
    ASSERT_EQ(after.overlayTracks.size(), 1u);
    EXPECT_EQ(after.overlayTracks[0].clips[0].id, video.id);
    // The move up is not undone first, because moving back needs the clip in overlay lane 0. That
    // leaves two steps to undo afterwards.
    runAsOneStep(video.id, "moveToMainTrack", TrackSlot::overlay(0));
    EXPECT_EQ(after.mainClips.size(), 2u);
    project().undo();
    project().undo();

    project().selectClips({next.id});
    runAsOneStep(video.id, "delete");
    ASSERT_EQ(after.mainClips.size(), 1u);
    EXPECT_EQ(after.mainClips[0].id, next.id);
}

TEST_F(ClipBlockMenu, MarkerCurveAndUpscaleEntries) {
    runAsOneStep(video.id, "addMarker");
    ASSERT_EQ(after.mainClips[0].markers.size(), 1u);
    // The clip starts at 0 on the timeline and is not trimmed, so the playhead's 1 s is also 1 s
    // in the source.
    EXPECT_NEAR(after.mainClips[0].markers[0].sourceTime, 1, 1e-9);
    project().undo();

    // Half a millisecond after the clip's start the entry is still in the menu, but greyed.
    project().clock().seek(0.0005, true);
    auto greyed = menuOf(video.id);
    EXPECT_FALSE(action(*greyed, "addMarker")->isEnabled());

    TimelineState s = project().state();
    s.mainClips.edit(0).volumeCurve.keys = {{0.5, -6}, {1.5, 0}};
    // Committed before runAsOneStep copies the state, so its undo has to bring both keys back.
    project().commit(s);
    runAsOneStep(video.id, "removeVolumeCurve");
    EXPECT_TRUE(after.mainClips[0].volumeCurve.keys.empty());

    auto menu = menuOf(video.id);
    action(*menu, "upscale")->trigger();
    ASSERT_TRUE(UpscaleActivity::shared().panel());
    EXPECT_EQ(UpscaleActivity::shared().panel()->id, video.id);

    // An upscaled clip whose original is gone: the notice, no change.
    s = project().state();
    ClipUpscaleRecord record;
    record.originalURL = "file:///nowhere/original.mov";
    s.mainClips.edit(0).upscale = record;
    project().commit(s);
    // Built again after the commit, so that the menu reflects the upscale record.
    menu = menuOf(video.id);
    ASSERT_NE(action(*menu, "compareWithOriginal"), nullptr);
    action(*menu, "compareWithOriginal")->trigger();
    ASSERT_TRUE(UpscaleActivity::shared().compare());
    EXPECT_EQ(UpscaleActivity::shared().compare()->id, video.id);
    // The record is already part of this copy; a failed revert must leave it on the clip and only
    // set the notice.
    const TimelineState before = project().state();
    action(*menu, "revertToOriginal")->trigger();
    EXPECT_EQ(project().notice(), "The original file could not be found.");
    EXPECT_EQ(project().state(), before);
}

// An original moved beside the saved project is found there and reverted to at once, as one
// step, with no question first; the upscaled file stays on disk.
TEST_F(ClipBlockMenu, RevertGoesBackToAnOriginalMovedBesideTheProject) {
    const std::filesystem::path folder = mediatest::fixtures().folder / "revert-moved";
    std::filesystem::create_directories(folder / "media");
    const std::filesystem::path moved = folder / "media" / "original.mp4";
    std::filesystem::copy_file(clipMovie(), moved, std::filesystem::copy_options::overwrite_existing);
    project().setDocumentURL(folder / "film.orvik");
    TimelineState s = project().state();
    ClipUpscaleRecord record;
    // Nothing creates the "gone" folder, so only the file of the same name under "media" can be
    // found.
    record.originalURL = FileURL::fromPath(folder / "gone" / "original.mp4");
    s.mainClips.edit(0).upscale = record;
    project().commit(s);
    // A question would wait in its own event loop: answer it, and note that it came.
    bool asked = false;
    QTimer::singleShot(0, [&asked] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            asked = true;
            modal->close();
        }
    });
    runAsOneStep(video.id, "revertToOriginal");
    // Without a modal loop the timer fires only here. It must fire before the test returns,
    // because it holds a reference to the local `asked`.
    QApplication::processEvents();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(after.mainClips[0].upscale);
    // The expected path has its symbolic links resolved, and the clip has to hold that form.
    EXPECT_EQ(FileURL::toPath(after.mainClips[0].sourceURL).value_or(""), std::filesystem::canonical(moved));
    EXPECT_TRUE(std::filesystem::exists(clipMovie()));
}

TEST_F(ClipBlockMenu, CutCopyAndPaste) {
    // The clipboard belongs to the application, not the fixture, so it could still hold data from
    // another test.
    QApplication::clipboard()->clear();
    project().selectClips({next.id});
    // Cut on a clip outside the selection: it alone is selected, copied and removed.
    runAsOneStep(video.id, "cut");
    ASSERT_EQ(after.mainClips.size(), 1u);
    EXPECT_EQ(after.mainClips[0].id, next.id);

    // Copy on a selected clip keeps the whole selection.
    project().undo();
    project().selectClips({video.id, next.id});
    auto menu = menuOf(video.id);
    action(*menu, "copy")->trigger();
    EXPECT_EQ(project().selection().clipIDs, (std::set<platform::Uuid>{video.id, next.id}));
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->data("com.tavlen.timeline-items").isEmpty());

    // Paste lands what was copied (at the playhead: no context click inside a timeline here).
    const std::size_t clips = project().state().mainClips.size();
    menu = menuOf(video.id);
    action(*menu, "paste")->trigger();
    // Before the paste the two main clips are the whole timeline, so counting over allClips()
    // finds the pasted ones whichever track they land on.
    EXPECT_GT(project().state().allClips().size(), clips);
}

TEST_F(ClipBlockMenu, ShowInFolderAsksTheFileManager) {
    ORVIK_REQUIRE_TOOL("dbus-daemon");
    FileManagerBus bus("fakeFileManager");
    ASSERT_TRUE(bus.start());
    const FakeFileManager& fake = bus.fake;

    auto menu = menuOf(video.id);
    QAction* show = action(*menu, "showInFolder");
    ASSERT_NE(show, nullptr);
    show->trigger();
    // The request travels over the bus and may arrive after trigger() returns, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !fake.shown.isEmpty(); }));
    EXPECT_EQ(fake.shown, QStringList{QUrl::fromLocalFile(QString::fromStdString(clipMovie().string())).toString()});

    // A clip whose files are gone has no "Show in Folder" and no divider after it.
    TimelineState s = project().state();
    s.mainClips.edit(1).sourceURL = "file:///nowhere/gone.mov";
    project().setState(s);
    menu = menuOf(next.id);
    EXPECT_EQ(action(*menu, "showInFolder"), nullptr);
    EXPECT_EQ(titles(*menu).mid(titles(*menu).size() - 2), (QStringList{"—", "Delete"}));
}
