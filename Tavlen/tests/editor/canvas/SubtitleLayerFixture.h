#pragma once
// The test preview with the subtitle layer over its canvases, the edited cue's id kept here as
// the editor's view keeps it, and two lines on the original track.

#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/tests/editor/canvas/CanvasFixture.h"
#include "model/tests/timeline/CueFixture.h"

#include <memory>
#include <optional>

namespace tavlen::testing {

class SubtitleLayerFixture : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        layer = makeLayer();
        host->addLayer(layer.get());
    }
    void TearDown() override {
        layer.reset();
        CanvasFixture::TearDown();
    }
    std::unique_ptr<PreviewSubtitleLayer> makeLayer() {
        return std::make_unique<PreviewSubtitleLayer>(
            *project, *clock, appWide,
            PreviewSubtitleLayer::EditingCueBinding{[this] { return editing; },
                                                    [this](std::optional<platform::Uuid> id) { editing = id; }});
    }
    // "First line" from `firstStart` to 2 s, then "Second" to 3 s.
    void twoLines(double firstStart) {
        start([&](TimelineState& s) {
            s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(firstStart, 2, "First line"), cueAt(2, 3, "Second")});
        });
        first = project->state().subtitle->cues[0].id;
        second = project->state().subtitle->cues[1].id;
    }
    // Lets the layer open, move or close its editor after a redraw.
    void settle() {
        host->repaint();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The style of the Burn In page, which the tests may change.
    std::shared_ptr<BurnInStyleSource> appWide = std::make_shared<BurnInStyleSource>();
    std::unique_ptr<PreviewSubtitleLayer> layer;
    std::optional<platform::Uuid> editing;
    platform::Uuid first, second;
};

}  // namespace tavlen::testing
