// Screenshots of each inspector section for a person to look at: runs only when
// ORVIK_INSPECTOR_SHOTS names a folder (under xvfb-run with QT_QPA_PLATFORM=xcb), in the
// interface language of ORVIK_INSPECTOR_LANGUAGE_FILE when that names a translation table.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/project/Localized.h"
#include "Tavlen/editor/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

class NoPreview : public PreviewEngine {
public:
    Build build(const TimelineState&) override { return {}; }
    void install(const TimelineState&, const Build&) override {}
};

TEST(InspectorScreenshots, EverySection) {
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
    ProjectServices services;
    services.preview = std::make_shared<NoPreview>();
    services.settings = std::make_shared<InMemorySettingsStore>();
    services.videoEngine = [] { return std::nullopt; };
    VideoEditProject project(std::move(services));
    MediaInfo info;
    info.displaySize = {1920, 1080};
    info.duration = 75;
    info.hasAudio = true;
    EditClip a, b, voice;
    a.sourceURL = "file:///media/Beach Walk.mov";
    a.sourceDuration = 10;
    a.info = info;
    a.transitionAfter = ClipTransition::crossFade;
    a.volumeCurve.keys = {{0, -10}, {4, -20}};
    a.fadeOutDuration = 0.5;
    a.soundScene = SoundScene(SoundSceneKind::hall, 0.6, 0.5, 0.5);
    ClipAnimation animation;
    animation.opacity.keys = {{1, 1}, {5, 0.4, KeyframeEasing::easeInOut}};
    a.animation = animation;
    a.crop = ClipCrop{0, 0, 0.21875, 0.21875};
    b.sourceURL = "file:///media/City Lights.mov";
    b.sourceDuration = 3;
    b.timelineStart = 10;
    info.hasAudio = false;
    b.info = info;
    voice.isAudioOnly = true;
    voice.sourceURL = "file:///media/Narration.wav";
    voice.sourceDuration = 8;
    project.mutate([&](TimelineState& s) {
        s.mainClips = {a, b};
        EditLane lane;
        lane.clips = {voice};
        s.audioTracks = {lane};
    });
    project.clock().seek(3);
    QWidget window;
    window.setWindowTitle("Inspector");
    window.resize(330, 1500);
    auto* view = new VideoEditInspectorView(project, project.clock(), &project.clock().whilePaused(), {}, &window);
    view->setGeometry(0, 0, 330, 1500);
    window.show();
    struct Shot {
        const char* name;
        std::function<void()> select;
    };
    const Shot shots[] = {
        {"clip", [&] { project.selectClips({a.id}); }},
        {"audio-clip", [&] { project.selectClips({voice.id}); }},
        {"seam", [&] { project.selectTransitionSeam(a.id); }},
        {"multi-clip", [&] { project.selectClips({a.id, b.id, voice.id}); }},
        {"overview", [&] { project.clearSelection(); }},
    };
    for (const Shot& shot : shots) {
        shot.select();
        tavlen::testing::waitUntil([] { return true; });
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(window.grab().save(folder + "/" + shot.name + ".png"));
    }
    setLocalizedLookup({});
}

}  // namespace
