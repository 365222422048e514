// The inspector's sections fit the column they are shown in: at the column's least, default and
// widest widths, in English, Spanish and Chinese, no shown control of a video clip's, a text's or
// a shape's section reaches past the column's right edge (the column scrolls only downwards), and
// no text or button in it is cut.
#include "model/edits/TextOverlayEdits.h"
#include "model/project/Localized.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/inspector/ColumnOverflow.h"
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace tavlen::testing {
namespace {

// Builds one project with a video clip, a text, a rectangle and a mosaic, shows the inspector on
// it in a plain window, and asks columnOverflow and cutTexts what sticks out or is cut. The
// language is set first, then show() builds a new view, then each selection is made and settled,
// because the checks read widgets that are already laid out. The view refers to the project, so
// the window that owns the view has to go first. The language lookup outlives a test, which is why
// TearDown resets it.
class InspectorColumnFit : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        project = projectWithoutPreview();
        MediaInfo info;
        info.displaySize = {1920, 1080};
        info.duration = 75;
        info.hasAudio = true;
        // The name is long on purpose: a short one would fit at any width and show nothing about
        // cut text.
        clip.sourceURL = "file:///media/A rather long file name from a phone camera.mov";
        clip.sourceDuration = 4;
        clip.info = info;
        clip.crop = ClipCrop{0.1, 0.1, 0.2, 0.2};
        text = TextOverlayEdits::newText(0);
        text.text = "Summer in the city";
        shape = ShapeAnnotation(platform::Uuid::random(), ShapeKind::rectangle, 0, 2, SubtitleColor::yellow, 6, 0.5,
                                0.5, 0.3, 0.2, 0);
        cover = ShapeAnnotation(platform::Uuid::random(), ShapeKind::mosaic, 0, 4, SubtitleColor::white, 6, 0.3, 0.3,
                                0.2, 0.1, 0);
        // The state gets copies with the same ids, so the members of the fixture can still be used
        // to select the items later.
        project->mutate([&](TimelineState& s) {
            s.mainClips = {clip};
            s.shapes = {shape, cover};
            TextOverlayEdits::appendTextOverlayOnNewRow(s, text);
        });
        // Second 1 lies inside the clip's 4 s, so the playhead stands on a picture.
        project->clock().seek(1);
    }
    void TearDown() override {
        // Deletes the view with its window while the project and clock it refers to still exist.
        window.reset();
        setLocalizedLookup({});
    }

    static void useLanguage(const std::string& language) { useInterfaceLanguage(language, orvik_source_dir()); }

    VideoEditInspectorView* show(int width) {
        window = std::make_unique<QWidget>();
        window->resize(width, 1400);
        // The window owns the view as its Qt parent, so the returned pointer holds only until the
        // next show() or TearDown.
        auto* view = new VideoEditInspectorView(*project, project->clock(), nullptr, {}, window.get());
        view->setGeometry(0, 0, width, 1400);
        window->show();
        settle();
        return view;
    }
    static void settle() {
        // Handling one event can post others, such as layout requests, so a single pass may stop
        // too early; the fixed count keeps the wait bounded.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    // Declared before the window, so it is destroyed after it.
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<QWidget> window;
    EditClip clip;
    TextOverlay text;
    ShapeAnnotation shape, cover;
};

TEST_F(InspectorColumnFit, NoSectionIsWiderThanTheColumn) {
    // Each entry pairs a name for the failure message with the selection that brings up its
    // section; the last one clears the selection.
    const std::vector<std::pair<const char*, std::function<void()>>> selections = {
        {"video clip", [&] { project->selectClips({clip.id}); }},
        {"text", [&] { project->selectTextOverlays({text.id}); }},
        {"shape", [&] { project->selectShapes({shape.id}); }},
        {"cover", [&] { project->selectShapes({cover.id}); }},
        {"project", [&] { project->clearSelection(); }},
    };
    for (const char* language : {"en", "es", "zh-Hans"}) {
        // Set before show(), so that each view is built under the language it is checked in.
        useLanguage(language);
        for (const int width : {VideoEditInspectorView::minimumWidth, VideoEditInspectorView::idealWidth,
                                VideoEditInspectorView::maximumWidth}) {
            VideoEditInspectorView* view = show(width);
            for (const auto& [name, select] : selections) {
                select();
                settle();
                // The helper returns a text that is empty when all fits, so a failure prints what
                // it found. Five selections at three widths in three languages make 45 rounds.
                EXPECT_EQ(columnOverflow(*view), "") << language << ", " << width << " wide, " << name;
                EXPECT_EQ(cutTexts(*view), "") << language << ", " << width << " wide, " << name;
            }
        }
    }
}

}  // namespace
}  // namespace tavlen::testing
