// Screenshots of the animation, upscale and overview sections and the library column for a
// person to look at: runs only when ORVIK_INSPECTOR_SHOTS names a folder (under xvfb-run with
// QT_QPA_PLATFORM=xcb), in the interface language of ORVIK_INSPECTOR_LANGUAGE_FILE when set.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/ClipSections.h"
#include "Tavlen/editor/inspector/ClipUpscaleSection.h"
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/project/Localized.h"
#include "Tavlen/editor/timeline/ClipUpscaleRecord.h"
#include "Tavlen/editor/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

class NoPreview : public PreviewEngine {
public:
    Build build(const TimelineState&) override { return {}; }
    void install(const TimelineState&, const Build&) override {}
};

TEST(InspectorPresetScreenshots, AnimationUpscaleOverviewAndLibrary) {
    const QString folder = qEnvironmentVariable("ORVIK_INSPECTOR_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "ORVIK_INSPECTOR_SHOTS is not set";
    tavlen::testing::ensureApplication();
    const QString table = qEnvironmentVariable("ORVIK_INSPECTOR_LANGUAGE_FILE");
    if (!table.isEmpty()) {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject texts = QJsonDocument::fromJson(f.readAll()).object();
        setLocalizedLookup([texts](std::string_view english) {
            const QJsonValue v = texts.value(QString::fromUtf8(english.data(), static_cast<int>(english.size())));
            return v.isString() ? v.toString().toStdString() : std::string(english);
        });
    }
    tavlen::testing::TempFolder tmp;
    tavlen::testing::writeFile(tmp / "elsewhere/Beach Walk.mov", "namesake");
    ProjectServices services;
    services.preview = std::make_shared<NoPreview>();
    auto settings = std::make_shared<InMemorySettingsStore>();
    services.settings = settings;
    services.videoEngine = [] { return std::nullopt; };
    VideoEditProject project(std::move(services));
    project.setDocumentURL(tmp / "Project.orvik");
    MediaInfo info;
    info.displaySize = {1280, 720};
    info.duration = 75;
    EditClip a, b, c, d;
    a.sourceURL = "file:///media/Beach Walk.mov";
    a.sourceDuration = 5;
    a.info = info;
    a.presetAnimation = {ClipPresetKind::fade, ClipPresetKind::zoom, 0.6};
    a.videoFadeInDuration = 3;
    a.videoFadeOutDuration = 3;
    a.transitionAfter = ClipTransition::crossFade;
    b.sourceURL = FileURL::fromPath(tmp / "upscaled/City 4k.mov");
    b.sourceDuration = 40;
    b.timelineStart = 5;
    b.info = info;
    b.info.edit().displaySize = {3840, 2160};
    b.presetAnimation = {ClipPresetKind::rise, ClipPresetKind::none, 0.4};
    b.videoFadeInDuration = 0.6;
    ClipUpscaleRecord record;
    record.originalURL = FileURL::fromPath(tmp / "gone/Beach Walk.mov");
    record.otherFields = json::Json{{"tier", "4k"}, {"madeAt", "2025-12-09T19:06:40Z"}, {"costUSD", 0.0042}};
    b.upscale = record;
    c.sourceURL = "file:///media/Overlay.mov";
    c.sourceDuration = 6;
    c.timelineStart = 1;
    c.info = info;
    c.presetAnimation = {ClipPresetKind::wipe, ClipPresetKind::fade, 0.6};
    c.videoFadeInDuration = 0.8;
    c.videoFadeOutDuration = 0.5;
    project.mutate([&](TimelineState& s) {
        s.mainClips = {a, b};
        EditLane lane;
        lane.clips = {c};
        s.overlayTracks = {lane};
        s.subtitleURL = "file:///media/Beach%20Walk%20-%20final%20English%20subtitles%20v3.srt";
    });
    QWidget window;
    window.resize(330, 1900);
    auto* view = new VideoEditInspectorView(project, project.clock(), &project.clock().whilePaused(), {}, &window);
    view->setGeometry(0, 0, 330, 1900);
    QWidget libraryWindow;
    libraryWindow.resize(230, 420);
    auto* library = new LibraryColumn(project, project.clock(), settings.get(), &libraryWindow);
    library->setGeometry(0, 0, 230, 420);
    window.show();
    libraryWindow.show();
    auto settle = [] {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    };
    struct Shot {
        const char* name;
        QWidget* target;
        std::function<void()> select;
    };
    const Shot shots[] = {
        {"animation-clip", &window, [&] { project.selectClips({a.id}); }},
        {"upscaled-clip", &window,
         [&] {
             project.selectClips({b.id});
             settle();
             dynamic_cast<ClipSections*>(view->currentSection())->upscale()->revertButton()->click();
         }},
        {"animation-overlay", &window, [&] { project.selectClips({c.id}); }},
        {"animation-several", &window, [&] { project.selectClips({a.id, b.id, c.id}); }},
        {"overview", &window, [&] { project.clearSelection(); }},
        {"library-transitions", &libraryWindow,
         [&] { library->segment(LibraryColumn::Tab::transitions)->click(); }},
        {"library-filters", &libraryWindow, [&] { library->segment(LibraryColumn::Tab::filters)->click(); }},
        {"library-audio", &libraryWindow, [&] { library->segment(LibraryColumn::Tab::audio)->click(); }},
    };
    for (const Shot& shot : shots) {
        shot.select();
        settle();
        EXPECT_TRUE(shot.target->grab().save(folder + "/" + shot.name + ".png"));
    }
    setLocalizedLookup({});
}

}  // namespace
