// Recovery at launch over real leftovers of a killed run: a fragmented movie cut off mid-write,
// a microphone file, planted or damaged records, and the decisions on what was found.
#include "Tavlen/editor/workspace/recording/ScreenRecordingFileCommit.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProbes.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingRecovery.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingTestSupport.h"

#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavlen {
namespace {

using namespace recordingtest;
using Kind = ScreenRecordingState::Kind;

// Runs the launch recovery against real files on disk and a fake coordinator. A test plants
// temporary files and a manifest, calls checkForPendingRecovery(), looks at the offer, then
// settles it with resolvePendingRecovery() and checks files, notices, record and recorder state.
// The check counts as done after one attempt, so tests that repeat it with one recovery object
// have to set that flag back. The fake follows the real transition rules and uses the real probes;
// only the timeline is imitated.
class FakeCoordinator : public ScreenRecordingRecoveryHost {
public:
    ScreenRecordingState state;
    // The accepted transitions in order, without the starting state. Assigning state directly, as
    // one test does, leaves no trace here.
    std::vector<Kind> passedThrough;
    std::vector<std::string> notices;
    // True plays a coordinator whose own session still holds the manifest; recovery must then
    // leave the record alone for now.
    bool sessionManifest = false;
    // Stamped on each offer and handed back at landing, where the fake compares it with 7.
    std::int64_t generation = 7;
    // False makes the landing answer nothing, as a timeline that refuses the recording does.
    bool placesRecording = true;
    std::vector<ScreenRecordingResult> landed;

    const ScreenRecordingState& recorderState() const override { return state; }
    bool transitionRecorder(const ScreenRecordingState& to) override {
        if (!ScreenRecordingState::canTransition(state, to)) return false;
        state = to;
        passedThrough.push_back(to.kind());
        return true;
    }
    bool holdsSessionManifest() const override { return sessionManifest; }
    void showNotice(const std::string& text) override { notices.push_back(text); }
    std::int64_t primaryDocumentGeneration() const override { return generation; }
    std::optional<std::vector<platform::Uuid>> landRecoveredRecording(const ScreenRecordingResult& result,
                                                                     std::int64_t documentGeneration,
                                                                     const PendingRecovery&,
                                                                     const ScreenRecordingLanding& landing) override {
        EXPECT_EQ(documentGeneration, 7);
        if (!placesRecording) return std::nullopt;
        // The result is recorded inside the insertion, so landed stays empty if the landing given
        // by the test never runs it.
        landing.commit([&] { landed.push_back(result); });
        return std::vector<platform::Uuid>{platform::Uuid::random()};
    }
    std::optional<MediaInfo> probe(const std::string& path) override {
        return ScreenRecordingProbes::probe(path, mediatest::ffmpegPath());
    }
    std::optional<double> audioTrackDuration(const std::string& path) override {
        return ScreenRecordingProbes::audioTrackDuration(path);
    }
};

class Recovery : public ::testing::Test {
protected:
    ScratchFolder folder;
    // The record lives in its own folder, apart from the recordings, so checks on one do not
    // stumble over files of the other.
    ScratchFolder support;
    ScreenRecordingManifestStore store{support.path.string()};
    FakeCoordinator coordinator;
    // Built from the coordinator and the store, so it has to be declared after both.
    ScreenRecordingRecovery recovery{coordinator, store};

    // A run killed while recording: the manifest at `writing`, both files cut off.
    std::pair<ScreenRecordingRequest, ScreenRecordingManifest> killedWhileRecording(bool usableMovie = true,
                                                                                    bool usableMic = true) {
        // Both temporary files are written in every combination. A false flag makes a file
        // unreadable, not absent: 4096 bytes that are no movie, or a short text in place of sound.
        // The pair that comes back gives tests the temporary paths to look for afterwards.
        auto r = request(folder.at("Demo.mov"), true);
        const std::string movie = r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main);
        const std::string mic = r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone);
        if (usableMovie)
            plantCutOff(fragmentedMovie(), movie, 0.7);
        else
            writeFile(movie, std::string(4096, '\x17'));
        if (usableMic)
            plantCutOff(fragmentedMicrophone(), mic, 0.8);
        else
            writeFile(mic, "not sound");
        auto m = manifestFor(r);
        store.persist(m);
        return {r, m};
    }
};

TEST_F(Recovery, ACutOffRecordingIsOfferedWithItsProbedFrameRate) {
    auto [r, m] = killedWhileRecording();
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery().has_value()) << (coordinator.notices.empty() ? "" : coordinator.notices[0]);
    const PendingRecovery& pending = *recovery.pendingRecovery();
    EXPECT_EQ(pending.kind, PendingRecovery::Kind::recording);
    // The files still have their temporary names, so accepting the offer has to move them first.
    EXPECT_TRUE(pending.needsCommit);
    EXPECT_EQ(pending.documentGeneration, 7);
    EXPECT_TRUE(pending.result.isPartial);
    EXPECT_EQ(pending.result.partialReason, "Orvik quit while this recording was still being written.");
    EXPECT_EQ(pending.result.frameRate, ProjectFrameRate(ProjectFrameRate::fps30));
    // How much survives the cut depends on the last whole fragment, so the length is bounded and
    // not fixed.
    EXPECT_GT(pending.result.duration, 0);
    EXPECT_LT(pending.result.duration, 3.01);
    EXPECT_EQ(pending.result.pixelSize, (ScreenSize{320, 240}));
    // The check only looks: nothing is renamed before the user decides, so the offer still points
    // at the temporary file.
    EXPECT_EQ(pending.result.microphoneURL, m.micTemporaryPath);
    EXPECT_EQ(coordinator.state.kind(), Kind::partialRecovery);
    EXPECT_TRUE(coordinator.notices.empty());
}

// A narration cut off well before the picture still carries the one reason of a cut-off recording.
TEST_F(Recovery, AShortMicrophoneTrackKeepsTheCutOffReason) {
    auto r = request(folder.at("Demo.mov"), true);
    plantCutOff(fragmentedMovie(), r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main), 1.0);
    plantCutOff(fragmentedMicrophone(), r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone), 0.3);
    store.persist(manifestFor(r));
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery());
    const auto& result = recovery.pendingRecovery()->result;
    ASSERT_TRUE(result.microphoneURL);
    // Makes sure the set-up is what the test needs, sound at least half a second shorter than the
    // picture. An unreadable microphone file counts as 99 seconds and so fails here instead of
    // passing as short.
    ASSERT_LT(ScreenRecordingProbes::audioTrackDuration(*result.microphoneURL).value_or(99) + 0.5, result.duration);
    EXPECT_EQ(result.partialReason, "Orvik quit while this recording was still being written.");
}

TEST_F(Recovery, KeepingMovesToFreeNamesAndClearsTheRecord) {
    auto [r, m] = killedWhileRecording();
    writeFile(folder.at("Demo.mov"), "an older take");
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery());
    const auto kept = recovery.resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard());
    ASSERT_TRUE(kept);
    // Each file gets its own free name. Demo.mov is taken, so the movie becomes Demo 2.mov, while
    // Demo-Mic.m4a is free and is used as it is.
    EXPECT_EQ(kept->mainURL, folder.at("Demo 2.mov"));
    EXPECT_EQ(kept->microphoneURL, folder.at("Demo-Mic.m4a"));
    EXPECT_EQ(readFile(folder.at("Demo.mov")), "an older take");
    EXPECT_TRUE(ScreenRecordingProbes::probe(folder.at("Demo 2.mov"), mediatest::ffmpegPath()).has_value());
    EXPECT_FALSE(exists(m.mainTemporaryPath));
    EXPECT_FALSE(exists(*m.micTemporaryPath));
    EXPECT_FALSE(store.fileExists());
    // One notice for the pair, naming the movie alone.
    EXPECT_EQ(coordinator.notices, std::vector<std::string>{"The recovered recording was saved as Demo 2.mov."});
    EXPECT_EQ(coordinator.state.kind(), Kind::idle);
    EXPECT_FALSE(recovery.pendingRecovery());
    // A second decision finds nothing pending.
    EXPECT_FALSE(recovery.resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard()));
}

TEST_F(Recovery, AddingLandsThroughImportingAndFinished) {
    killedWhileRecording();
    recovery.checkForPendingRecovery();
    const auto added = recovery.resolvePendingRecovery(RecoveryDecision::addToTimeline, ScreenRecordingLanding::standard());
    ASSERT_TRUE(added);
    ASSERT_EQ(coordinator.landed.size(), 1u);
    EXPECT_EQ(coordinator.landed[0].mainURL, folder.at("Demo.mov"));
    // The check itself brings partialRecovery; the decision then goes through importing and
    // finished, and ends in idle so that a new recording can start.
    EXPECT_EQ(coordinator.passedThrough,
              (std::vector<Kind>{Kind::partialRecovery, Kind::importing, Kind::finished, Kind::idle}));
    EXPECT_FALSE(store.fileExists());
}

TEST_F(Recovery, ALandingThatPlacesNothingKeepsTheRecord) {
    killedWhileRecording();
    coordinator.placesRecording = false;
    recovery.checkForPendingRecovery();
    EXPECT_FALSE(recovery.resolvePendingRecovery(RecoveryDecision::addToTimeline, ScreenRecordingLanding::standard()));
    // The same path as a successful landing up to importing, then failed in place of finished. It
    // ends in idle too, so a refused landing does not block the recorder.
    EXPECT_EQ(coordinator.passedThrough,
              (std::vector<Kind>{Kind::partialRecovery, Kind::importing, Kind::failed, Kind::idle}));
    // The movie already has its final name, but it is on no timeline. Keeping the record lets a
    // later run offer it again.
    EXPECT_TRUE(store.fileExists());
    EXPECT_TRUE(exists(folder.at("Demo.mov")));
}

TEST_F(Recovery, DiscardDeletesOnlyTheTemporaryFiles) {
    auto [r, m] = killedWhileRecording();
    // Until the commit the recorder has written only to temporary names, so whatever sits under
    // the final names belongs to the user. Discarding has to go by the temporary paths.
    writeFile(folder.at("Demo.mov"), "the user's own file");
    writeFile(folder.at("Demo-Mic.m4a"), "the user's own narration");
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery());
    // The empty answer is the normal one here: after a discard there is no result to hand back.
    EXPECT_FALSE(recovery.resolvePendingRecovery(RecoveryDecision::discard, ScreenRecordingLanding::standard()));
    EXPECT_FALSE(exists(m.mainTemporaryPath));
    EXPECT_FALSE(exists(*m.micTemporaryPath));
    EXPECT_EQ(readFile(folder.at("Demo.mov")), "the user's own file");
    EXPECT_EQ(readFile(folder.at("Demo-Mic.m4a")), "the user's own narration");
    EXPECT_FALSE(store.fileExists());
    EXPECT_EQ(coordinator.state.kind(), Kind::idle);
}

TEST_F(Recovery, OnlyTheMicrophoneSurvives) {
    auto [r, m] = killedWhileRecording(false, true);
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery());
    EXPECT_EQ(recovery.pendingRecovery()->kind, PendingRecovery::Kind::microphoneOnly);
    // The length is the movie's, and there is no readable movie.
    EXPECT_EQ(recovery.pendingRecovery()->result.duration, 0);
    // Adding a lone microphone file is keeping it.
    const auto kept = recovery.resolvePendingRecovery(RecoveryDecision::addToTimeline, ScreenRecordingLanding::standard());
    ASSERT_TRUE(kept);
    // With no movie to name, the microphone file stands in both places of the result.
    EXPECT_EQ(kept->mainURL, folder.at("Demo-Mic.m4a"));
    EXPECT_EQ(kept->microphoneURL, folder.at("Demo-Mic.m4a"));
    // The unreadable movie leftover goes as well, and no final name is made for it.
    EXPECT_FALSE(exists(m.mainTemporaryPath));
    EXPECT_FALSE(exists(folder.at("Demo.mov")));
    EXPECT_TRUE(coordinator.landed.empty());
    EXPECT_FALSE(store.fileExists());
}

TEST_F(Recovery, NothingSaveableIsCleanedUpSilently) {
    auto [r, m] = killedWhileRecording(false, false);
    recovery.checkForPendingRecovery();
    // Neither file can be read, so there is nothing to decide: both are deleted together with the
    // record, and the user is not told.
    EXPECT_FALSE(recovery.pendingRecovery());
    EXPECT_FALSE(exists(m.mainTemporaryPath));
    EXPECT_FALSE(exists(*m.micTemporaryPath));
    EXPECT_FALSE(store.fileExists());
    EXPECT_TRUE(coordinator.notices.empty());
}

// A record that points at files the recorder never writes was damaged or planted.
TEST_F(Recovery, APlantedRecordLeavesEveryFileUntouched) {
    // Has the shape of a temporary name but another session's id, so a check on the shape alone
    // would wrongly accept it.
    const std::string otherSession = "." + std::string("Planted.") + platform::Uuid::random().toString() + ".partial.mov";
    struct Row {
        const char* name;
        std::string victim;  // file name in the scratch folder
        bool asMicrophone;
    };
    const std::vector<Row> rows{
        {"another file as the movie's temporary", "precious.txt", false},
        {"another file as the microphone's temporary", "precious.m4a", true},
        {"the temporary name of another session", otherSession, false},
        {"a file outside the final folder", "../outside-precious.mov", false},
    };
    // Each row gets its own store, host and recovery, because a recovery object makes its check
    // only once and the fixture's would skip every row after the first.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder rowSupport;
        ScreenRecordingManifestStore rowStore{rowSupport.path.string()};
        FakeCoordinator host;
        ScreenRecordingRecovery rowRecovery{host, rowStore};
        auto r = request(folder.at("Planted.mov"), true);
        auto m = manifestFor(r);
        // Folds the ".." of the last row, so the record names a plain absolute path beside the
        // scratch folder and the refusal cannot rest on finding dots in it.
        const std::string victim = (folder.path / row.victim).lexically_normal().string();
        // The victim holds real movie data, whatever its extension. It would pass a probe, so the
        // refusal has to come from the path in the record.
        plantCutOff(fragmentedMovie(), victim, 0.7);
        const std::string before = readFile(victim);
        (row.asMicrophone ? *m.micTemporaryPath : m.mainTemporaryPath) = victim;
        rowStore.persist(m);
        // Read after persist, so the comparison below shows that the check did not rewrite the
        // record either.
        const std::string saved = readFile(rowStore.fileURL());

        rowRecovery.checkForPendingRecovery();
        EXPECT_EQ(readFile(victim), before);
        EXPECT_EQ(host.notices,
                  std::vector<std::string>{
                      "Orvik found a damaged screen-recording record from the last session and left it untouched."});
        EXPECT_EQ(readFile(rowStore.fileURL()), saved);
        EXPECT_FALSE(rowRecovery.pendingRecovery());
        // The last victim lies outside the scratch folder, so it is removed by hand.
        fs::remove(victim);
    }
}

TEST_F(Recovery, ADamagedRecordIsReportedOnceAndLeftAsItIs) {
    writeFile(store.fileURL(), "{\"sessionID\": ");
    recovery.checkForPendingRecovery();
    // The first check already counts as the attempt for this run, so the second one returns
    // without a second notice.
    recovery.checkForPendingRecovery();
    EXPECT_EQ(coordinator.notices.size(), 1u);
    EXPECT_EQ(readFile(store.fileURL()), "{\"sessionID\": ");
    EXPECT_TRUE(recovery.hasAttemptedRecovery());
}

TEST_F(Recovery, ACheckWhileTheRecorderIsBusyWaitsForALaterOne) {
    killedWhileRecording();
    coordinator.state = ScreenRecordingState::configuring();
    recovery.checkForPendingRecovery();
    // A check that cannot run does not use up the one attempt, otherwise the recording would not
    // be offered again in this run. The same holds below for an idle recorder whose session still
    // holds the manifest.
    EXPECT_FALSE(recovery.hasAttemptedRecovery());
    coordinator.state = ScreenRecordingState::idle();
    coordinator.sessionManifest = true;
    recovery.checkForPendingRecovery();
    EXPECT_FALSE(recovery.hasAttemptedRecovery());
    coordinator.sessionManifest = false;
    recovery.checkForPendingRecovery();
    EXPECT_TRUE(recovery.pendingRecovery());
}

TEST_F(Recovery, NoRecordMeansNoCheckUntilSetBack) {
    recovery.checkForPendingRecovery();
    // Finding no record does count as the attempt. The leftovers planted next are therefore
    // ignored until the flag is set back.
    EXPECT_TRUE(recovery.hasAttemptedRecovery());
    killedWhileRecording();
    recovery.checkForPendingRecovery();
    EXPECT_FALSE(recovery.pendingRecovery());
    recovery.setHasAttemptedRecovery(false);
    recovery.checkForPendingRecovery();
    EXPECT_TRUE(recovery.pendingRecovery());
}

TEST_F(Recovery, AnUnmountedDestinationWaitsForALaterRun) {
    // The random id makes sure that no such folder exists. A missing folder may be a disk that is
    // not plugged in, so the recording is neither reported lost nor forgotten.
    auto r = request("/media/orvik-not-mounted-" + platform::Uuid::random().toString() + "/Demo.mov", false);
    store.persist(manifestFor(r));
    recovery.checkForPendingRecovery();
    EXPECT_TRUE(coordinator.notices.empty());
    EXPECT_TRUE(store.fileExists());
    EXPECT_FALSE(recovery.pendingRecovery());
}

TEST_F(Recovery, ASavedButUnlandedRecordingIsOfferedWithoutAMove) {
    auto r = request(folder.at("Talk.mov"), false);
    auto m = manifestFor(r);
    // At this stage the record says that the files have their final names, so the movie is put
    // there and no temporary file is made.
    m.stage = ScreenRecordingManifest::CommitStage::allCommitted;
    fs::copy_file(fragmentedMovie(), folder.at("Talk.mov"));
    store.persist(m);
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery());
    EXPECT_FALSE(recovery.pendingRecovery()->needsCommit);
    // The recording is complete, yet partialReason is filled: the field also carries why a whole
    // recording is being offered.
    EXPECT_FALSE(recovery.pendingRecovery()->result.isPartial);
    EXPECT_EQ(recovery.pendingRecovery()->result.partialReason,
              "This recording was saved but never added to the timeline.");
    // There is nothing to move, so keeping only clears the record and tells the user the name the
    // file already has.
    const auto kept = recovery.resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mainURL, folder.at("Talk.mov"));
    EXPECT_EQ(coordinator.notices, std::vector<std::string>{"The recovered recording was saved as Talk.mov."});
    EXPECT_FALSE(store.fileExists());
}

TEST_F(Recovery, MissingFilesAreReportedByName) {
    auto r = request(folder.at("Gone.mov"), true);
    auto m = manifestFor(r);
    m.stage = ScreenRecordingManifest::CommitStage::allCommitted;
    // Unlike the unmounted case, the destination folder exists here, so the files are really gone.
    // Both names are reported, and the record goes because there is nothing left to offer.
    store.persist(m);
    recovery.checkForPendingRecovery();
    EXPECT_EQ(coordinator.notices,
              std::vector<std::string>{
                  "A recording from the last session is no longer where it was saved: Gone.mov, Gone-Mic.m4a"});
    EXPECT_FALSE(store.fileExists());
}

// The real commit onto a taken name, the process killed before the recording was handed on,
// and the next launch's real recovery: the record the commit left is the recorder's own.
class RecoveryAfterRenamedCommit : public Recovery {
protected:
    // Fails the move of the file with the given extension, as an unplugged disk would.
    struct FailingMoves : ScreenRecordingFileManager {
        // The ending of the target path whose move should fail; empty lets every move through.
        // ".mov" stops the movie and ".m4a" the microphone file.
        std::string failing;
        void moveItem(const std::string& from, const std::string& to) override {
            // Thrown before the real move, so the file stays whole under its temporary name.
            if (!failing.empty() && to.ends_with(failing)) throw platform::FileError("disk unplugged");
            ScreenRecordingFileManager::moveItem(from, to);
        }
    } files;

    // A recording finished with Demo.mov and Demo-Mic.m4a taken by older takes, committed
    // (or failing to) by the real commit; the manifest file is what the kill leaves.
    ScreenRecordingRequest committedOntoTakenNames(const std::string& failing = {}) {
        auto r = request(folder.at("Demo.mov"), true);
        plantCutOff(fragmentedMovie(), r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main), 1.0);
        plantCutOff(fragmentedMicrophone(), r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone), 1.0);
        writeFile(folder.at("Demo.mov"), "an older take");
        writeFile(folder.at("Demo-Mic.m4a"), "an older narration");
        store.persist(manifestFor(r));
        files.failing = failing;
        // Only this commit gets the failing file manager. The fixture's recovery was built without
        // it, so its own moves work, as after a restart with the disk back.
        ScreenRecordingFileCommit commit{store, &files};
        if (!failing.empty())
            EXPECT_THROW(commit.commit(r, manifestFor(r), true, {}), platform::FileError);
        else
            EXPECT_EQ(commit.commit(r, manifestFor(r), true, {}).mainURL, folder.at("Demo 2.mov"));
        // The request gives tests the temporary paths, which are made from its session id.
        return r;
    }
};

TEST_F(RecoveryAfterRenamedCommit, ASavedRecordingUnderAFreeNameIsOfferedAndKept) {
    committedOntoTakenNames();
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery()) << (coordinator.notices.empty() ? "" : coordinator.notices[0]);
    // The commit had finished, so both files already have their final names and the offer needs no
    // move.
    EXPECT_FALSE(recovery.pendingRecovery()->needsCommit);
    // The requested name was Demo.mov. The new one can only come from the record, which the commit
    // has to bring up to date when it picks a free name.
    EXPECT_EQ(recovery.pendingRecovery()->result.mainURL, folder.at("Demo 2.mov"));
    const auto kept = recovery.resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mainURL, folder.at("Demo 2.mov"));
    EXPECT_EQ(kept->microphoneURL, folder.at("Demo-Mic 2.m4a"));
    EXPECT_EQ(readFile(folder.at("Demo.mov")), "an older take");
    EXPECT_EQ(readFile(folder.at("Demo-Mic.m4a")), "an older narration");
    EXPECT_TRUE(ScreenRecordingProbes::probe(folder.at("Demo 2.mov"), mediatest::ffmpegPath()).has_value());
    EXPECT_FALSE(store.fileExists());
    EXPECT_EQ(coordinator.notices, std::vector<std::string>{"The recovered recording was saved as Demo 2.mov."});
}

TEST_F(RecoveryAfterRenamedCommit, AFailedMoveIsOfferedBackAndKeptUnderAFreeName) {
    const auto r = committedOntoTakenNames(".mov");
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery()) << (coordinator.notices.empty() ? "" : coordinator.notices[0]);
    // The movie's move failed, so it still has its temporary name and accepting the offer has to
    // do the commit again.
    EXPECT_TRUE(recovery.pendingRecovery()->needsCommit);
    const auto kept = recovery.resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mainURL, folder.at("Demo 2.mov"));
    EXPECT_EQ(kept->microphoneURL, folder.at("Demo-Mic 2.m4a")) << "the free name of the requested one";
    EXPECT_EQ(readFile(folder.at("Demo.mov")), "an older take");
    EXPECT_EQ(readFile(folder.at("Demo-Mic.m4a")), "an older narration");
    EXPECT_TRUE(ScreenRecordingProbes::probe(folder.at("Demo 2.mov"), mediatest::ffmpegPath()).has_value());
    // Recovery moves the files and does not copy them, so no temporary file may be left behind.
    EXPECT_FALSE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::main)));
    EXPECT_FALSE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone)));
    EXPECT_FALSE(store.fileExists());
}

// The movie landed as Demo 2.mov and the record names the microphone's target Demo-Mic 2.m4a
// when the microphone's move failed: the next launch still knows the microphone's temporary
// file as the recorder's own, and keeps the pair.
TEST_F(RecoveryAfterRenamedCommit, AFailedMicrophoneMoveAfterARenamedMovieKeepsThePair) {
    const auto r = committedOntoTakenNames(".m4a");
    // Shows that the failure hit in the middle of the commit, with the movie already moved and the
    // microphone file not.
    ASSERT_TRUE(exists(folder.at("Demo 2.mov")));
    recovery.checkForPendingRecovery();
    ASSERT_TRUE(recovery.pendingRecovery()) << (coordinator.notices.empty() ? "" : coordinator.notices[0]);
    const auto kept = recovery.resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard());
    ASSERT_TRUE(kept) << (coordinator.notices.empty() ? "" : coordinator.notices[0]);
    EXPECT_EQ(kept->mainURL, folder.at("Demo 2.mov"));
    EXPECT_EQ(kept->microphoneURL, folder.at("Demo-Mic 2.m4a"));
    // The file must have real sound in it; an unreadable one counts as 0 and fails.
    EXPECT_GT(ScreenRecordingProbes::audioTrackDuration(folder.at("Demo-Mic 2.m4a")).value_or(0), 0);
    EXPECT_EQ(readFile(folder.at("Demo-Mic.m4a")), "an older narration");
    EXPECT_FALSE(exists(r.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone)));
    EXPECT_FALSE(store.fileExists());
}

// Wherever a kill leaves a recording made beside older takes, keeping it names the microphone
// file after the requested movie (the next free name when taken), and pairs the movie with its
// own session's microphone file, not with another session's leftovers under the same names.
TEST_F(RecoveryAfterRenamedCommit, TheMicrophoneKeepsTheRequestedNameAndItsOwnSession) {
    // The points at which the run ends: before any commit, at the first move, at the second one,
    // or after both.
    enum class Killed { whileRecording, movingTheMovie, movingTheMicrophone, afterTheCommit };
    struct Row {
        const char* name;
        std::vector<std::string> present;  // older takes in the folder
        Killed killed;
        std::string movie;
        std::string microphone;
    };
    const std::vector<std::string> movieTaken{"Demo.mov"};
    const std::vector<std::string> bothTaken{"Demo.mov", "Demo-Mic.m4a"};
    // The movie ends as Demo 2.mov in all eight rows, since Demo.mov is always taken. The
    // microphone name depends only on whether Demo-Mic.m4a is taken, not on where the run was
    // killed: Demo-Mic.m4a or Demo-Mic 2.m4a, and never a name made from Demo 2.
    const std::vector<Row> rows{
        {"Demo.mov taken, killed while recording", movieTaken, Killed::whileRecording, "Demo 2.mov", "Demo-Mic.m4a"},
        {"Demo.mov taken, the movie's move failed", movieTaken, Killed::movingTheMovie, "Demo 2.mov", "Demo-Mic.m4a"},
        {"Demo.mov taken, the microphone's move failed", movieTaken, Killed::movingTheMicrophone, "Demo 2.mov",
         "Demo-Mic.m4a"},
        {"Demo.mov taken, committed", movieTaken, Killed::afterTheCommit, "Demo 2.mov", "Demo-Mic.m4a"},
        {"both taken, killed while recording", bothTaken, Killed::whileRecording, "Demo 2.mov", "Demo-Mic 2.m4a"},
        {"both taken, the movie's move failed", bothTaken, Killed::movingTheMovie, "Demo 2.mov", "Demo-Mic 2.m4a"},
        {"both taken, the microphone's move failed", bothTaken, Killed::movingTheMicrophone, "Demo 2.mov",
         "Demo-Mic 2.m4a"},
        {"both taken, committed", bothTaken, Killed::afterTheCommit, "Demo 2.mov", "Demo-Mic 2.m4a"},
    };
    using TemporaryKind = ScreenRecordingRequest::TemporaryKind;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder rowFolder;
        // Gives the fixture's folder a fresh path for this row, so older takes and leftovers of
        // one row cannot take names in the next. The swap at the end of the loop hands each object
        // its own path back.
        folder.path.swap(rowFolder.path);
        coordinator.notices.clear();
        // The recovery object is shared by the rows; without this only the first row would be
        // checked.
        recovery.setHasAttemptedRecovery(false);
        for (const auto& name : row.present) writeFile(folder.at(name), "the user's " + name);
        // The microphone file named at start as the coordinator names it.
        auto r = request(folder.at("Demo.mov"), true);
        // The lookup is given exists(), so it can pass over names already in use. It has to run
        // after the older takes are written, or they would not be seen.
        r.microphoneOutputOverride =
            ScreenRecordingRequest::availableMicrophoneURL(r.outputURL, [](const std::string& p) { return exists(p); });
        plantCutOff(fragmentedMovie(), r.temporaryURL(TemporaryKind::main), 1.0);
        plantCutOff(fragmentedMicrophone(), r.temporaryURL(TemporaryKind::microphone), 1.0);
        // Read before anything moves. Two sessions' files have the same kind of name, so only the
        // bytes can show which one ended up as the kept file.
        const std::string ownMicrophone = readFile(r.temporaryURL(TemporaryKind::microphone));
        // Another session's leftovers under the same names.
        auto other = r;
        // Everything else in the copy stays the same, so the two sessions' temporary files lie
        // side by side and differ in name only by this id.
        other.sessionID = platform::Uuid::random();
        plantCutOff(fragmentedMovie(), other.temporaryURL(TemporaryKind::main), 0.5);
        plantCutOff(fragmentedMicrophone(), other.temporaryURL(TemporaryKind::microphone), 0.5);
        const std::string otherMicrophone = readFile(other.temporaryURL(TemporaryKind::microphone));
        // The two are cut at different points so that their bytes differ. If they were equal, the
        // comparison after the recovery could not tell them apart.
        ASSERT_NE(ownMicrophone, otherMicrophone);
        store.persist(manifestFor(r));
        if (row.killed != Killed::whileRecording) {
            // Picks the move that fails by its target's ending; a finished commit gets an empty
            // text, which stops none.
            files.failing = row.killed == Killed::movingTheMovie        ? ".mov"
                            : row.killed == Killed::movingTheMicrophone ? ".m4a"
                                                                         : "";
            ScreenRecordingFileCommit commit{store, &files};
            if (files.failing.empty())
                commit.commit(r, manifestFor(r), true, {});
            else
                EXPECT_THROW(commit.commit(r, manifestFor(r), true, {}), platform::FileError);
            files.failing.clear();
        }

        recovery.checkForPendingRecovery();
        ASSERT_TRUE(recovery.pendingRecovery()) << (coordinator.notices.empty() ? "" : coordinator.notices[0]);
        const auto kept = recovery.resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard());
        ASSERT_TRUE(kept) << (coordinator.notices.empty() ? "" : coordinator.notices[0]);
        EXPECT_EQ(kept->mainURL, folder.at(row.movie));
        EXPECT_EQ(kept->microphoneURL, folder.at(row.microphone));
        EXPECT_EQ(readFile(folder.at(row.microphone)), ownMicrophone) << "another session's microphone file";
        EXPECT_GT(ScreenRecordingProbes::audioTrackDuration(folder.at(row.microphone)).value_or(0), 0);
        EXPECT_TRUE(ScreenRecordingProbes::probe(folder.at(row.movie), mediatest::ffmpegPath()).has_value());
        for (const auto& name : row.present) EXPECT_EQ(readFile(folder.at(name)), "the user's " + name);
        // The other session's files are not named in this record, so they have to stay, byte for
        // byte.
        EXPECT_EQ(readFile(other.temporaryURL(TemporaryKind::microphone)), otherMicrophone);
        EXPECT_TRUE(exists(other.temporaryURL(TemporaryKind::main)));
        EXPECT_FALSE(exists(r.temporaryURL(TemporaryKind::main)));
        EXPECT_FALSE(exists(r.temporaryURL(TemporaryKind::microphone)));
        EXPECT_FALSE(store.fileExists());
        // The next row depends on this as well, because a check while the recorder is busy does
        // nothing.
        EXPECT_EQ(coordinator.state.kind(), Kind::idle);
        // Swapped back before rowFolder goes out of scope, so each object ends with the path it
        // was created with.
        folder.path.swap(rowFolder.path);
    }
}

TEST(RecoveryHelpers, NearestFrameRate) {
    // The nearest of 24, 30 and 60 wins: 25 is 1 from 24 and 5 from 30, 44 is 14 from 30 and 16
    // from 60, 46 the other way round. Anything above 60 stays at 60. Zero, negative, NaN and
    // infinite rates, which a damaged file may report, give 24.
    const std::vector<std::pair<double, int>> rows{{23.976, 24}, {25, 24}, {29.97, 30}, {30, 30}, {44, 30},
                                                   {46, 60},     {59.94, 60}, {120, 60}, {0, 24},  {-3, 24},
                                                   {NAN, 24},    {INFINITY, 24}};
    for (auto [fps, expected] : rows)
        EXPECT_EQ(ScreenRecordingRecovery::nearestFrameRate(fps).rawValue(), expected) << fps;
}

TEST(RecoveryHelpers, DefaultFileNameCarriesTheTime) {
    const std::string name = ScreenRecordingRecovery::defaultRecordingFileName();
    // regex_match has to fit the whole name, so nothing may stand before or after the pattern. The
    // time is written with dots, not colons.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Screen Recording \d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}\.mov)")))
        << name;
}

TEST(RecoveryHelpers, RemovalAnswersWhatStays) {
    ScratchFolder folder;
    writeFile(folder.at("a"), "a");
    fs::create_directories(folder.at("locked"));
    writeFile(folder.at("locked/b"), "b");
    // On Linux, deleting a file needs write permission on its folder, not on the file. Read and
    // execute alone leave the file visible but not removable.
    fs::permissions(folder.at("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // One file that can go, one that is not there, and one that cannot go. Only the last is
    // expected in the answer: a missing file does not count as staying.
    const auto stays = ScreenRecordingRecovery::removeFiles({folder.at("a"), folder.at("none"), folder.at("locked/b")},
                                                            ScreenRecordingFileManager::standard());
    // Given back before the checks, so the scratch folder can be cleared afterwards even if one of
    // them fails.
    fs::permissions(folder.at("locked"), fs::perms::owner_all);
    EXPECT_FALSE(exists(folder.at("a")));
    // Root may delete anything; everyone else keeps the file in a read-only folder.
    if (::geteuid() != 0) {
        EXPECT_EQ(stays, std::vector<std::string>{folder.at("locked/b")});
    }
}

}  // namespace
}  // namespace tavlen
