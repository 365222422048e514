#pragma once
// What the optimized media tests of the editor share: the user's settings in a folder of the
// test process's own, the store in a folder of the test's own with no stored preview mode and a
// modest machine's decode speed (all put back after), the long-GOP clips the store is made for,
// and the waits for the proxy queue and for real encodes.

#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/media/optimized/DecodeSpeed.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/PrivateMediaCache.h"
#include "core/media/FileURL.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "model/timeline/EditClip.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace tavlen::testing {

// The user's settings of this test process live in a folder of its own, chosen before the
// first settings object is made.
inline void isolateUserSettings() {
    static TempFolder folder;
    static const bool done = ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1) == 0;
    (void)done;
}

inline QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik"); }

// Points the store at `root`, forgets the stored preview mode and sets a modest machine's
// decode speed: a 10 s keyframe distance at 30 fps costs 3 s per seek.
inline void enterOptimizedMediaTest(const std::filesystem::path& root) {
    OptimizedMediaStore::setRootOverride(root);
    userSettings().remove(OptimizedMediaCoordinator::previewModeKey);
    userSettings().setValue(QString::fromStdString(DecodeSpeed::decodeFPSKey()), 100.0);
}

// Puts the store, the preview mode and the decode speed back.
inline void leaveOptimizedMediaTest() {
    OptimizedMediaStore::setRootOverride(mediatest::privateOptimizedMediaRoot());
    userSettings().remove(OptimizedMediaCoordinator::previewModeKey);
    userSettings().remove(QString::fromStdString(DecodeSpeed::decodeFPSKey()));
}

// Whether everything queued on the proxy queue so far has run and handed its result back.
inline bool proxyDrained() {
    bool done = false;
    runThen(MediaRead::proxy(), [] {}, [&done] { done = true; });
    return waitUntil([&] { return done; });
}
inline void drainProxy() { ASSERT_TRUE(proxyDrained()); }

// Chunks are real encodes: on a busy machine they take longer than the usual guard.
inline bool waitLong(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 240000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A clip of 25 s of 320x180 h264 at 30 fps from `file`, at `at` on the timeline.
inline EditClip longGopClip(const std::filesystem::path& file, double at,
                            std::optional<double> keyframeInterval = std::nullopt) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.sourceDuration = 25;
    c.timelineStart = at;
    MediaInfo info;
    info.duration = 25;
    info.frameRate = 30;
    info.videoCodec = "h264";
    info.displaySize = {320, 180};
    info.keyframeInterval = keyframeInterval;
    c.info = info;
    return c;
}

}  // namespace tavlen::testing
