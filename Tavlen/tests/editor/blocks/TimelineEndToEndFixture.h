#pragma once
// The editor as the application builds it (VideoEditView with its timeline view) on a project
// holding every kind of timeline item, driven through the top-level window with Qt's test
// driver: events enter as the window system delivers them, so the view's own routing, the
// context menu event and the popups' grabs are all real. Items are found among the items the
// view's scroll area builds for what is in view, and aimed at through its scroll offset.

#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/blocks/ClipBlock.h"
#include "Tavlen/editor/blocks/ClipBlockMedia.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/controller/PreviewAudioHost.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/blocks/TimelineItemSet.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "platform/audio/AudioOutput.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavlen::testing {

namespace e2e_fs = std::filesystem;

// Files made once per test process: a picture with a tone, a plain-coloured picture and a tone.
struct EndToEndMedia {
    e2e_fs::path movie, colour, tone;
    bool made = false;
};

inline const EndToEndMedia& endToEndMedia() {
    static const EndToEndMedia media = [] {
        EndToEndMedia m;
        const e2e_fs::path dir = mediatest::fixtures().folder;
        m.movie = dir / "e2e-movie.mp4";
        m.colour = dir / "e2e-colour.mp4";
        m.tone = dir / "e2e-tone.m4a";
        auto run = [](std::vector<std::string> args) {
            std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
            argv.insert(argv.end(), args.begin(), args.end());
            return mediatest::runTool(argv).exitCode == 0;
        };
        m.made = run({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=6", "-f", "lavfi", "-i",
                      "sine=frequency=330:sample_rate=44100:duration=6", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                      "-c:a", "aac", "-shortest", m.movie.string()}) &&
                 run({"-f", "lavfi", "-i", "color=c=0x2060C0:size=320x180:rate=24:duration=4", "-f", "lavfi", "-i",
                      "sine=frequency=550:sample_rate=44100:duration=4", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                      "-c:a", "aac", "-shortest", m.colour.string()}) &&
                 run({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=8", "-c:a", "aac",
                      m.tone.string()});
        return m;
    }();
    return media;
}

inline EditClip endToEndClip(const e2e_fs::path& file, double start, double length, bool audioOnly = false) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.timelineStart = start;
    c.sourceDuration = length;
    c.isAudioOnly = audioOnly;
    MediaInfo info;
    info.duration = length;
    info.hasAudio = true;
    if (!audioOnly) {
        info.displaySize = {320, 180};
        info.frameRate = 24;
    }
    c.info = info;
    return c;
}

class TimelineEndToEnd : public ::testing::Test, public TimelineItemSet {
protected:
    static constexpr double kPPS = 100;

    void SetUp() override {
        ensureApplication();
        // The window manager's run must not pass on the offscreen platform.
        if (qEnvironmentVariableIsSet("ORVIK_WINDOW_MANAGER")) {
            ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        }
        ORVIK_REQUIRE_TOOL("ffmpeg");
        const EndToEndMedia& media = endToEndMedia();
        ASSERT_TRUE(media.made);

        platform::audio::TimelineAudioEngine::Options options;
        options.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
        audio = std::make_shared<PreviewAudioHost>(nullptr, options);
        ProjectServices services;
        services.audio = audio;
        project = std::make_unique<VideoEditProject>(services);
        project->setVideoEngineLocator([] { return std::nullopt; });
        project->setState(makeState(media));
        project->setPixelsPerSecond(kPPS);

        window = std::make_unique<QMainWindow>();
        EditorServices editorServices;
        editorServices.settings = &settings;
        editor = new VideoEditView(*project, EditorHost::mainWindow, &project->clock(), editorServices);
        window->setCentralWidget(editor);
        window->addToolBar(editor->workbenchToolbar());  // as the application's windows take it
        window->resize(1500, 1000);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        timeline = editor->findChild<VideoEditTimelineView*>();
        ASSERT_NE(timeline, nullptr);
        ASSERT_TRUE(waitUntil([&] { return area().viewport()->isVisible() && area().viewport()->height() > 200; }));
    }

    void TearDown() override {
        if (editor) editor->disappear();
        window.reset();
        project.reset();
        if (audio) audio->shutdown();
    }

    TimelineState makeState(const EndToEndMedia& media) {
        TimelineState s;
        s.frameRate = ProjectFrameRate::fps24;
        EditClip first = endToEndClip(media.movie, 0, 4);
        first.markers = {ClipMarker{platform::Uuid::random(), 1.0, MarkerColor::green, "cut here"}};
        clipMarkerID = first.markers[0].id;
        first.volumeCurve.keys = {{0.5, -12}, {2.5, 0}};
        first.transitionAfter = ClipTransition::crossFade;
        first.transitionDuration = 1;
        EditClip second = endToEndClip(media.colour, 4, 3.5);
        mainID = first.id;
        secondID = second.id;
        s.mainClips = std::vector<EditClip>{first, second};

        EditLane upper;
        EditClip overlay = endToEndClip(media.colour, 1, 2.5);
        overlayID = overlay.id;
        upper.clips = std::vector<EditClip>{overlay};
        s.overlayTracks = std::vector<EditLane>{upper};
        EditLane sound;
        EditClip tone = endToEndClip(media.tone, 0.5, 6, true);
        toneID = tone.id;
        sound.clips = std::vector<EditClip>{tone};
        s.audioTracks = std::vector<EditLane>{sound};

        TimelineItemSet::Words words;
        words.blurStart = 3.5;
        words.title = "Opening title";
        words.titleMarkers = {ClipMarker{platform::Uuid::random(), 0.5, MarkerColor::orange, "title note"}};
        words.cueText = [](int i) { return "Line " + std::to_string(i + 1); };
        addTo(s, words);

        ClipMarker ruler{platform::Uuid::random(), 6.5, MarkerColor::purple, "ruler note"};
        rulerMarkerID = ruler.id;
        s.rulerMarkers = {ruler};
        return s;
    }

    TimelineCanvasArea& area() { return *timeline->scrollArea(); }
    QWidget* viewport() { return area().viewport(); }
    std::size_t steps() const { return project->history().undoDepth(); }
    const TimelineState& state() const { return project->state(); }

    // Calls `f` on the first item of type T in view for which `pick` holds; false when none.
    template <class T>
    bool withItem(const std::function<bool(const T&)>& pick, const std::function<void(T&)>& f) {
        std::vector<TimelineCanvasArea::Entry> entries = area().items(area().visibleContent());
        for (auto& e : entries)
            if (auto* item = dynamic_cast<T*>(e.item.get()); item && pick(*item)) {
                f(*item);
                return true;
            }
        return false;
    }
    template <class T>
    std::optional<QRectF> frameOf(const std::function<bool(const T&)>& pick) {
        std::optional<QRectF> out;
        withItem<T>(pick, [&](T& item) { out = item.frame(); });
        return out;
    }
    std::function<bool(const ClipBlock&)> clipNamed(platform::Uuid id) {
        return [id](const ClipBlock& b) { return b.clip().id == id; };
    }

    // A content point as a point of the top-level window (where the window system delivers it).
    QPoint inWindow(QPointF content) const {
        const QPointF inViewport = content - timeline->scrollArea()->offset();
        return timeline->scrollArea()->viewport()->mapTo(window.get(), inViewport.toPoint());
    }
    QWindow* handle() { return window->windowHandle(); }

    void press(QPointF content, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(handle(), button, mods, inWindow(content));
    }
    void release(QPointF content, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseRelease(handle(), button, mods, inWindow(content));
    }
    void moveTo(QPointF content) { QTest::mouseMove(handle(), inWindow(content)); }
    void click(QPointF content, Qt::KeyboardModifiers mods = {}) {
        // Away first, so the press is no double click of an earlier one.
        QTest::mouseClick(handle(), Qt::LeftButton, mods, inWindow(content));
        QApplication::processEvents();
    }
    void doubleClick(QPointF content) { QTest::mouseDClick(handle(), Qt::LeftButton, {}, inWindow(content)); }
    // Press, moves in steps, release: as a hand drags.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}, const std::function<void()>& during = {}) {
        moveTo(from);
        press(from, Qt::LeftButton, mods);
        for (int i = 1; i <= 10; ++i) {
            moveTo(from + (to - from) * (i / 10.0));
            QApplication::processEvents();
        }
        if (during) during();
        release(to, Qt::LeftButton, mods);
        QApplication::processEvents();
    }

    // Opens the context menu with the right button at `content` and triggers the entry named
    // `objectName`; returns whether the menu opened with that entry enabled.
    bool chooseInContextMenu(QPointF content, const QString& objectName, QStringList* titles = nullptr) {
        bool found = false;
        // The menu runs its own event loop: a timer picks the entry once the menu is up.
        QTimer picker;
        picker.setInterval(20);
        QObject::connect(&picker, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            picker.stop();
            for (QAction* a : menu->actions()) {
                if (titles && !a->isSeparator()) titles->push_back(a->text());
                if (a->objectName() == objectName && a->isEnabled()) found = true;
            }
            menu->close();
            for (QAction* a : menu->actions())
                if (a->objectName() == objectName && a->isEnabled()) a->trigger();
        });
        picker.start();
        moveTo(content);
        QTest::mouseClick(handle(), Qt::RightButton, {}, inWindow(content));
        QApplication::processEvents();
        picker.stop();
        return found;
    }

    // A picture of the whole screen under a window system, else the window's own drawing.
    QImage shoot(const std::string& name) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 800) tavlen::testing::turnEvents(10);
        QImage image;
        if (QGuiApplication::platformName() == "xcb") image = window->screen()->grabWindow(0).toImage();
        if (image.isNull()) image = window->grab().toImage();
        image.save(QString::fromStdString((shotFolder("orvik-e2eblocks") / name).string()));
        return image;
    }

public:
    std::shared_ptr<PreviewAudioHost> audio;
    std::unique_ptr<VideoEditProject> project;
    InMemorySettingsStore settings;
    std::unique_ptr<QMainWindow> window;
    VideoEditView* editor = nullptr;
    VideoEditTimelineView* timeline = nullptr;
    platform::Uuid mainID, secondID, overlayID, toneID, rulerMarkerID, clipMarkerID;
};

}  // namespace tavlen::testing
