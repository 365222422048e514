// The stage's layers keep pictures from one redraw to the next (a still text's picture, a shown
// subtitle line cut to its drawn pixels). Whatever happens between redraws, the stage they draw
// must be byte for byte the stage that layers drawing afresh give.
#include "Tavlen/tests/editor/canvas/SubtitleLayerFixture.h"

#include <QLinearGradient>
#include <QPainter>

#include <functional>
#include <string>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// A picture with a gradient under the layers, so that any change in how they blend shows.
void paintGradient(QPainter& p, const PreviewCanvasGeometry& g) {
    QLinearGradient shade(g.videoRect.topLeft(), g.videoRect.bottomRight());
    shade.setColorAt(0, QColor(20, 90, 160));
    shade.setColorAt(0.5, QColor(230, 200, 40));
    shade.setColorAt(1, QColor(120, 20, 60));
    p.fillRect(g.videoRect, shade);
}

TextOverlay stillText(const std::string& words, double start) {
    TextOverlay o;
    o.text = words;
    o.centerX = 0.4;
    o.centerY = 0.35;
    o.boxWidth = 0.5;
    o.timelineStart = start;
    o.duration = 6;
    o.row = 0;
    return o;
}

}  // namespace

class StagePictureReuse : public SubtitleLayerFixture {
protected:
    void SetUp() override {
        SubtitleLayerFixture::SetUp();
        host->paintPicture = paintGradient;
        still = stillText("Held still", 0);
        fading = stillText("Fading in", 2);
        fading.centerY = 0.7;
        fading.animation.entrance = TextAnimationKind::fade;
        fading.animation.entranceDuration = 1;
        popping = ShapeAnnotation(platform::Uuid::random(), ShapeKind::rectangle, 1, 5, SubtitleColor::yellow, 6, 0.7,
                                  0.6, 0.2, 0.2, 0);
        popping.animation.entrance = ShapeAnimationKind::pop;
        popping.animation.entranceDuration = 1;
        background = clipAt(0, 10, ClipPlacement{0.5, 0.5, 0.9, 0.9});
        start([&](TimelineState& s) {
            s.mainClips = {background};
            s.textOverlays = {still, fading};
            s.shapes = {popping};
            s.subtitle = SubtitleDocumentModel(
                std::vector<SubtitleCue>{cueAt(0, 1.5, "First line"), cueAt(1.5, 4, "第二行字幕 and a second")});
        });
    }

    // The same stage drawn by layers that have drawn nothing before.
    QImage freshShot() {
        CanvasTestHost fresh(QSizeF(2000, 1000));
        fresh.resize(host->size());
        fresh.paintPicture = paintGradient;
        ClipTransformCanvas clips(*project, *clock);
        ShapeOverlayCanvas shapes(*project, *clock);
        TextOverlayCanvas texts(*project, *clock);
        const auto subtitles = makeLayer();
        for (PreviewCanvasLayer* l : std::vector<PreviewCanvasLayer*>{&clips, &shapes, &texts, subtitles.get()})
            fresh.addLayer(l);
        return fresh.grab().toImage();
    }
    double frame() const { return 1.0 / project->state().frameRate.fps(); }
    // Frames of the project's rate from `from` on: the stage is redrawn at each.
    void playFrames(double from, int frames) {
        for (int i = 0; i < frames; ++i) {
            clock->seek(from + i * frame());
            host->grab();
        }
    }

    TextOverlay still, fading;
    ShapeAnnotation popping;
    EditClip background;
};

TEST_F(StagePictureReuse, KeptPicturesDrawTheStageAsDrawingAfreshDoes) {
    struct Case {
        const char* name;
        std::function<void()> step;
    };
    const std::vector<Case> cases{
        {"first frame: a still text and the first cue", [&] { clock->seek(0.5); }},
        {"one frame on, nothing changed", [&] { clock->seek(0.5 + frame()); }},
        {"frames of the shape's pop", [&] { playFrames(1.1, 5); }},
        {"the cue changes", [&] { clock->seek(1.6); }},
        {"the fading text comes in", [&] { playFrames(2.2, 4); }},
        {"the fade is over", [&] { playFrames(3.1, 3); }},
        {"the subtitle style changes",
         [&] {
             BurnInStyle yellow = BurnInStyle::defaultStyle();
             yellow.fillColor = SubtitleColor::yellow;
             yellow.shadowOffset = 4;
             appWide->setStyle(yellow);
         }},
        {"the still text is retitled",
         [&] {
             project->mutate([&](TimelineState& s) { s.modifyText(still.id, [](TextOverlay& o) { o.text = "Retitled"; }); });
         }},
        {"the text is selected", [&] { project->selectTextOverlays({still.id}); }},
        {"the shape is selected", [&] { project->selectShapes({popping.id}); }},
        {"the clip is selected", [&] { project->selectClips({background.id}); }},
        {"the stage is made smaller", [&] { host->resize(700, 420); }},
        {"a frame on at the smaller size", [&] { clock->seek(3.5); }},
        {"the subtitle goes", [&] { clock->seek(4.2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.step();
        const QImage kept = shot(c.name);
        const QImage fresh = freshShot();
        ASSERT_EQ(kept.size(), fresh.size());
        EXPECT_TRUE(kept == fresh);
    }
}

TEST_F(StagePictureReuse, AStillTextIsRenderedOnceWhileAFadingOneIsRenderedEachFrame) {
    playFrames(0.2, 20);
    EXPECT_EQ(textCanvas->store().count(), 1u) << "a text that holds still needs one picture";
    playFrames(2.2, 10);
    // The still text's picture carries on; the fade needs one picture a frame.
    EXPECT_EQ(textCanvas->store().count(), 11u);
}

// The subtitle layer draws each line as the drawn part of a picture of the whole box; that cut
// must leave the stage as the whole box's picture drawn at the box's corner leaves it.
TEST_F(StagePictureReuse, ASubtitleCutToItsDrawnPixelsDrawsAsTheWholeBoxDoes) {
    struct Case {
        const char* name;
        double time;
        std::function<void(BurnInStyle&)> style;
    };
    const std::vector<Case> cases{
        {"outlined", 0.5, [](BurnInStyle&) {}},
        {"two scripts with a shadow", 2.0, [](BurnInStyle& s) { s.shadowOffset = 6; }},
        {"boxed", 2.0, [](BurnInStyle& s) { s.borderStyle = SubtitleBorderStyle::box; }},
        {"without outline", 0.5, [](BurnInStyle& s) { s.outlineWidth = 0; }},
    };
    // Texts and shapes out of the way: only the subtitle draws over the picture.
    project->mutate([](TimelineState& s) {
        s.textOverlays = {};
        s.shapes = {};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BurnInStyle style = BurnInStyle::defaultStyle();
        c.style(style);
        appWide->setStyle(style);
        clock->seek(c.time);
        const QImage drawn = host->grab().toImage();

        QImage whole = drawn;
        const PreviewCanvasGeometry g = host->geometry();
        {
            QPainter p(&whole);
            p.fillRect(QRect(QPoint(0, 0), host->size()), QColor(40, 40, 40));
            p.fillRect(g.videoRect, Qt::black);
            paintGradient(p, g);
            p.setClipRect(g.videoRect);
            p.translate(g.videoRect.topLeft());
            const auto blocks = layer->drawnBlocks(g.videoRect.size());
            ASSERT_FALSE(blocks.empty());
            for (const auto& block : blocks) {
                QImage box(g.videoRect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
                box.fill(Qt::transparent);
                QPainter bp(&box);
                block.text.paint(bp);
                bp.end();
                p.drawImage(QPointF(0, 0), box);
            }
        }
        EXPECT_TRUE(drawn == whole);
    }
}
