// Screenshots of the shape, cover, look, text and number sections for a person to look at (see
// InspectorShotFixture for when they run and in which language).
#include "model/edits/TextOverlayEdits.h"
#include "Tavlen/tests/editor/inspector/InspectorShotFixture.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

// Fills a project with one drawn shape, one mosaic cover, one look, one text and one number
// overlay, then selects them in turn and takes a shot of the inspector for each. The items are
// built as locals and copied into the state, and their ids link the two when a shot selects its
// item. The state has to be filled before the inspector is shown and the shots are taken.
class InspectorItemScreenshots : public tavlen::testing::InspectorShotFixture {};

TEST_F(InspectorItemScreenshots, ShapeCoverLookTextAndNumber) {
    // A reference under the member's own name, so the lambdas below can write project.selectShapes
    // and the like.
    VideoEditProject& project = *this->project;
    ShapeAnnotation arc(platform::Uuid::random(), ShapeKind::arc, 0, 1, SubtitleColor(0.2, 0.6, 1, 0.8), 6, 0.5, 0.5,
                        0.3, 0.3, -45);
    arc.animation = {ShapeAnimationKind::fade, ShapeAnimationKind::draw, 0.6, 0.6};
    ShapeAnnotation mosaic(platform::Uuid::random(), ShapeKind::mosaic, 0, 4, SubtitleColor::white, 6, 0.3, 0.3, 0.2,
                           0.1, 0);
    FilterClip look;
    look.preset = FilterPreset::warmSun;
    look.duration = 12.34;
    look.strength = 0.75;
    TextOverlay text = TextOverlayEdits::newText(0);
    text.text = "Summer in the city";
    text.style.fill = TextFill::gradient(SubtitleColor::white, SubtitleColor(1, 0.7, 0.2, 1), 90);
    text.style.stroke = TextStroke::defaultValue();
    text.style.background = TextBackground::defaultValue();
    text.animation.entrance = TextAnimationKind::focus;
    text.animation.focusStartOpacity = 1;
    text.animation.exit = TextAnimationKind::rise;
    TextOverlay number = TextOverlayEdits::newNumberRoll(0);
    // The number part is optional in an overlay; newNumberRoll is relied on to fill it, as it is
    // used here without a test.
    number.number->prefix = "$";
    project.mutate([&](TimelineState& s) {
        s.shapes = {arc, mosaic};
        s.filters = {look};
        // Text and number each get a row of their own.
        TextOverlayEdits::appendTextOverlayOnNewRow(s, text);
        TextOverlayEdits::appendTextOverlayOnNewRow(s, number);
    });
    showInspector(1500);
    // Each entry gives the name of a shot and the step that brings its section up. The steps
    // capture the locals by reference and run inside this call.
    shoot({
        {"drawn-shape", [&] { project.selectShapes({arc.id}); }},
        {"cover", [&] { project.selectShapes({mosaic.id}); }},
        {"look", [&] { project.selectFilters({look.id}); }},
        {"text", [&] { project.selectTextOverlays({text.id}); }},
        {"number", [&] { project.selectTextOverlays({number.id}); }},
    });
}

}  // namespace
