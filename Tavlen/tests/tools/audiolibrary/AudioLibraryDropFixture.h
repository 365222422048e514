/*
 * Builds a whole drop setup per test: one HTTPS server and one tone file are made for the suite,
 * while each test gets its own client, cache folder and project. Tests call show() first, then
 * startDrag(), which fills the process-wide drag slot, and then enter(), move() and drop(), which
 * send Qt events straight to the view's viewport. Results are read back from the project's state
 * and the drag controller's preview. Finished downloads come in through MainThread, so a test has
 * to turn the event loop with pumpUntil() or pumpFor() to see them.
 */
#pragma once
// A timeline view on a real project whose library drops go to the audio library, with a
// download cache of its own in a temporary folder (fed by the network tests' local HTTPS
// server), and the drag events a library row's drag sends to the view.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryTimelineDrop.h"

#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/editor/timelineview/TimelineViewTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/net/HttpsClient.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <stdlib.h>

namespace tavlen::testing {

// Runs the event loop until `done` holds (a stuck run gives up after a minute).
inline bool pumpUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // handling a single event.
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
// Waits out the full time with events running. It suits checks that something does not happen,
// where there is no condition to wait for.
inline void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) tavlen::testing::turnEvents(10);
}

class AudioLibraryDropFixture : public ::testing::Test {
protected:
    // Content x is seconds times 40: a drop at 12 s is sent to x 480.
    static constexpr double kPps = 40;

    // Returns early and silently when a step fails; SetUp then reports the cause in each test,
    // from the null server_, startError_ or the empty digest.
    static void SetUpTestSuite() {
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/orvik-library-drop-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        root_ = pattern;
        if (!nettest::HttpsTestServer::toolsAvailable() || !orviktest::toolOnPath("ffmpeg")) return;
        // release() hands the server to a plain static pointer, which TearDownTestSuite deletes.
        server_ = nettest::HttpsTestServer::start(root_ / "server", &startError_).release();
        if (!server_) return;
        // Two seconds of a tone in the library's AAC in M4A.
        mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                            "-c:a", "aac", "-b:a", "96k", (server_->files() / "tone.m4a").string()});
        // Its digest as the library's list states it, by sha256sum's reading.
        const mediatest::ToolResult sum = mediatest::runTool({"sha256sum", (server_->files() / "tone.m4a").string()});
        // sha256sum prints 64 hex digits and then the file name; only the digits are kept.
        if (sum.exitCode == 0 && sum.out.size() >= 64) toneDigest_ = sum.out.substr(0, 64);
    }
    static void TearDownTestSuite() {
        // The server goes before the folder that its files lie in.
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    void SetUp() override {
        ensureApplication();
        // The tools are checked before server_, so a missing one is named as such and not reported
        // as a server that failed to start.
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ASSERT_NE(server_, nullptr) << startError_;
        ASSERT_TRUE(std::filesystem::is_regular_file(server_->files() / "tone.m4a"));
        ORVIK_REQUIRE_TOOL("sha256sum");
        ASSERT_EQ(toneDigest_.size(), 64u);
        // A folder named after the running test keeps one test's downloads from counting as cached
        // in the next.
        folder_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name() / "AudioLibrary";
        const auto post = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
        client_ = std::make_unique<platform::net::HttpsClient>(
            platform::net::HttpsClient::Options{.caFile = server_->caFile(), .poster = post, .userAgent = "Orvik"});
        cache_ = std::make_unique<AudioLibraryCache>(
            AudioLibraryCache::Options{.folder = folder_, .client = client_.get(), .poster = post});

        project.setVideoEngineLocator([] { return std::nullopt; });
        // The handler gets a bare pointer and cache_ stays the owner, so no drop may be sent once
        // TearDown has reset the cache.
        project.setLibraryDrop(std::make_shared<AudioLibraryTimelineDrop>(cache_.get()));
        TimelineState s;
        // Lane 0 is taken from 0 to 4 s and lane 1 from 20 to 22 s. The tests pick their drop
        // times around these.
        s.mainClips = {plainClip(0, 10)};
        EditLane first, second;
        first.clips = {audioClip(0, 4)};
        second.clips = {audioClip(20, 2)};
        s.audioTracks = {first, second};
        project.setState(s);
        project.setPixelsPerSecond(kPps);
        // With snapping off a clip starts exactly at the pointer's time; a test about snapping
        // turns it on again.
        project.setSnappingEnabled(false);
        // Comes last, so that an undo depth of 1 in a test means the drop alone.
        project.removeAllUndoActions();
    }
    void TearDown() override {
        // The slot outlives the fixture, so an item left by a test without a drop would leak into
        // the next one.
        AudioLibraryDrag::current().reset();
        // Taken down from user to used: the view, then the cache, then the client the cache points
        // to.
        view.reset();
        cache_.reset();
        client_.reset();
    }

    void show(int width = 1000, int height = 360) {
        view = std::make_unique<PlainBlocksTimelineView>(project, project.clock());
        view->resize(width, height);
        view->show();
        QCoreApplication::processEvents();
        ASSERT_FALSE(view->showsEmptyState());
    }

    static EditClip audioClip(double start, double length) {
        EditClip c = plainClip(start, length);
        c.isAudioOnly = true;
        return c;
    }
    AudioLibraryItem item(std::string id, AudioLibraryItem::Kind kind, std::string_view path = "/file/tone.m4a") const {
        AudioLibraryItem i;
        i.id = std::move(id);
        i.kind = kind;
        i.title = i.id;
        // Matches the two seconds of the served tone.
        i.duration = 2;
        i.url = server_->url(path);
        i.sha256 = toneDigest_;  // every served path holds the tone
        return i;
    }
    // Puts the server's tone into the cache under the item's id.
    void cacheFile(const AudioLibraryItem& i) {
        // The file has to lie at the cache's own path for the key before remember() records it;
        // the last check proves that the cache now finds it.
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(server_->files() / "tone.m4a", cache_->fileURL(i.key()),
                                   std::filesystem::copy_options::overwrite_existing);
        AudioLibraryCache::remember(AudioLibraryCacheItem::of(i), cache_->fileURL(i.key()));
        ASSERT_TRUE(cache_->localFile(i.key()));
    }

    QWidget* viewport() { return view->scrollArea()->viewport(); }
    QPoint inViewport(QPointF content) {
        const TimelineCanvasArea* a = view->scrollArea();
        // Events carry viewport positions: content x 480 in a view scrolled by 100 becomes 380.
        return (content - QPointF(a->horizontalScrollBar()->value(), a->verticalScrollBar()->value())).toPoint();
    }
    const TimelineRowLayout& lane(int i) {
        // Hands out a reference into the view's layout, so look the lane up again after a step
        // that changes the rows. A missing lane throws, since there is no row to refer to.
        for (const TimelineRowLayout& l : view->layout().layouts)
            if (l.spec.slot == TrackSlot::audio(i)) return l;
        throw std::runtime_error("no audio lane " + std::to_string(i));
    }
    std::vector<TimelineSeams::Row> seamRows() {
        std::vector<TimelineSeams::Row> out;
        for (const TimelineRowSpec& r : view->layout().rows) out.push_back(r.seamRow());
        return out;
    }

    // A library row's drag: the item in the slot, its id under the drag type.
    std::unique_ptr<QMimeData> startDrag(const AudioLibraryItem& i) {
        // The slot is what makes the drag count: the same data is refused once a drop has emptied
        // it.
        AudioLibraryDrag::current() = i;
        auto data = std::make_unique<QMimeData>();
        data->setData(AudioLibraryDrag::itemType, QByteArray::fromStdString(i.id));
        return data;
    }
    bool enter(const QMimeData& data, QPointF content) {
        QDragEnterEvent e(inViewport(content), Qt::CopyAction, &data, Qt::LeftButton, {});
        // sendEvent returns after the view has handled the event, so its answer can be read at
        // once.
        QApplication::sendEvent(viewport(), &e);
        return e.isAccepted();
    }
    bool move(const QMimeData& data, QPointF content) {
        QDragMoveEvent e(inViewport(content), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &e);
        return e.isAccepted();
    }
    bool drop(const QMimeData& data, QPointF content) {
        QDropEvent e(inViewport(content), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &e);
        return e.isAccepted();
    }
    const std::optional<TimelineLibraryDrop::Preview>& preview() { return view->dragController().libraryDrop(); }

    // The clip made from the item of `key` (AudioLibraryItem::key), if one is on the timeline.
    const EditClip* placed(const std::string& key) {
        // The pointer leads into the project's state; fetch it again after an undo, a redo or
        // another edit.
        for (const EditLane& l : project.state().audioTracks)
            for (const EditClip& c : l.clips)
                if (c.remoteKey == key) return &c;
        return nullptr;
    }
    std::optional<int> laneOf(const std::string& key) {
        for (std::size_t i = 0; i < project.state().audioTracks.size(); ++i)
            for (const EditClip& c : project.state().audioTracks[i].clips)
                if (c.remoteKey == key) return static_cast<int>(i);
        return std::nullopt;
    }

    static inline std::filesystem::path root_;
    static inline nettest::HttpsTestServer* server_ = nullptr;
    static inline std::string startError_;
    static inline std::string toneDigest_;
    std::filesystem::path folder_;
    std::unique_ptr<platform::net::HttpsClient> client_;
    std::unique_ptr<AudioLibraryCache> cache_;
    VideoEditProject project;
    // Declared after the project, so it is also destroyed before the project it shows.
    std::unique_ptr<PlainBlocksTimelineView> view;
};

}  // namespace tavlen::testing
