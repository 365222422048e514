// Shapes on the preview: their handles and frame, clicks, moves with the centre snap, and
// resizes, each one undo step without a preview rebuild.
#include "Tavlen/tests/editor/canvas/CanvasFixture.h"

#include <string>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

ShapeAnnotation shape(ShapeKind kind, double cx, double cy, double w, double h, double rotation = 0) {
    return ShapeAnnotation(platform::Uuid::random(), kind, 0, 10, SubtitleColor::yellow, 6, cx, cy, w, h, rotation);
}

}  // namespace

TEST(ShapeCanvasGeometry, HandlesFollowTheKindAndALineOnlyWhenLevel) {
    struct Case {
        std::string name;
        ShapeKind kind;
        double rotation;
        std::set<FrameHandle> want;
    };
    for (const Case& c : std::vector<Case>{
             {"line at 0", ShapeKind::line, 0, FrameHandles::endHandles()},
             {"line at 360", ShapeKind::line, 360, FrameHandles::endHandles()},
             {"line at 720.4", ShapeKind::line, 720.4, FrameHandles::endHandles()},
             {"line at -0.3", ShapeKind::line, -0.3, FrameHandles::endHandles()},
             {"line at 30", ShapeKind::line, 30, {}},
             {"line at 180", ShapeKind::line, 180, {}},
             {"square", ShapeKind::square, 0, FrameHandles::cornerHandles()},
             {"circle", ShapeKind::circle, 0, FrameHandles::cornerHandles()},
             {"arc", ShapeKind::arc, 45, FrameHandles::cornerHandles()},
             {"rectangle", ShapeKind::rectangle, 0, FrameHandles::allHandles()},
             {"blur", ShapeKind::blur, 0, FrameHandles::allHandles()},
             {"mosaic", ShapeKind::mosaic, 0, FrameHandles::allHandles()},
         })
        EXPECT_EQ(ShapeOverlayCanvas::handles(shape(c.kind, 0.5, 0.5, 0.2, 0.2, c.rotation)), c.want) << c.name;
}

TEST(ShapeCanvasGeometry, FrameBoxesAndHitAreas) {
    const QSizeF box(1000, 500);
    // A rectangle's frame grown by 4 on each side.
    EXPECT_EQ(ShapeOverlayCanvas::frameBoxRect(shape(ShapeKind::rectangle, 0.5, 0.5, 0.2, 0.2), box),
              QRectF(396, 196, 208, 108));
    // A level line: 208 wide, grown to 14 high about its centre.
    EXPECT_EQ(ShapeOverlayCanvas::frameBoxRect(shape(ShapeKind::line, 0.5, 0.5, 0.2, 0), box),
              QRectF(396, 243, 208, 14));
    // An upright line: the bounds of the turned segment, grown to 14 wide.
    const QRectF upright = ShapeOverlayCanvas::frameBoxRect(shape(ShapeKind::line, 0.5, 0.5, 0.2, 0, 90), box);
    EXPECT_NEAR(upright.width(), 14, 1e-9);
    EXPECT_NEAR(upright.height(), 208, 1e-9);
    EXPECT_NEAR(upright.center().x(), 500, 1e-9);
    // A line's hit area is as high as it is long, whatever its angle.
    const QRectF lineHit = ShapeOverlayCanvas::hitArea(shape(ShapeKind::line, 0.5, 0.5, 0.2, 0, 30), box);
    EXPECT_EQ(lineHit, QRectF(392, 142, 216, 216));
    // The stroke is measured against a 1080-high picture, at least half a point.
    EXPECT_DOUBLE_EQ(ShapeOverlayCanvas::strokeWidth(shape(ShapeKind::line, 0.5, 0.5, 0.2, 0), QSizeF(1920, 1080)), 6);
    EXPECT_DOUBLE_EQ(ShapeOverlayCanvas::strokeWidth(shape(ShapeKind::line, 0.5, 0.5, 0.2, 0), QSizeF(10, 10)), 0.5);
}

class ShapeCanvas : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        background = clipAt(0, 10, ClipPlacement{0.5, 0.5, 1, 1});
        rect = shape(ShapeKind::rectangle, 0.3, 0.4, 0.2, 0.2);  // 200 × 100 at (300, 200)
        circle = shape(ShapeKind::circle, 0.7, 0.5, 0.1, 0.1);   // 100 × 100 at (700, 250)
        start([&](TimelineState& s) {
            s.mainClips = {background};
            s.shapes = {rect, circle};
        });
        clock->seek(1);
    }
    const ShapeAnnotation& stored(const platform::Uuid& id) {
        for (const ShapeAnnotation& s : project->state().shapes)
            if (s.id == id) return s;
        throw std::runtime_error("no shape");
    }
    ShapeAnnotation rect, circle;
    EditClip background;
};

TEST_F(ShapeCanvas, AClickSelectsAShapeWithinItsMarginAndEmptyPictureReachesTheClips) {
    clickAt(host.get(), at(300 + 100 + 7, 200));
    EXPECT_EQ(project->selection().shapeIDs, std::set{rect.id});
    // Unselected, 10 points off (the selected frame's handle would take it).
    project->clearSelection();
    clickAt(host.get(), at(300 + 100 + 10, 200));
    EXPECT_TRUE(project->selection().shapeIDs.empty());
    EXPECT_EQ(project->selection().clipIDs, std::set{background.id});
}

TEST_F(ShapeCanvas, HiddenShapesAndUnselectedCoversTakeNoClicksButASelectedCoverDoes) {
    ShapeAnnotation cover = shape(ShapeKind::blur, 0.5, 0.8, 0.1, 0.1);
    start([&](TimelineState& s) {
        s.shapes.front().isHidden = true;
        s.shapes.push_back(cover);
    });
    clickAt(host.get(), at(300, 200));
    EXPECT_EQ(project->selection().clipIDs, std::set{background.id});
    clickAt(host.get(), at(500, 400));
    EXPECT_EQ(project->selection().clipIDs, std::set{background.id});
    project->selectShapes({cover.id});
    ASSERT_EQ(shapeCanvas->shownShapes(1).size(), 2u);
    EXPECT_EQ(shapeCanvas->shownShapes(1).back().id, cover.id);
    dragFromTo(host.get(), at(500, 400), at(520, 400));
    EXPECT_NEAR(stored(cover.id).centerX, 0.52, 1e-12);
}

TEST_F(ShapeCanvas, ADragSnapsToTheCentreClampsToThePictureAndIsOneStepWithoutRebuild) {
    const auto generation = project->preview().generation();
    press(host.get(), at(300, 200));
    drag(host.get(), at(400, 220));
    drag(host.get(), at(495, 245));
    EXPECT_EQ(project->selection().shapeIDs, std::set{rect.id});
    EXPECT_TRUE(shapeCanvas->centerGuides().vertical);
    EXPECT_TRUE(shapeCanvas->centerGuides().horizontal);
    release(host.get(), at(495, 245));
    EXPECT_EQ(shapeCanvas->centerGuides(), ShapeOverlayCanvas::CenterGuides{});
    EXPECT_DOUBLE_EQ(stored(rect.id).centerX, 0.5);
    EXPECT_DOUBLE_EQ(stored(rect.id).centerY, 0.5);
    EXPECT_EQ(project->preview().generation(), generation);
    EXPECT_EQ(undoSteps(), 1);

    // Dragged partly off the picture, the centre stays on it.
    dragFromTo(host.get(), at(500, 250), at(1100, 250));
    EXPECT_DOUBLE_EQ(stored(rect.id).centerX, 1);
    project->undo();
    EXPECT_DOUBLE_EQ(stored(rect.id).centerX, 0.5);
}

TEST_F(ShapeCanvas, ResizesKeepCirclesRoundCornersInAspectAndWidthsInRange) {
    project->selectShapes({circle.id});
    // The circle's frame box corner: (750 + 4, 300 + 4).
    dragFromTo(host.get(), at(754, 304), at(804, 304));
    const ShapeAnnotation& c = stored(circle.id);
    EXPECT_NEAR(c.width, 0.15, 1e-9);
    EXPECT_DOUBLE_EQ(c.height, c.width);
    EXPECT_EQ(undoSteps(), 1);

    project->selectShapes({rect.id});
    // Right edge handle of the rectangle's box at (404, 200): one side only.
    dragFromTo(host.get(), at(404, 200), at(454, 200));
    EXPECT_NEAR(stored(rect.id).width, 0.25, 1e-9);
    EXPECT_NEAR(stored(rect.id).height, 0.2, 1e-9);
    // Its bottom-trailing corner (454, 254) scales the 258 × 108 box by 2.
    dragFromTo(host.get(), at(454, 254), at(712, 254));
    EXPECT_NEAR(stored(rect.id).width, 0.508, 1e-9);
    EXPECT_NEAR(stored(rect.id).height, 0.416, 1e-9);
    // Far past the picture the width stops at the picture's width.
    dragFromTo(host.get(), at(712, 254), at(5000, 254));
    EXPECT_DOUBLE_EQ(stored(rect.id).width, 1);
    EXPECT_EQ(undoSteps(), 4);
}
