// The clickable subtitle lines of the preview: where the click targets lie, which cue a click
// takes in one- and two-track blocks, the double click that pauses and opens the line editor,
// and the editor closing when its line leaves the screen.
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "Tavlen/editor/canvas/SubtitlePreviewEditLayer.h"
#include "Tavlen/tests/editor/canvas/SubtitleLayerFixture.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <gtest/gtest.h>

namespace tavlen::testing {
namespace {

class SubtitlePreviewEditing : public SubtitleLayerFixture {
protected:
    void SetUp() override {
        SubtitleLayerFixture::SetUp();
        ASSERT_TRUE(showActive());
        twoLines(1);
    }

public:
    // A translation of the first line, shown under it in the same block.
    void translate() {
        start([&](TimelineState& s) {
            SubtitleCompanion companion;
            companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1, 2, "Erste Zeile")});
            s.subtitleCompanion = companion;
        });
        translated = project->state().subtitleCompanion->translation->cues[0].id;
    }
    // Shows the time and lets the blocks measure themselves.
    void showAt(double t) {
        clock->seek(t);
        host->repaint();
    }
    SubtitlePreviewEditLayer& edit() {
        SubtitlePreviewEditLayer* e = layer->editLayer();
        EXPECT_TRUE(e);
        return *e;
    }
    // The rectangle a track's lines take in the first block, in box points.
    QRectF lines(SubtitleTrack track) { return edit().frames().rect(edit().blocks().at(0), track); }
    std::set<platform::Uuid> selected() const { return project->selection().subtitleCueIDs; }

    platform::Uuid translated;
};

TEST_F(SubtitlePreviewEditing, TargetsSpanTheMarginsAtTheMeasuredHeight) {
    const TimelineState& state = project->state();
    const std::vector<SubtitleScreenBlock> blocks = subtitleScreenBlocks(state);
    struct Case {
        const char* name;
        QSizeF box;
        SubtitleBlockMeasurements::Heights heights;
        double time;
        std::optional<QRectF> target;
    };
    const double s = 500.0 / 1080;
    const Case cases[] = {
        // The style's margins: 80 on each side, 60 at the bottom, in 1080-high units.
        {"not measured yet: 24 high", {1000, 500}, {}, 1.5, QRectF(80 * s, 500 - 60 * s - 24, 1000 - 160 * s, 24)},
        {"measured", {1000, 500}, {{"original", 40}}, 1.5, QRectF(80 * s, 500 - 60 * s - 40, 1000 - 160 * s, 40)},
        {"measured lower than 24", {1000, 500}, {{"original", 10}}, 1.5, QRectF(80 * s, 500 - 60 * s - 24, 1000 - 160 * s, 24)},
        {"a box narrower than its margins: 30 wide", {60, 500}, {}, 1.5, QRectF(80 * s, 500 - 60 * s - 24, 30, 24)},
        {"nothing on screen", {1000, 500}, {}, 0.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->seek(c.time);
        SubtitlePreviewEditLayer edit(*project, *clock, SubtitlePreviewFrames{c.box, BurnInStyle::defaultStyle(), c.heights, c.time},
                                      blocks, {});
        const auto targets = edit.clickTargets();
        if (!c.target) {
            EXPECT_TRUE(targets.empty());
            continue;
        }
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].key, "original");
        EXPECT_NEAR(targets[0].rect.left(), c.target->left(), 1e-9);
        EXPECT_NEAR(targets[0].rect.top(), c.target->top(), 1e-9);
        EXPECT_NEAR(targets[0].rect.width(), c.target->width(), 1e-9);
        EXPECT_NEAR(targets[0].rect.height(), c.target->height(), 1e-9);
    }
}

// Clicks through the preview over a clip, as a person makes them: a short line's whole target
// takes a click that only the picture would, and a two-track block splits at the top of the
// translation.
TEST_F(SubtitlePreviewEditing, AClickSelectsTheCueUnderThePointer) {
    enum class Cue { none, first, second, translated };
    struct Case {
        const char* name;
        bool translation;
        double time;
        std::function<QPointF(SubtitlePreviewEditing&)> where;  // box points
        Cue expected;
    };
    const auto target = [](SubtitlePreviewEditing& t) { return t.edit().clickTargets().at(0).rect; };
    const Case cases[] = {
        {"one track, on the line", false, 1.5, [&](auto& t) { return target(t).center(); }, Cue::first},
        {"one track, beside a short line", false, 2.5, [&](auto& t) { return target(t).topLeft() + QPointF(4, target(t).height() / 2); }, Cue::second},
        {"one track, above the target", false, 2.5, [&](auto& t) { return target(t).topLeft() + QPointF(target(t).width() / 2, -12); }, Cue::none},
        {"one track, in the bottom margin", false, 2.5, [&](auto& t) { return target(t).bottomLeft() + QPointF(target(t).width() / 2, 12); }, Cue::none},
        {"one track, left of the target", false, 2.5, [&](auto& t) { return target(t).topLeft() + QPointF(-12, target(t).height() / 2); }, Cue::none},
        {"two tracks, the upper lines", true, 1.5, [](auto& t) { return t.lines(SubtitleTrack::original).center(); }, Cue::first},
        {"two tracks, the lower lines", true, 1.5, [](auto& t) { return t.lines(SubtitleTrack::translation).center(); }, Cue::translated},
        {"two tracks, the top of the lower part", true, 1.5, [](auto& t) {
             const QRectF r = t.lines(SubtitleTrack::translation);
             return QPointF(r.center().x(), r.top());
         }, Cue::translated},
        // Only the original shows: the translation's part is empty and the original takes it.
        {"two tracks, only the original shows", true, 2.5, [&](auto& t) { return target(t).bottomLeft() + QPointF(target(t).width() / 2, -3); }, Cue::second},
    };
    start([&](TimelineState& s) { s.mainClips = std::vector<EditClip>{clipAt(0, 10)}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.translation && !project->state().subtitleCompanion) translate();
        project->selectClips({});
        project->selectSubtitleCues({});
        showAt(c.time);
        ASSERT_TRUE(layer->editLayer());
        const QPointF p = c.where(*this);
        clickAt(host.get(), host->at(p));
        const std::map<Cue, std::set<platform::Uuid>> ids = {
            {Cue::none, {}}, {Cue::first, {first}}, {Cue::second, {second}}, {Cue::translated, {translated}}};
        EXPECT_EQ(selected(), ids.at(c.expected)) << "at " << p.x() << ", " << p.y();
    }
}

TEST_F(SubtitlePreviewEditing, OverlappingCuesTakeTheLaterUnlessTheOtherIsTheSelectedOne) {
    start([&](TimelineState& s) {
        s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1, 3, "Long"), cueAt(1.5, 2.5, "Short")});
    });
    const platform::Uuid longer = project->state().subtitle->cues[0].id;
    const platform::Uuid shorter = project->state().subtitle->cues[1].id;
    showAt(2);
    const QPointF p = host->at(edit().clickTargets().at(0).rect.center());
    clickAt(host.get(), p);
    EXPECT_EQ(selected(), std::set<platform::Uuid>{shorter});
    project->selectSubtitleCues({longer});
    host->repaint();
    // The drag box of the selected cue now lies over the line: a press on it is the box's, so
    // the hit test is asked directly.
    EXPECT_EQ(edit().cueAt("original", edit().clickTargets().at(0).rect.center().y()), longer);
}

TEST_F(SubtitlePreviewEditing, ADoubleClickWhilePlayingPausesAndOpensTheEditorBesideItsLine) {
    translate();
    showAt(1.5);
    clock->play();
    ASSERT_TRUE(clock->isPlaying());
    const QPointF lower = host->at(lines(SubtitleTrack::translation).center());
    clickAt(host.get(), lower);
    EXPECT_EQ(selected(), std::set<platform::Uuid>{translated});
    EXPECT_TRUE(clock->isPlaying()) << "a single click leaves playback running";
    EXPECT_FALSE(editing);

    doubleClick(host.get(), lower);
    EXPECT_FALSE(clock->isPlaying());
    EXPECT_EQ(editing, translated);
    settle();
    SubtitleInlineEditor* editor = layer->inlineEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->cueID(), translated);
    EXPECT_TRUE(editor->isVisible());
    // Beside its line, never over it, and, once its text has laid it out, at the place its
    // measured size gives.
    const QRectF line = lines(SubtitleTrack::translation);
    const auto placed = [&] {
        QCoreApplication::processEvents();
        const QPointF at = host->at(SubtitlePreviewEditLayer::editorPlacement(line, edit().editorSize(), box()));
        return edit().editorSize() == QSizeF(editor->size()) && (QPointF(editor->pos()) - at).manhattanLength() < 2;
    };
    EXPECT_TRUE(waitUntil(placed)) << "the editor is at " << editor->x() << ", " << editor->y();
    const QRectF shownLine(host->at(line.topLeft()), line.size());
    EXPECT_FALSE(QRectF(editor->geometry()).intersects(shownLine));
    EXPECT_NEAR(editor->width(), SubtitlePreviewEditLayer::editorWidth(line, box()), 1);

    // The same from the edit layer itself, on the upper lines, where no drag box lies over them.
    clock->play();
    ASSERT_TRUE(clock->isPlaying());
    EXPECT_TRUE(edit().click("original+translation", lines(SubtitleTrack::original).center().y(), 2));
    EXPECT_FALSE(clock->isPlaying());
    EXPECT_EQ(editing, first);
    EXPECT_EQ(selected(), std::set<platform::Uuid>{first});
    settle();
    ASSERT_TRUE(layer->inlineEditor());
    EXPECT_EQ(layer->inlineEditor()->cueID(), first);
}

TEST_F(SubtitlePreviewEditing, TheEditorClosesWhenTheDisplayedTimeLeavesItsCue) {
    showAt(1.5);
    doubleClick(host.get(), host->at(edit().clickTargets().at(0).rect.center()));
    settle();
    ASSERT_TRUE(layer->inlineEditor());
    ASSERT_EQ(editing, first);
    clock->setPeekTime(1.9);  // hovering the timeline inside the cue
    settle();
    EXPECT_EQ(editing, first);
    EXPECT_TRUE(layer->inlineEditor());
    clock->setPeekTime(2.4);  // hovering the next line
    settle();
    EXPECT_FALSE(editing);
    EXPECT_FALSE(layer->inlineEditor());
    clock->setPeekTime(std::nullopt);

    // The edited cue deleted while another line shows: the editor hides, the id waits, and the
    // undo brings the editor back.
    start([&](TimelineState& s) {
        s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1, 2, "First line"), cueAt(1, 3, "Under")});
    });
    const platform::Uuid kept = project->state().subtitle->cues[0].id;
    showAt(1.5);
    project->selectSubtitleCues({kept});
    host->repaint();
    layer->openEditor(kept);
    settle();
    ASSERT_TRUE(layer->inlineEditor());
    project->editSubtitles([&](SubtitleDocumentModel& d, SubtitleCompanion& c) { SubtitleTrackEditing::removeCues({kept}, d, c); });
    settle();
    EXPECT_FALSE(layer->inlineEditor());
    EXPECT_EQ(editing, kept);
    project->undo();
    settle();
    ASSERT_TRUE(layer->inlineEditor());
    EXPECT_EQ(layer->inlineEditor()->cueID(), kept);
}

TEST_F(SubtitlePreviewEditing, NoTargetsWhenNothingShows) {
    showAt(0.5);
    EXPECT_FALSE(layer->editLayer());
    const QPointF row = host->at({kW / 2, kH - 60 * kH / 1080 - 10});
    EXPECT_FALSE(layer->takesLeftover(row, host->geometry()));
    clickAt(host.get(), row);
    EXPECT_TRUE(selected().empty());
    showAt(1.5);
    ASSERT_TRUE(layer->editLayer());
    EXPECT_EQ(layer->editLayer()->clickTargets().size(), 1u);
    EXPECT_TRUE(layer->takesLeftover(row, host->geometry()));
    // An open editor goes with the layer when the screen empties.
    doubleClick(host.get(), row);
    settle();
    ASSERT_TRUE(layer->inlineEditor());
    showAt(3.5);
    settle();
    EXPECT_FALSE(layer->editLayer());
    EXPECT_FALSE(layer->inlineEditor());
    EXPECT_FALSE(editing);
}

}  // namespace
}  // namespace tavlen::testing
