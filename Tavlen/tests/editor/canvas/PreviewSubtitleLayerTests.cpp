// The subtitle layer on top of the preview: what it shows when, with which style, which
// clicks it takes and which it leaves to the canvases beneath, the edited cue, the drag box, and
// a cue far longer than the box.
#include "Tavlen/tests/editor/canvas/SubtitleLayerFixture.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tavlen::testing {
namespace {

class PreviewSubtitleLayerTest : public SubtitleLayerFixture {
protected:
    void SetUp() override {
        SubtitleLayerFixture::SetUp();
        twoLines(1);
    }
    // The text the layer draws now, empty when none.
    std::string shown() {
        const auto drawn = layer->drawnBlocks(box());
        return drawn.empty() ? std::string() : drawn[0].text.text;
    }
    // The middle of the first drawn line, in widget coordinates.
    QPointF onLine() {
        const auto areas = layer->lineAreas(box());
        EXPECT_FALSE(areas.empty());
        return areas.empty() ? QPointF() : host->at(areas[0].second.center());
    }
};

TEST_F(PreviewSubtitleLayerTest, ShowsTheCueOfTheDisplayedTime) {
    const std::pair<double, std::string> cases[] = {
        {0.5, ""}, {1.0, "First line"}, {1.999, "First line"}, {2.0, "Second"}, {3.0, ""}};
    for (const auto& [t, text] : cases) {
        clock->seek(t);
        EXPECT_EQ(shown(), text) << t;
    }
    clock->seek(1.5);
    clock->setPeekTime(2.5);  // hovering the timeline shows the hovered time
    EXPECT_EQ(shown(), "Second");
    clock->setPeekTime(std::nullopt);
    EXPECT_EQ(shown(), "First line");
}

TEST_F(PreviewSubtitleLayerTest, WorksOutItsBlocksOnlyWhenTheTimelineChanges) {
    clock->seek(1.5);
    settle();
    const int built = layer->blockBuilds();
    // Ticks and redraws over the same timeline reuse the blocks.
    for (int i = 1; i <= 10; ++i) {
        clock->tick(1.5 + 0.1 * i);
        settle();
    }
    EXPECT_EQ(layer->blockBuilds(), built);
    EXPECT_EQ(shown(), "Second");
    // An edit is worked out once, drawn, and handed to the edit layer.
    start([&](TimelineState& s) {
        s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1, 2, "First line"), cueAt(2, 3, "Changed")});
    });
    clock->tick(2.6);
    settle();
    EXPECT_EQ(layer->blockBuilds(), built + 1);
    EXPECT_EQ(shown(), "Changed");
    ASSERT_NE(layer->editLayer(), nullptr);
    EXPECT_EQ(layer->editLayer()->blocks(), layer->blocks());
}

TEST_F(PreviewSubtitleLayerTest, ProjectStyleWinsOverTheApplicationWideOne) {
    BurnInStyle big = BurnInStyle::defaultStyle();
    big.fontSize = 90;
    appWide->setStyle(big);
    EXPECT_EQ(layer->style().fontSize, 90);
    BurnInStyle own = BurnInStyle::defaultStyle();
    own.fontSize = 30;
    start([&](TimelineState& s) { s.projectSubtitleStyle = own; });
    EXPECT_EQ(layer->style().fontSize, 30);
    clock->seek(1.5);
    const auto drawn = layer->drawnBlocks(box());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text.style.fontSize, 30);
    EXPECT_DOUBLE_EQ(drawn[0].text.scale, kH / 1080);
}

TEST_F(PreviewSubtitleLayerTest, RedrawsWhenTheStyleOrTheCueChanges) {
    auto yellowPixels = [&] {
        const QImage image = host->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() < 60) ++n;
            }
        return n;
    };
    clock->seek(1.5);
    const int whiteOnes = brightPixels(host->grab().toImage(), QRectF(host->rect()));
    EXPECT_GT(whiteOnes, 50);
    EXPECT_EQ(yellowPixels(), 0);
    BurnInStyle yellow = BurnInStyle::defaultStyle();
    yellow.fillColor = SubtitleColor::yellow;
    appWide->setStyle(yellow);
    EXPECT_GT(yellowPixels(), 50);
    clock->seek(2.5);  // "Second" is shorter than "First line"
    const int second = yellowPixels();
    EXPECT_GT(second, 20);
    clock->seek(1.5);
    EXPECT_GT(yellowPixels(), second);
    clock->seek(5);
    EXPECT_EQ(yellowPixels(), 0);
}

TEST_F(PreviewSubtitleLayerTest, TakesClicksOnlyOnItsLines) {
    TextOverlay text;
    text.text = "TITLE";
    text.timelineStart = 0;
    text.duration = 10;
    text.centerY = 0.88;  // right over the subtitle row, but clear of the line in the middle
    text.centerX = 0.12;
    start([&](TimelineState& s) {
        s.mainClips = std::vector<EditClip>{clipAt(0, 10)};
        s.textOverlays = {text};
    });
    clock->seek(1.5);
    host->repaint();
    const QPointF line = onLine();
    clickAt(host.get(), line);
    EXPECT_EQ(project->selection().subtitleCueIDs, std::set<platform::Uuid>{first});
    // Above the subtitles the clip canvas beneath takes the click.
    clickAt(host.get(), host->at({kW / 2, kH * 0.3}));
    EXPECT_TRUE(project->selection().subtitleCueIDs.empty());
    EXPECT_EQ(project->selection().clipIDs.size(), 1u);
    // On the subtitle row but beside the line: the text overlay there gets it.
    const QPointF beside = host->at({kW * 0.12, kH * 0.88});
    EXPECT_FALSE(layer->hitTest(beside, host->geometry()));
    clickAt(host.get(), beside);
    EXPECT_EQ(project->selection().textIDs.size(), 1u);
    EXPECT_TRUE(project->selection().subtitleCueIDs.empty());
}

TEST_F(PreviewSubtitleLayerTest, DoubleClickPausesAndMarksTheEditedCueUntilItLeaves) {
    clock->seek(1.5);
    host->repaint();
    clock->play();
    const bool wasPlaying = clock->isPlaying();
    doubleClick(host.get(), onLine());
    if (wasPlaying) {
        EXPECT_FALSE(clock->isPlaying());
    }
    EXPECT_EQ(editing, first);
    EXPECT_EQ(project->selection().subtitleCueIDs, std::set<platform::Uuid>{first});
    clock->seek(1.8);
    EXPECT_EQ(editing, first);
    clock->seek(2.2);  // the edited line is no longer on screen
    EXPECT_FALSE(editing);
}

TEST_F(PreviewSubtitleLayerTest, DragBoxMovesTheTrackAsOneUndoStep) {
    clock->seek(1.5);
    host->repaint();
    EXPECT_FALSE(layer->frameCanvas(box())) << "no cue selected";
    project->selectSubtitleCues({first});
    host->repaint();
    SubtitleFrameCanvas* canvas = layer->frameCanvas(box());
    ASSERT_TRUE(canvas);
    const QRectF startRect = canvas->box().settings().rect;
    const double s = kH / 1080;
    // The box spans the width between the style's side margins, on the 60-unit bottom margin.
    EXPECT_NEAR(startRect.left(), 80 * s, 1e-9);
    EXPECT_NEAR(startRect.bottom(), kH - 60 * s, 1e-9);
    dragFromTo(host.get(), host->at(startRect.center()), host->at(startRect.center() - QPointF(0, 54 * s)), 6);
    const auto& layout = project->state().subtitleLayout;
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->marginBottom, 60 + 54);
    EXPECT_EQ(layout->marginLeft, 80);
    EXPECT_EQ(layout->marginRight, 80);
    EXPECT_EQ(layout->fontScale, 1.0);
    EXPECT_EQ(undoSteps(), 1);
    project->undo();
    EXPECT_FALSE(project->state().subtitleLayout);
}

TEST_F(PreviewSubtitleLayerTest, CornerDragScalesTheFontWithinItsRange) {
    clock->seek(1.5);
    project->selectSubtitleCues({first});
    host->repaint();
    SubtitleFrameCanvas* canvas = layer->frameCanvas(box());
    ASSERT_TRUE(canvas);
    const QRectF r = canvas->box().settings().rect;
    canvas->dragChanged(QRectF(r.left(), r.bottom() - 2 * r.height(), r.width() * 2, r.height() * 2));
    EXPECT_NEAR(project->state().subtitleLayout->fontScale, 2.0, 1e-9);
    canvas->dragChanged(QRectF(r.left(), r.top(), r.width() * 0.1, r.height() * 0.1));
    EXPECT_NEAR(project->state().subtitleLayout->fontScale, 0.3, 1e-9);
    canvas->dragChanged(QRectF(r.left(), r.top(), r.width() - 40, r.height() * 1.0005));
    EXPECT_EQ(project->state().subtitleLayout->fontScale, 1.0) << "a change of 0.1% or less keeps the scale";
    canvas->dragEnded();
    EXPECT_EQ(undoSteps(), 1);
}

// The box going away under the pointer (another selection, the cue leaving the screen, the
// preview closing) ends the drag where it was: one undo step for what was dragged, no live edit
// left open for the next gesture to start from, and later pointer moves change nothing.
TEST_F(PreviewSubtitleLayerTest, ADragCutOffByTheBoxGoingAwayEndsItsLiveEdit) {
    const std::vector<std::pair<const char*, std::function<void()>>> cuts = {
        {"another line selected", [&] { project->selectSubtitleCues({second}); }},
        {"the line leaves the screen", [&] { clock->seek(2.5); }},
        {"the preview closes", [&] {
             host->removeLayer(layer.get());
             layer.reset();
         }},
    };
    for (const auto& [name, cut] : cuts) {
        SCOPED_TRACE(name);
        if (!layer) {
            layer = makeLayer();
            host->addLayer(layer.get());
        }
        start([&](TimelineState& s) { s.subtitleLayout.reset(); });
        clock->seek(1.5);
        project->selectSubtitleCues({first});
        host->repaint();
        SubtitleFrameCanvas* canvas = layer->frameCanvas(box());
        ASSERT_TRUE(canvas);
        const QPointF from = host->at(canvas->box().settings().rect.center());
        press(host.get(), from);
        drag(host.get(), from - QPointF(0, 20));
        drag(host.get(), from - QPointF(0, 40));
        ASSERT_TRUE(project->isInLiveEdit());
        const std::optional<SubtitleLayout> dragged = project->state().subtitleLayout;
        ASSERT_TRUE(dragged);
        cut();
        EXPECT_FALSE(project->isInLiveEdit());
        EXPECT_EQ(undoSteps(), 1);
        EXPECT_EQ(project->state().subtitleLayout, dragged) << "what was dragged stays";
        // The pointer goes on and lets go: the ended drag takes none of it.
        drag(host.get(), from - QPointF(0, 90));
        release(host.get(), from - QPointF(0, 90));
        EXPECT_EQ(project->state().subtitleLayout, dragged);
        EXPECT_EQ(undoSteps(), 1);
        project->undo();
        EXPECT_FALSE(project->state().subtitleLayout);
    }
}

TEST_F(PreviewSubtitleLayerTest, NoDragBoxForTwoItemsOrAnUnshownCue) {
    clock->seek(1.5);
    project->selectSubtitleCues({first, second});
    EXPECT_FALSE(layer->frameCanvas(box()));
    project->selectSubtitleCues({second});  // not on screen at 1.5
    EXPECT_FALSE(layer->frameCanvas(box()));
}

TEST_F(PreviewSubtitleLayerTest, TwoTrackBlockSplitsBetweenOriginalAndTranslation) {
    start([&](TimelineState& s) {
        SubtitleCompanion companion;
        companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1, 2, "Erste Zeile")});
        s.subtitleCompanion = companion;
    });
    const platform::Uuid translated = project->state().subtitleCompanion->translation->cues[0].id;
    clock->seek(1.5);
    layer->measure(box());
    const auto frames = layer->frames(box());
    const auto blocks = layer->blocks();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].blockKey(), "original+translation");
    const double whole = frames.height("original+translation"), tail = frames.height("original+translation.tail");
    EXPECT_GT(tail, 1);
    EXPECT_LT(tail, whole - 1);
    const QRectF upper = frames.rect(blocks[0], SubtitleTrack::original);
    const QRectF lower = frames.rect(blocks[0], SubtitleTrack::translation);
    EXPECT_NEAR(upper.bottom(), lower.top(), 1e-9);
    EXPECT_NEAR(lower.height(), tail, 1e-9);
    // A click on the lower lines takes the translation cue, on the upper ones the original.
    const auto areas = layer->lineAreas(box());
    ASSERT_EQ(areas.size(), 2u);
    clickAt(host.get(), host->at(areas[1].second.center()));
    EXPECT_EQ(project->selection().subtitleCueIDs, std::set<platform::Uuid>{translated});
    clickAt(host.get(), host->at(areas[0].second.center()));
    EXPECT_EQ(project->selection().subtitleCueIDs, std::set<platform::Uuid>{first});
    // At a time when only the original shows, each track takes the whole rectangle.
    clock->seek(2.5);
    layer->measure(box());
    const auto later = layer->frames(box());
    EXPECT_EQ(later.rect(blocks[0], SubtitleTrack::original), later.rect(blocks[0], SubtitleTrack::translation));
}

// A cue of 100 KB in a saved project (its text put into the file here, as another program could
// have written it) and read back: the preview draws the rows that fall in the box, from above
// the bottom margin to the top of the box, while the block rises past the top; the block's
// measured height is the whole text's, and a click on the last row takes the cue.
TEST_F(PreviewSubtitleLayerTest, ALongSavedCueDrawsTheRowsThatFallInTheBox) {
    TempFolder tmp("orvik-long-cue");
    TimelineState saved;
    saved.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(0, 4, "PLACEHOLDER")});
    const auto file = tmp / "long.orvik";
    VideoEditProjectIO::save(saved, file, {}, {});
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string words;
    while (words.size() < 100000) words += "The speaker says something at the market. ";
    const auto at = bytes.find("PLACEHOLDER");
    ASSERT_NE(at, std::string::npos);
    writeFile(file, bytes.replace(at, 11, words));
    const VideoEditProjectIO::LoadResult loaded = VideoEditProjectIO::load(file);
    ASSERT_TRUE(loaded.timeline.subtitle);
    ASSERT_EQ(loaded.timeline.subtitle->cues.size(), 1u);
    // Whatever the reading keeps of the text is far more than the box holds.
    ASSERT_GE(loaded.timeline.subtitle->cues[0].text.size(), 10000u);
    start([&](TimelineState& s) { s.subtitle = loaded.timeline.subtitle; });
    const platform::Uuid cue = project->state().subtitle->cues[0].id;

    clock->seek(6);
    settle();
    const QImage without = shot("without");
    clock->seek(2);
    settle();
    const QImage with = shot("with");
    // Rows are drawn both near the bottom and near the top of the box.
    auto changedIn = [&](double top, double bottom) {
        int changed = 0;
        for (double y = top; y < bottom; y += 2)
            for (double x = 0; x < kW; x += 2) {
                const QPoint p = host->at({x, y}).toPoint();
                changed += with.pixel(p) != without.pixel(p);
            }
        return changed;
    };
    EXPECT_GT(changedIn(kH * 0.75, kH * 0.95), 500);
    EXPECT_GT(changedIn(kH * 0.02, kH * 0.2), 500);

    layer->measure(box());
    // The reading keeps the text's first 10,000 characters: some five boxes of rows.
    EXPECT_GT(layer->frames(box()).height("original"), 4 * kH);
    const auto areas = layer->lineAreas(box());
    ASSERT_GT(areas.size(), 100u);
    const QRectF last = areas.back().second;
    EXPECT_GT(last.top(), kH * 0.7);
    EXPECT_LT(last.bottom(), kH);
    EXPECT_LT(areas.front().second.bottom(), 0) << "the first rows lie above the box";
    clickAt(host.get(), host->at(last.center()));
    EXPECT_EQ(project->selection().subtitleCueIDs, std::set<platform::Uuid>{cue});
}

}  // namespace
}  // namespace tavlen::testing
