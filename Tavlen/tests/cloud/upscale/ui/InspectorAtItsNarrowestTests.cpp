// Every inspector section fits the narrowest column the editor's splitter allows: the editor in a
// 1280×800 window on an X server, the splitter dragged as far right as it goes, and each section
// shown in English, Spanish and Chinese (a clip with its transform, volume row and a running
// upscale's view, a clip before another, a title, a rolling number, a shape, a cover, a seam,
// two clips, the project). Nothing reaches past the column's edge and no text or button is cut.
// With ORVIK_NARROWEST_SHOTS naming a folder each is also saved as a picture. Runs in the entry
// tavlen_cloud_tests.narrowest_inspector_window_manager, which starts the X server.
#include "Tavlen/cloud/progress/CloudJobProgress.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/ui/UpscaleApplicationJobs.h"
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"
#include "Tavlen/tests/editor/inspector/ColumnOverflow.h"
#include "model/edits/TextOverlayEdits.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {
namespace {

using upscaletest::PanelRig;
using upscaletest::playUntil;

TEST(InspectorAtItsNarrowest, EverySectionFitsTheNarrowestColumnTheSplitterAllows) {
    mediatest::app();
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs on an X server: tavlen_cloud_tests.narrowest_inspector_window_manager";
    // The rig's clip (4 s of a film with sound) comes first on the main track; another follows it.
    PanelRig rig(true);
    UpscaleApplicationJobs jobs(*rig.list, rig.spend, [](const VideoEditProject&) { return std::string("p1"); });
    VideoEditProject& project = *rig.project;
    const EditClip second = project.state().mainClips.at(1);
    TextOverlay title = TextOverlayEdits::newText(0);
    title.text = "Summer in the city";
    TextOverlay number = TextOverlayEdits::newNumberRoll(0);
    const ShapeAnnotation shape(platform::Uuid::random(), ShapeKind::rectangle, 0, 2, SubtitleColor::yellow, 6, 0.5,
                                0.5, 0.3, 0.2, 0);
    const ShapeAnnotation cover(platform::Uuid::random(), ShapeKind::mosaic, 0, 4, SubtitleColor::white, 6, 0.3, 0.3,
                                0.2, 0.1, 0);
    project.mutate([&](TimelineState& s) {
        if (EditClip* c = s.editableClip(rig.clipID)) {
            c->volumeCurve.keys = {{0.5, 0.8, KeyframeEasing::linear}, {2, 1.2, KeyframeEasing::linear}};
            c->crop = ClipCrop{0.1, 0.1, 0.2, 0.2};
        }
        s.shapes = {shape, cover};
        TextOverlayEdits::appendTextOverlayOnNewRow(s, title);
        TextOverlayEdits::appendTextOverlayOnNewRow(s, number);
    });
    project.clock().seek(1);
    // A job six seconds into processing on a model with a long title.
    UpscaleRequest request = upscaletest::sevenSecondsRequest();
    request.tier.title = "Topaz Starlight Precise Generative";
    request.typicalSeconds = 60;
    auto job = UpscaleJob::make(rig.services, request, "Holiday", {rig.clipID}, CloudTaskOwner{7, "t", "p1", "Film"},
                                UpscaleJob::ApprovedInPanel{});
    job->state = UpscaleJob::Running{CloudJobProgress{CloudJobPhase::processing(), std::chrono::system_clock::now() -
                                                                                      std::chrono::seconds(6), 60}};
    rig.list->append(job);

    QMainWindow window;
    InMemorySettingsStore settings;
    EditorServices services;
    services.settings = &settings;
    auto* editor = new VideoEditView(project, EditorHost::mainWindow, &project.clock(), services);
    window.setCentralWidget(editor);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(playUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    // The splitter as far right as it goes: the inspector at the least width it allows.
    auto* columns = editor->findChild<QSplitter*>("editorColumns");
    ASSERT_NE(columns, nullptr);
    const QList<int> sizes = columns->sizes();
    columns->setSizes({sizes[0], sizes[0] + sizes[1] + sizes[2], 0});
    auto* inspector = editor->findChild<VideoEditInspectorView*>();
    ASSERT_NE(inspector, nullptr);
    playUntil([] { return false; }, 5);
    EXPECT_EQ(columns->widget(2)->width(), VideoEditInspectorView::minimumWidth);
    EXPECT_EQ(inspector->width(), VideoEditInspectorView::minimumWidth);
    // The preview keeps its least width beside the library and the narrowest inspector.
    EXPECT_GE(columns->widget(1)->width(), columns->widget(1)->minimumWidth());

    const std::vector<std::pair<const char*, std::function<void()>>> sections = {
        {"clip-upscaling", [&] { project.selectClips({rig.clipID}); }},
        {"clip-before-another", [&] { project.selectClips({second.id}); }},
        {"title", [&] { project.selectTextOverlays({title.id}); }},
        {"rolling-number", [&] { project.selectTextOverlays({number.id}); }},
        {"shape", [&] { project.selectShapes({shape.id}); }},
        {"cover", [&] { project.selectShapes({cover.id}); }},
        {"seam", [&] { project.selectTransitionSeam(rig.clipID); }},
        {"two-clips", [&] { project.selectClips({rig.clipID, second.id}); }},
        {"project", [&] { project.clearSelection(); }},
    };
    const QString shots = qEnvironmentVariable("ORVIK_NARROWEST_SHOTS");
    for (const char* language : {"en", "es", "zh-Hans"}) {
        testing::useInterfaceLanguage(language, orvik_source_dir());
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(inspector, &change);
        for (const auto& [name, select] : sections) {
            SCOPED_TRACE(std::string(language) + ", " + name);
            select();
            playUntil([] { return false; }, 5);
            ASSERT_NE(inspector->currentSection(), nullptr);
            if (std::string(name) == "clip-upscaling") {
                EXPECT_NE(inspector->findChild<UpscaleJobStatusView*>(), nullptr) << "the clip shows the running job";
            }
            EXPECT_EQ(testing::columnOverflow(*inspector), "");
            EXPECT_EQ(testing::cutTexts(*inspector), "");
            if (shots.isEmpty()) continue;
            // The section top to bottom, a screenful at a time.
            QScrollBar* bar = inspector->scrollArea()->verticalScrollBar();
            for (int offset = 0;; offset += inspector->scrollArea()->viewport()->height()) {
                bar->setValue(offset);
                playUntil([] { return false; }, 2);
                EXPECT_TRUE(window.grab().save(shots + "/" + language + "-" + name + "-" + QString::number(offset) +
                                               ".png"));
                if (offset >= bar->maximum()) break;
            }
        }
    }
    setLocalizedLookup({});
    rig.list->remove(*job);
    editor->disappear();
}

}  // namespace
}  // namespace tavlen
