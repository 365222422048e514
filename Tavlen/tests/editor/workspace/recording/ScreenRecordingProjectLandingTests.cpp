// A recording a killed run left behind, recovered and added to a real project's timeline: the
// movie and its microphone become two linked clips of the probed lengths, once.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProbes.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjectLanding.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingTestSupport.h"
#include "core/media/FileURL.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using namespace recordingtest;

// The coordinator's side, with the primary project and the real probes.
class ProjectHost : public ScreenRecordingRecoveryHost {
public:
    // Keeps a reference to the project, so the project has to outlive the host. The reader does
    // the real probing, with the ffmpeg found by the test tools.
    explicit ProjectHost(VideoEditProject& project) : project_(project), reader_(mediatest::ffmpegPath()) {}
    ScreenRecordingState state;
    EditPlayback playback;

    const ScreenRecordingState& recorderState() const override { return state; }
    bool transitionRecorder(const ScreenRecordingState& to) override {
        // A step the state machine does not allow leaves the state as it was and answers false, so
        // the recovery under test is held to the real transition rules.
        if (!ScreenRecordingState::canTransition(state, to)) return false;
        state = to;
        return true;
    }
    // No live session owns the record in these tests, so the launch check is free to run.
    bool holdsSessionManifest() const override { return false; }
    void showNotice(const std::string& text) override { project_.setNotice(text); }
    std::int64_t primaryDocumentGeneration() const override {
        return static_cast<std::int64_t>(project_.documentGeneration());
    }
    std::optional<std::vector<platform::Uuid>> landRecoveredRecording(const ScreenRecordingResult& result,
                                                                     std::int64_t documentGeneration,
                                                                     const PendingRecovery& recovery,
                                                                     const ScreenRecordingLanding& landing) override {
        // The generation passed on belongs to the offer, while project_ knows the current one. The
        // second test makes the two differ and expects that nothing is placed.
        return ScreenRecordingProjectLanding::landRecovered(project_, playback, reader_, result, documentGeneration,
                                                            recovery, landing);
    }
    std::optional<MediaInfo> probe(const std::string& path) override { return reader_.probe(path); }
    std::optional<double> audioTrackDuration(const std::string& path) override { return reader_.audioDuration(path); }

private:
    VideoEditProject& project_;
    ScreenRecordingMediaReader reader_;
};

class RecoveredLanding : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureApplication(); }
    // The project goes first, then events still queued are handled. The fixture's folders and
    // environment values are destroyed only after TearDown, so that late work still finds the
    // temporary paths.
    void TearDown() override {
        project.reset();
        QCoreApplication::processEvents();
    }
    testing::TempFolder tmp;
    // Both variables come before the project in this class, because members are built in order:
    // the project then starts with its data and cache folders inside tmp and not in the user's
    // home.
    testing::ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    testing::ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    std::unique_ptr<VideoEditProject> project = std::make_unique<VideoEditProject>();
    ScratchFolder folder;
    ScratchFolder support;
    ScreenRecordingManifestStore store{support.path.string()};
};

TEST_F(RecoveredLanding, AKilledRecordingLandsAsTwoLinkedClips) {
    auto r = request(folder.at("Demo.mov"), true);
    // Leaves what a killed run leaves: a cut-off movie and microphone file under their temporary
    // names, and a record in the store that points to them.
    plantCutOff(fragmentedMovie(), r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main), 0.7);
    plantCutOff(fragmentedMicrophone(), r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone), 0.8);
    store.persist(manifestFor(r));

    ProjectHost host(*project);
    ScreenRecordingRecovery recovery(host, store);
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery()) << project->notice().value_or("");
    int commits = 0;
    ScreenRecordingLanding landing;
    // The landing is handed the insertion as a function and has to call it itself. Counting the
    // calls shows that the movie and its microphone go in through one commit.
    landing.commit = [&](const std::function<void()>& insertion) {
        ++commits;
        insertion();
    };
    // Runs the whole path: the files move to their final names, the host places the clips, the
    // record is deleted and the recorder goes back to idle.
    const auto added = recovery.resolvePendingRecovery(RecoveryDecision::addToTimeline, landing);
    ASSERT_TRUE(added) << project->notice().value_or("");
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(host.state.kind(), ScreenRecordingState::Kind::idle);
    EXPECT_FALSE(store.fileExists());

    const TimelineState& s = project->state();
    // An ASSERT, because the lines below index the first clip.
    ASSERT_EQ(s.mainClips.size(), 1u);
    EXPECT_EQ(std::string(s.mainClips[0].sourceURL), FileURL::fromPath(folder.at("Demo.mov")));
    // The session's id serves as the link group. The microphone clip below carries the same one,
    // and that makes the two clips a pair.
    EXPECT_EQ(s.mainClips[0].linkGroup, r.sessionID);
    // The tolerance is far below one frame, so the clip has to take the probed length itself and
    // not one rounded to frames.
    EXPECT_NEAR(s.mainClips[0].sourceDuration, added->duration, 1e-6);
    const auto micSeconds = ScreenRecordingProbes::audioTrackDuration(folder.at("Demo-Mic.m4a"));
    ASSERT_TRUE(micSeconds);
    // Without this flag the loop would pass just as well on a timeline with no microphone clip at
    // all.
    bool micClip = false;
    for (const auto& lane : s.audioTracks)
        for (const auto& clip : lane.clips) {
            micClip = true;
            EXPECT_EQ(std::string(clip.sourceURL), FileURL::fromPath(folder.at("Demo-Mic.m4a")));
            EXPECT_EQ(clip.linkGroup, r.sessionID);
            EXPECT_NEAR(clip.sourceDuration, *micSeconds, 1e-6);
        }
    EXPECT_TRUE(micClip);
}

TEST_F(RecoveredLanding, AReplacedDocumentPlacesNothingAndKeepsTheRecord) {
    auto r = request(folder.at("Demo.mov"), false);
    plantCutOff(fragmentedMovie(), r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main), 0.7);
    store.persist(manifestFor(r));
    ProjectHost host(*project);
    ScreenRecordingRecovery recovery(host, store);
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery());
    // The offer stands for another document than the one open now.
    PendingRecovery stale = *recovery.pendingRecovery();
    // One step off is enough to make the offer belong to another document.
    stale.documentGeneration += 1;
    // The first offer is withdrawn before the altered one is put up; the ASSERT after it makes
    // sure the altered one is really pending.
    recovery.returnToIdle();
    recovery.offerPendingRecovery(stale);
    ASSERT_EQ(recovery.pendingRecovery(), stale);

    // The file is moved before the landing is tried, so an empty answer does not mean that nothing
    // happened on disk.
    EXPECT_FALSE(recovery.resolvePendingRecovery(RecoveryDecision::addToTimeline, ScreenRecordingLanding::standard()));
    EXPECT_TRUE(project->state().mainClips.empty());
    EXPECT_TRUE(store.fileExists());
    // The movie has its final name; the record says so, for the next run to offer it again.
    EXPECT_TRUE(exists(folder.at("Demo.mov")));
    // The stage has moved on from writing, so a later run looks for the movie under its final name
    // and not under the temporary one.
    EXPECT_EQ(store.load()->stage, ScreenRecordingManifest::CommitStage::mainCommitted);
    EXPECT_EQ(host.state.kind(), ScreenRecordingState::Kind::idle);
}

}  // namespace
}  // namespace tavlen
