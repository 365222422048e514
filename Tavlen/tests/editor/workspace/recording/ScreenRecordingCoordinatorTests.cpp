// The recorder's roads, driven through an in-memory machine: a recording that lands on the
// timeline as one undo step, each way the start fails, cancellations, a stream that stops by
// itself, a failing writer, a partial result waiting for the user, the quit, the low-disk tick,
// and a cancelled start whose late answer is dropped.
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingCoordinatorFakes.h"
#include "core/media/FileURL.h"
#include "core/recording/ScreenRecordingDiskBudget.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tavlen {
namespace {

using namespace tavlen::testing;
using Kind = ScreenRecordingState::Kind;

// Keeps what the recorder reports to its session. The fixture hands the same watcher to the
// sessions of a test, so outcomes pile up across the cases of a loop. A case that could pass on an
// older outcome clears the list first.
struct Watcher final : ScreenRecordingObserver {
    int starts = 0;
    std::vector<ScreenRecordingOutcome> outcomes;
    void recorderDidStart(const platform::Uuid&, double written) override {
        ++starts;
        EXPECT_GE(written, 0);
    }
    void recorderDidChange(const ScreenRecordingOutcome& outcome) override { outcomes.push_back(outcome); }
};

// One recorder over a fake machine, fake windows and a fake project list, with the manifest store
// on a real scratch folder. Tests set the fakes up, drive the recorder, then read its state, the
// fakes' counters and the watcher's outcomes.
class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
        // Moves user-scope INI settings into the scratch folder. It has to come before the
        // recorder is made, because QSettings objects that already exist are not affected by a
        // changed path.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        // The folder is real although the machine keeps its own list of files in m.files: some
        // tests put real files here and check them with std::filesystem.
        std::filesystem::create_directories(outFolder());
        project = quietProject();
        projects = std::make_shared<FakeProjects>();
        projects->projects = {project.get()};
        windows = std::make_shared<FakeWindows>();
        makeRecorder(ScreenRecordingManifestStore(dir.filePath("data").toStdString()));
    }
    // Apart from SetUp so that a test can swap in another store. The backend and the recorder must
    // get the same one. The machine is shared, not copied, so a test can still change m after this
    // call and the recorder sees it.
    void makeRecorder(ScreenRecordingManifestStore store) {
        recorder = std::make_unique<ScreenRecordingCoordinator>(std::make_shared<FakeBackend>(m, store), windows,
                                                                projects, store);
        // Collects the answers given later to a quit that had to wait: true lets it go on, false
        // calls it off. A quit that may go on at once is answered by requestTermination() itself
        // and adds nothing here.
        recorder->setTerminationAnswer([this](bool quit) { answers.push_back(quit); });
    }
    std::string outFolder() const { return dir.filePath("out").toStdString(); }
    std::string output() const { return outFolder() + "/Talk.mov"; }

    // The defaults record display 1 to Talk.mov with a microphone. As the source is preset, no
    // picker opens; a test that wants the picker, or the region road, resets the preset first.
    ScreenRecordingOptions options(bool microphone = true) const {
        ScreenRecordingOptions o;
        o.preset = ScreenRecordingPresetSource{ScreenRecordingSource::display(1), std::nullopt};
        o.outputURL = output();
        if (microphone) o.microphone = MicrophoneConfiguration::device("mic-1");
        return o;
    }
    // With the default countdown of 0 a start goes straight through to recording. With 3 it stays
    // in the countdown, after the writer is made and before the capture engine starts.
    ScreenRecordingSession session(ScreenRecordingSession::Driver driver = ScreenRecordingSession::Driver::user,
                                   int countdown = 0) {
        ScreenRecordingSession s;
        s.driver = driver;
        s.countdownSeconds = countdown;
        s.observer = watcher;
        return s;
    }
    // Opens a session and starts it; the fake engine answers at once, so it records.
    void record(ScreenRecordingSession s, ScreenRecordingOptions o) {
        // A failed ASSERT leaves this helper and not the test that called it, which is why callers
        // check the recorder's state right after.
        ASSERT_TRUE(recorder->begin(std::move(s)));
        recorder->start(o, *project);
    }
    void recordAsUser(ScreenRecordingOptions o) { record(session(), std::move(o)); }
    // Runs what is queued on the main thread without waiting for anything to arrive. Several
    // passes let work queued by one handler run as well. Work on another thread needs pumpUntil
    // instead.
    static void drain() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Looks at the real file in the scratch folder, not at the machine's list of files.
    bool manifestOnDisk() const { return recorder->store().fileExists(); }
    template <class T>
    const T* last() const {
        // Null when nothing was reported and also when the newest outcome is of another kind, so a
        // non-null result proves that the session ended on a T. The pointer goes into the vector:
        // it is stale once another outcome is added or the list is cleared.
        return watcher->outcomes.empty() ? nullptr : std::get_if<T>(&watcher->outcomes.back().value);
    }

    // Members are destroyed in reverse order, so the folder, declared first, goes last, and the
    // recorder goes before the project, the windows and the machine it works with.
    QTemporaryDir dir;
    FakeMachine m;
    std::unique_ptr<VideoEditProject> project;
    std::shared_ptr<FakeProjects> projects;
    std::shared_ptr<FakeWindows> windows;
    std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();
    std::unique_ptr<ScreenRecordingCoordinator> recorder;
    std::vector<bool> answers;
};

// A display filter that came ready-made with the source (the AI's) was made before the control
// panel existed: the panel (window 77 here) is still left out, as for the user's own recordings.
// A window's filter is used as it came.
TEST_F(Recorder, AReadyMadeDisplayFilterStillLeavesThePanelOut) {
    using Filter = platform::capture::CaptureContentFilter;
    struct Case {
        const char* what;
        ScreenRecordingSource source;
        Filter filter;
        // The exact list expected, order included: the ids that came with the filter, then the
        // panel's. {5} becomes {5, 77}, and a window's empty list stays empty.
        std::vector<std::uint32_t> excluded;
    };
    Filter display;
    display.kind = Filter::Kind::display;
    display.displayID = 1;
    Filter displayWithOthers = display;
    displayWithOthers.excludedWindowIDs = {5};
    Filter window;
    window.kind = Filter::Kind::window;
    window.windowID = 9;
    const Case cases[] = {
        {"a display", ScreenRecordingSource::display(1), display, {77}},
        {"a display leaving out another window", ScreenRecordingSource::display(1), displayWithOthers, {5, 77}},
        {"a window", ScreenRecordingSource::window(9), window, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRecordingOptions o = options(false);
        o.preset = ScreenRecordingPresetSource{c.source, c.filter};
        // An AI session has its source ready and is not asked to choose.
        record(session(ScreenRecordingSession::Driver::ai), o);
        ASSERT_EQ(recorder->state().kind(), Kind::recording) << recorder->errorMessage().value_or("");
        ASSERT_TRUE(m.startedFilter);
        EXPECT_EQ(m.startedFilter->excludedWindowIDs, c.excluded);
        // The stop has to be carried through to idle before the next round, since begin() refuses
        // a new session while the recorder is busy.
        recorder->stopOrCancel();
        drain();
        ASSERT_EQ(recorder->state().kind(), Kind::idle);
    }
}

TEST_F(Recorder, ARecordingLandsOnTheTimelineAsOneUndoStep) {
    // A copy taken before the recording, to compare the timeline with after the undo.
    const TimelineState before = project->state();
    recordAsUser(options());
    ASSERT_EQ(recorder->state().kind(), Kind::recording);
    EXPECT_TRUE(recorder->isBusy());
    EXPECT_TRUE(manifestOnDisk());  // written before the writer existed
    // The hold that keeps the machine awake is taken once here and must be back at 0 after the
    // stop; a hold left over would show as 1 below.
    EXPECT_EQ(m.sleepHeld, 1);
    EXPECT_EQ(watcher->starts, 1);
    // The microphone is written under a temporary name. The final name, Talk-Mic.m4a, is there
    // only after the stop has committed the files.
    EXPECT_EQ(m.lastMicURL, recorder->request()->temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone));
    EXPECT_EQ(recorder->request()->capturePixelSize, (ScreenSize{1920, 1080}));
    // A user's session remembers the folder it recorded to. An AI session does not, which the
    // failing writer test checks.
    EXPECT_EQ(ScreenRecordingOptions::lastDirectory(), outFolder());

    windows->onStop();  // the panel's stop button goes through the event loop
    drain();

    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_FALSE(recorder->isBusy());
    EXPECT_FALSE(manifestOnDisk());
    EXPECT_EQ(m.sleepHeld, 0);
    EXPECT_EQ(m.engineStops, 1);
    EXPECT_TRUE(m.files.count(output()));
    EXPECT_TRUE(m.files.count(outFolder() + "/Talk-Mic.m4a"));
    const auto* added = last<ScreenRecordingOutcome::Added>();
    ASSERT_NE(added, nullptr);
    // Two ids for one recording: the movie on the main track and the microphone on an audio track,
    // as the two counts below confirm.
    EXPECT_EQ(added->clipIDs.size(), 2u);  // the movie, then the microphone on its own lane
    EXPECT_FALSE(added->result.isPartial);
    ASSERT_EQ(project->state().mainClips.size(), 1u);
    EXPECT_EQ(project->state().audioTracks.size(), 1u);
    // The clips name their files as every clip does, by file URL: a bare path reads as missing.
    EXPECT_EQ(FileURL::toPath(project->state().mainClips.front().sourceURL), std::filesystem::path(output()));
    // Goes through all clips so that the microphone's is covered too, not just the movie's.
    for (const EditClip& clip : project->state().allClips())
        EXPECT_TRUE(FileURL::toPath(clip.sourceURL).has_value()) << clip.sourceURL;

    // One undo must take both clips away and leave nothing more to undo. Had the movie and the
    // microphone gone in separately, canUndo() would still be true after it.
    ASSERT_TRUE(project->canUndo());
    project->undo();
    EXPECT_EQ(project->state().mainClips.size(), before.mainClips.size());
    EXPECT_EQ(project->state().audioTracks.size(), before.audioTracks.size());
    EXPECT_FALSE(project->canUndo());
}

// Every numbered microphone name taken: the start goes on with the default name, which the
// commit then refuses to move onto, so the files there stay as they were.
TEST_F(Recorder, EveryMicrophoneNameTakenStillStartsWithTheDefaultName) {
    const std::string taken = outFolder() + "/Talk-Mic.m4a";
    m.files.insert(taken);
    // With the plain name above, this takes 999 names: Talk-Mic.m4a, then Talk-Mic 2.m4a up to
    // Talk-Mic 999.m4a.
    for (int n = 2; n <= 999; ++n) m.files.insert(outFolder() + "/Talk-Mic " + std::to_string(n) + ".m4a");
    recordAsUser(options());
    ASSERT_EQ(recorder->state().kind(), Kind::recording) << recorder->errorMessage().value_or("");
    ASSERT_TRUE(recorder->request().has_value());
    // The start must not fail or invent a further name: the request carries the taken name itself,
    // both as the override and as the address the microphone resolves to.
    EXPECT_EQ(recorder->request()->microphoneOutputOverride, taken);
    EXPECT_EQ(recorder->request()->microphoneURL(), taken);
}

TEST_F(Recorder, EachFailedStartShowsItsMessageAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        // Spoils one thing just before the start. It is handed the machine, the windows, the
        // options and the session, and everything it leaves alone would lead to a good recording.
        std::function<void(FakeMachine&, FakeWindows&, ScreenRecordingOptions&, ScreenRecordingSession&)> arrange;
        ScreenRecordingError expected;
        // Whether the start gets as far as making a writer. Where it does, that writer must also
        // be cancelled.
        bool writerMade;
    };
    // The space needed for 120 seconds at the fake display's size and 24 frames a second. The disk
    // case offers one byte less, and the message must name both figures: required and required -
    // 1.
    const std::int64_t required =
        ScreenRecordingDiskBudget::minimumRequiredBytes({1920, 1080}, ProjectFrameRate::fps24, 120);
    const Case cases[] = {
        {"display without a mode", [](auto& mm, auto&, auto&, auto&) { mm.display.reset(); },
         ScreenRecordingError::sourceUnavailable(), false},
        {"no output", [](auto&, auto&, auto& o, auto&) { o.outputURL.reset(); },
         ScreenRecordingError::outputNotWritable(), false},
        {"folder not writable", [](auto& mm, auto&, auto&, auto&) { mm.writable = false; },
         ScreenRecordingError::outputNotWritable(), false},
        {"a byte short of two minutes", [required](auto& mm, auto&, auto&, auto&) { mm.capacity = required - 1; },
         ScreenRecordingError::insufficientDiskSpace(required, required - 1), false},
        {"the AI asks for a display without a preset",
         [](auto&, auto&, auto& o, auto& s) {
             // Without a preset a user would get the picker. An AI session has nobody to ask, so
             // it fails with the source unavailable.
             o.preset.reset();
             s.driver = ScreenRecordingSession::Driver::ai;
         },
         ScreenRecordingError::sourceUnavailable(), false},
        {"a region without screen access",
         [](auto&, auto& w, auto& o, auto&) {
             // The preset goes first, or the start would use the ready display and never look at
             // the region and its screen access.
             o.preset.reset();
             o.sourceKind = ScreenRecordingOptions::SourceKind::region;
             w.access = false;
         },
         ScreenRecordingError::screenCaptureNotAuthorized(), false},
        {"no control panel", [](auto&, auto& w, auto&, auto&) { w.panelAvailable = false; },
         ScreenRecordingError::controlWindowUnavailable(), false},
        {"the writer cannot open", [](auto& mm, auto&, auto&, auto&) { mm.writerStartFails = true; },
         ScreenRecordingError::writerFailed("The encoder could not be opened."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m = FakeMachine{};
        *windows = FakeWindows{};
        // The last case's failure and notice would otherwise still be there and could satisfy the
        // checks below.
        watcher->outcomes.clear();
        project->setNotice(std::nullopt);
        ScreenRecordingOptions o = options();
        ScreenRecordingSession s = session();
        c.arrange(m, *windows, o, s);
        record(s, o);
        const std::string text = message(c.expected);
        EXPECT_EQ(recorder->state().kind(), Kind::idle);
        // The same text must reach three places: the recorder's own error, the notice on the
        // project and the outcome given to the observer.
        EXPECT_EQ(recorder->errorMessage(), text);
        EXPECT_EQ(project->notice(), text);
        // Matters most for the writer case: there the manifest was written before the writer was
        // tried, so the failed start has to remove it again.
        EXPECT_FALSE(manifestOnDisk());
        EXPECT_FALSE(windows->panelShown);
        EXPECT_EQ(m.writersMade > 0, c.writerMade);
        // Holds as 0 and 0 where the start fails early, and as 1 and 1 where the writer cannot
        // open.
        EXPECT_EQ(m.writersCancelled, m.writersMade);
        EXPECT_EQ(m.engineStarts, 0);
        const auto* failed = last<ScreenRecordingOutcome::Failed>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->message, text);
    }
}

// A region without screen access: asked once more, then the permission reset and the system's
// question run once; the start fails either way, also when access comes on meanwhile.
TEST_F(Recorder, ARegionWithoutScreenAccessResetsAndAsksThenFails) {
    struct Case {
        const char* what;
        // The look at which access turns up, counted from 1. With 2 the second look already
        // succeeds, so nothing is reset or asked. With 3 it shows only after the reset and the
        // question, which have then run once each.
        std::optional<int> grantedAt;
        int preflights, resets, requests;
    } const cases[] = {
        {"never granted", std::nullopt, 3, 1, 1},
        {"granted at the second look", 2, 2, 0, 0},
        {"granted by the question", 3, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *windows = FakeWindows{};
        windows->access = false;
        // Counts from this case's first look, as the fake windows were replaced just above.
        windows->grantedAtPreflight = c.grantedAt;
        ScreenRecordingOptions o = options();
        o.preset.reset();
        o.sourceKind = ScreenRecordingOptions::SourceKind::region;
        record(session(), o);
        EXPECT_EQ(recorder->state().kind(), Kind::idle);
        EXPECT_EQ(recorder->errorMessage(), message(ScreenRecordingError::screenCaptureNotAuthorized()));
        EXPECT_EQ(windows->preflights, c.preflights);
        EXPECT_EQ(windows->permissionResets, c.resets);
        EXPECT_EQ(windows->accessRequests, c.requests);
        // Even where access was granted on the way, this start ends without opening a choice. The
        // user has to start again.
        EXPECT_EQ(windows->choicesOpened, 0);
    }
}

TEST_F(Recorder, AManifestThatCannotBeWrittenFailsBeforeAnyWriter) {
    // A plain file where the store needs a folder. Nothing can be created below it whatever rights
    // the test runs with, which a folder with its permissions taken away would not ensure.
    const std::string blocker = dir.filePath("blocker").toStdString();
    std::ofstream(blocker) << "x";
    makeRecorder(ScreenRecordingManifestStore(blocker + "/data"));
    recordAsUser(options());
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(m.writersMade, 0);
    ASSERT_NE(last<ScreenRecordingOutcome::Failed>(), nullptr);
    // The wording is not fixed here; the two places are only held to the same text.
    EXPECT_EQ(recorder->errorMessage(), last<ScreenRecordingOutcome::Failed>()->message);
}

TEST_F(Recorder, ADismissedPickerEndsQuietly) {
    // The fake picker answers at once with a cancel. When no answer is set it keeps the callback,
    // which the test of the late answer relies on.
    windows->answer = ScreenRecordingSourceChoice::cancelled();
    ScreenRecordingOptions o = options();
    o.preset.reset();
    record(session(), o);
    EXPECT_EQ(windows->choicesOpened, 1);
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    // Dismissing the picker is a choice and not a failure, so there is no error text and the
    // outcome is NothingRecorded instead of Failed.
    EXPECT_FALSE(recorder->errorMessage());
    EXPECT_NE(last<ScreenRecordingOutcome::NothingRecorded>(), nullptr);
}

TEST_F(Recorder, CancellingTheCountdownRecordsNothing) {
    record(session(ScreenRecordingSession::Driver::user, 3), options());
    ASSERT_EQ(recorder->state(), ScreenRecordingState::countingDown(3));
    // The manifest and the writer already exist during the countdown, so a cancel here has to undo
    // both even though nothing was captured.
    EXPECT_TRUE(manifestOnDisk());
    recorder->stopOrCancel();
    // Checked without draining: the cancel finishes inside the call.
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_FALSE(manifestOnDisk());
    EXPECT_EQ(m.writersCancelled, 1);
    EXPECT_EQ(m.engineStarts, 0);
    EXPECT_TRUE(m.files.empty());
    EXPECT_NE(last<ScreenRecordingOutcome::NothingRecorded>(), nullptr);
    drain();  // a countdown step left queued does not start the capture
    EXPECT_EQ(m.engineStarts, 0);
}

TEST_F(Recorder, AStreamThatStopsByItselfEndsInAPartialResult) {
    recordAsUser(options(false));
    ASSERT_EQ(recorder->state().kind(), Kind::recording);
    m.streamStopped(platform::Uuid::random(), "old session");  // another session's report
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::recording);

    // The same kind of report, this time with the running session's id. The id alone decides
    // whether it is acted on.
    m.streamStopped(recorder->request()->sessionID, "The display went away.");
    drain();
    // A user's session stops here and waits for a decision. An AI session with a partial result
    // puts it on the timeline without asking, as the next test shows.
    ASSERT_EQ(recorder->state().kind(), Kind::partialRecovery);
    ASSERT_TRUE(recorder->pendingPartial());
    EXPECT_TRUE(recorder->pendingPartial()->isPartial);
    EXPECT_EQ(recorder->pendingPartial()->partialReason, "The display went away.");
    EXPECT_TRUE(recorder->pendingDecision());
    EXPECT_NE(last<ScreenRecordingOutcome::AwaitingDecision>(), nullptr);
    EXPECT_TRUE(manifestOnDisk());  // until the user decides
}

// What the capture said when it stopped by itself is the whole text the user and the AI read,
// word for word: nothing is added after it and its ending is left as it came.
TEST_F(Recorder, AStreamThatStopsByItselfIsReportedInItsOwnWords) {
    struct Case {
        const char* what;
        std::string said;
        bool usableMovie;
    };
    // The space at the end of "capture ended " is deliberate: a text that was trimmed, or given a
    // full stop, would no longer be equal.
    const Case cases[] = {
        {"a sentence, the movie kept", "The display went away.", true},
        {"words without a full stop, the movie kept", "capture ended ", true},
        {"a sentence, no usable video", "The display went away.", false},
        {"words without a full stop, no usable video", "capture ended", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m = FakeMachine{};
        // A length of zero is what makes the movie count as having no usable video. The session
        // then ends as Failed, still with the capture's own words and not the general sentence.
        if (!c.usableMovie) m.written.duration = 0;
        watcher->outcomes.clear();
        project->setNotice(std::nullopt);
        // As an AI session it ends in idle with or without a usable movie, so the next case can
        // begin.
        record(session(ScreenRecordingSession::Driver::ai), options(false));
        ASSERT_EQ(recorder->state().kind(), Kind::recording);
        m.streamStopped(recorder->request()->sessionID, c.said);
        drain();
        EXPECT_EQ(recorder->state().kind(), Kind::idle);
        EXPECT_EQ(project->notice(), c.said);
        if (c.usableMovie) {
            const auto* added = last<ScreenRecordingOutcome::Added>();
            ASSERT_NE(added, nullptr);
            EXPECT_TRUE(added->result.isPartial);
            EXPECT_EQ(added->result.partialReason, c.said);
        } else {
            EXPECT_EQ(recorder->errorMessage(), c.said);
            const auto* failed = last<ScreenRecordingOutcome::Failed>();
            ASSERT_NE(failed, nullptr);
            EXPECT_EQ(failed->message, c.said);
        }
    }
}

TEST_F(Recorder, AFailingWriterStopsTheRecordingAndAnAISessionLandsItPartial) {
    // What the writer will answer when it is closed. Its reason is what must reach the user, not
    // the raw text set in writerFailure below.
    m.finish.isPartial = true;
    m.finish.partialReason = "The disk ran out of space.";
    record(session(ScreenRecordingSession::Driver::ai), options(false));
    ASSERT_EQ(recorder->state().kind(), Kind::recording);
    EXPECT_NE(ScreenRecordingOptions::lastDirectory(), outFolder());  // the AI's folder is not remembered
    m.writerFailure = "No space left on device";
    // The tick is where a writer's failure is noticed. It only queues the stop, so the state has
    // not changed until the loop runs.
    recorder->recordingTick();
    EXPECT_EQ(recorder->state().kind(), Kind::recording);  // the stop runs after the tick
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    const auto* added = last<ScreenRecordingOutcome::Added>();
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->result.isPartial);
    EXPECT_EQ(added->result.partialReason, "The disk ran out of space.");
    EXPECT_EQ(project->notice(), "The disk ran out of space.");
}

// A writer that does not answer within the bound still holds the files: nothing is judged,
// moved or deleted while it does. Once it is gone, the recovery offers both files as they are.
TEST_F(Recorder, ALateWriterKeepsBothFilesAndTheyAreOfferedOnceItIsGone) {
    m.writerAnswers = false;
    // With a bound of 0 the wait for the writer is over as soon as the event loop runs, so the
    // test does not sit through a real timeout.
    recorder->setFinishTimeoutMs(0);
    recordAsUser(options(true));
    // A copy, because the paths are still needed after the session has ended and the recorder has
    // gone idle.
    const ScreenRecordingRequest request = *recorder->request();
    const std::string movie = request.temporaryURL(ScreenRecordingRequest::TemporaryKind::main);
    const std::string mic = request.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone);
    // Real files, since the checks here and the offer made later are about what stands on the
    // disk.
    for (const auto& path : {movie, mic}) std::ofstream(path) << "recorded";
    // Atomic because writerGone runs on another thread while the main thread goes on and reads
    // them.
    std::atomic<bool> movedWhileOpen{false}, gone{false};
    // Takes the test's locals by reference, so it must have finished before the test returns; the
    // pumpUntil below waits for the recovery that follows it.
    m.writerGone = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a writer slow to let go
        // Looked at after the pause, at the last moment the writer still holds the files: both
        // temporary files must be in place and nothing may have appeared under the final name.
        movedWhileOpen = !std::filesystem::exists(movie) || !std::filesystem::exists(mic) ||
                         std::filesystem::exists(output());
        gone = true;
    };
    recorder->stopOrCancel();
    // The stop returns while the writer still owes its answer. The recorder leaves this state only
    // when the loop runs and the bound has passed.
    EXPECT_EQ(recorder->state().kind(), Kind::finishing);
    drain();
    // The main thread went on without waiting for the writer to let go.
    EXPECT_FALSE(gone);
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(project->notice(), "The recording’s files took too long to close. Orvik keeps them and offers the "
                                 "recording once they are closed.");
    EXPECT_TRUE(manifestOnDisk());
    EXPECT_TRUE(std::filesystem::exists(movie));
    EXPECT_TRUE(std::filesystem::exists(mic));

    // Draining is not enough here: the offer depends on the other thread letting go, at least 100
    // ms later. The wait is bounded, so an offer that never comes fails the test instead of
    // hanging it.
    ASSERT_TRUE(pumpUntil([&] { return recorder->pendingRecovery().has_value(); }, 10));
    EXPECT_FALSE(movedWhileOpen);
    EXPECT_EQ(recorder->state().kind(), Kind::partialRecovery);
    // The offer names the temporary files. Nothing moves to its final name until the decision
    // further down.
    EXPECT_EQ(recorder->pendingRecovery()->result.mainURL, movie);
    EXPECT_EQ(recorder->pendingRecovery()->result.microphoneURL, mic);
    // Orvik did not quit: the offer says what happened.
    EXPECT_EQ(recorder->pendingRecovery()->result.partialReason,
              "The recording’s files took too long to close after the stop, so this recording may be incomplete.");
    ASSERT_TRUE(m.pendingFinish);
    m.pendingFinish(m.finish);  // the late answer changes nothing
    EXPECT_EQ(recorder->state().kind(), Kind::partialRecovery);

    // Keeping the file is what moves both parts to their final names and takes the manifest away,
    // without adding a clip.
    const auto kept = recorder->resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mainURL, output());
    EXPECT_EQ(kept->microphoneURL, outFolder() + "/Talk-Mic.m4a");
    EXPECT_TRUE(std::filesystem::exists(output()));
    EXPECT_TRUE(std::filesystem::exists(outFolder() + "/Talk-Mic.m4a"));
    EXPECT_FALSE(manifestOnDisk());
}

TEST_F(Recorder, AddingAPartialResultUsesTheGivenLanding) {
    m.finish.isPartial = true;
    recordAsUser(options(false));
    recorder->stopOrCancel();
    // No drain is needed: stopOrCancel() called directly runs to the decision when the writer
    // answers at once.
    ASSERT_EQ(recorder->state().kind(), Kind::partialRecovery);
    int commits = 0;
    ScreenRecordingLanding landing;
    // The recorder hands its insertion over and the landing decides when to run it. A commit that
    // did not call insert would leave the timeline empty.
    landing.commit = [&commits](const std::function<void()>& insert) {
        ++commits;
        insert();
    };
    landing.reveals = false;
    recorder->resolvePartial(true, landing);
    // One commit for one clip: the insertion goes through the caller's landing once and not around
    // it as well.
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(project->state().mainClips.size(), 1u);
    EXPECT_FALSE(manifestOnDisk());
}

TEST_F(Recorder, QuitWhileRecordingWaitsUntilTheProjectsConfirm) {
    auto second = quietProject();
    projects->projects.push_back(second.get());
    recordAsUser(options(false));
    // False means not yet. The recording has to be stopped first, and the real answer comes later
    // through the termination callback.
    EXPECT_FALSE(recorder->requestTermination());
    EXPECT_TRUE(answers.empty());
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    // The projects are asked in list order, and only after the recording has landed. The quit is
    // then answered a single time for all of them.
    EXPECT_EQ(projects->asked, (std::vector<VideoEditProject*>{project.get(), second.get()}));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_FALSE(recorder->isTerminationPending());
}

TEST_F(Recorder, QuitWithAPartialResultWaitsForTheDecisionAndARefusalCancelsIt) {
    // A partial result in a user's session needs a decision, so the quit cannot go on to the
    // projects before it is made.
    m.finish.isPartial = true;
    // The first project refuses, so the second must not be asked at all.
    projects->refusing.insert(project.get());
    auto second = quietProject();
    projects->projects.push_back(second.get());
    recordAsUser(options(false));
    EXPECT_FALSE(recorder->requestTermination());
    drain();
    ASSERT_EQ(recorder->state().kind(), Kind::partialRecovery);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(projects->asked.empty());

    // The decision alone carries the waiting quit on to the projects, inside this call. Declining
    // to add the result does not call the quit off; the project's refusal does.
    recorder->resolvePartial(false);
    EXPECT_EQ(projects->asked, std::vector<VideoEditProject*>{project.get()});  // stops at the refusal
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(recorder->isTerminationPending());
}

TEST_F(Recorder, QuitWhenIdleOrSettingUpGoesOnAtOnce) {
    EXPECT_TRUE(recorder->requestTermination());
    record(session(ScreenRecordingSession::Driver::user, 3), options());
    ASSERT_EQ(recorder->state().kind(), Kind::countingDown);
    // Nothing has been captured in the countdown, so the session is dropped and its manifest
    // removed right here instead of holding the quit up.
    EXPECT_TRUE(recorder->requestTermination());
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_FALSE(manifestOnDisk());
    // Gives a late answer or a question to the projects the chance to turn up; neither may, as the
    // return value was already the answer.
    drain();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(projects->asked.empty());
}

TEST_F(Recorder, LowDiskOnATickWarnsAndStops) {
    recordAsUser(options(false));
    // The limit for a running recording, worked out from the picture size and the frame rate. It
    // is separate from the two-minute minimum checked at the start.
    const std::int64_t threshold =
        ScreenRecordingDiskBudget::runtimeWarningBytes({1920, 1080}, ProjectFrameRate::fps24);
    m.capacity = threshold;  // exactly at the threshold: nothing
    // An end before the start must not show as negative time: the panel gets 0.0.
    m.observedEnd = -1;
    recorder->recordingTick();
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::recording);
    EXPECT_EQ(windows->elapsed, 0.0);
    EXPECT_FALSE(windows->warning);

    // One byte under the limit. The warning is up as soon as the tick returns, while the stop
    // waits for the event loop.
    m.capacity = threshold - 1;
    recorder->recordingTick();
    EXPECT_EQ(windows->warning, "Low disk space — stopping soon.");
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    // The recording stopped for lack of space still lands on the timeline as usual.
    EXPECT_NE(last<ScreenRecordingOutcome::Added>(), nullptr);
}

TEST_F(Recorder, ACancelledStartDropsThePickersLateAnswer) {
    ScreenRecordingOptions o = options();
    o.preset.reset();
    record(session(), o);
    ASSERT_EQ(recorder->state().kind(), Kind::choosingSource);
    // The cancel moves this number on by exactly one, which sets an answer asked for earlier apart
    // from one meant for the current session.
    const std::int64_t epoch = recorder->sessionEpoch();
    recorder->stopOrCancel();
    EXPECT_EQ(recorder->sessionEpoch(), epoch + 1);
    EXPECT_EQ(windows->choicesClosed, 1);
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    ASSERT_TRUE(windows->pendingChoice);
    // A perfectly good answer, given after the cancel. It must not start anything: no writer, no
    // manifest, no panel.
    windows->pendingChoice({ScreenRecordingPresetSource{ScreenRecordingSource::display(1), std::nullopt},
                            std::nullopt, std::nullopt});
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(m.writersMade, 0);
    EXPECT_FALSE(manifestOnDisk());
    EXPECT_FALSE(windows->panelShown);
}

TEST_F(Recorder, OpeningWhileBusyOrWithAnUnfinishedRecordingIsRefused) {
    record(session(ScreenRecordingSession::Driver::user, 3), options());
    // While a session is open, the record button brings its window forward and leaves the
    // countdown as it is.
    recorder->startSetup(*project);
    EXPECT_TRUE(windows->activated);
    EXPECT_EQ(recorder->state().kind(), Kind::countingDown);
    EXPECT_FALSE(recorder->begin(session()));
    // Ends the first session and clears its manifest, so that the refusals below come from the
    // file planted next and not from a busy recorder.
    recorder->stopOrCancel();

    std::filesystem::create_directories(std::filesystem::path(recorder->store().fileURL()).parent_path());
    // Valid JSON that describes no recording. That the file exists is enough to refuse a new
    // session; its content matters only to the recovery check.
    std::ofstream(recorder->store().fileURL()) << "{}";
    // Acts as if the check had already run, so that startSetup() clearing the flag to have it run
    // again can be seen.
    recorder->setHasAttemptedRecovery(true);
    EXPECT_FALSE(recorder->begin(session()));
    recorder->startSetup(*project);
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(recorder->errorMessage(), "There’s still an unfinished recording from earlier. Deal with it first.");
    EXPECT_FALSE(recorder->hasAttemptedRecovery());
    drain();  // the check ran again and found the file damaged: it is reported, left in place
    EXPECT_TRUE(recorder->hasAttemptedRecovery());
    EXPECT_TRUE(manifestOnDisk());
}

TEST_F(Recorder, TheRecordButtonOpensAUserSessionForItsProject) {
    // Goes through the status interface, so the test covers what a caller holding just that can
    // do.
    ScreenRecordingStatus& status = *recorder;
    ASSERT_TRUE(status.canStartSetup());
    status.startSetup(*project);
    EXPECT_EQ(recorder->state().kind(), Kind::configuring);
    EXPECT_TRUE(status.isBusy());
    EXPECT_EQ(recorder->targetProject(), project.get());
    EXPECT_EQ(recorder->session().driver, ScreenRecordingSession::Driver::user);
    recorder->cancelConfiguring();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_FALSE(status.isBusy());
}

TEST_F(Recorder, AProjectReplacedDuringTheRecordingKeepsTheFileAndTheManifest) {
    recordAsUser(options(false));
    // The project object stays the same and only its document is new, so comparing project
    // pointers would miss the change.
    project->startNewDocumentGeneration();
    recorder->stopOrCancel();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(recorder->errorMessage(),
              "The project changed, so the recording wasn’t added to the timeline. It’s saved as Talk.mov.");
    // The movie is already under its final name, but no timeline holds it, so the manifest stays
    // as the record of it.
    EXPECT_TRUE(manifestOnDisk());
    EXPECT_TRUE(m.files.count(output()));
}

TEST_F(Recorder, AMovieWithoutPicturesFailsAndItsFilesAreRemoved) {
    m.written.duration = 0;
    recordAsUser(options());
    recorder->stopOrCancel();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(recorder->errorMessage(), "The recording has no usable video.");
    // The microphone's file goes too: without a usable movie it is not kept by itself.
    EXPECT_TRUE(m.files.empty());
    EXPECT_FALSE(manifestOnDisk());
}

// The recordings folder removed while recording takes both temporary files with it: what is
// left has no usable video.
TEST_F(Recorder, AFolderRemovedDuringTheRecordingLeavesNoUsableVideo) {
    recordAsUser(options());
    const ScreenRecordingRequest request = *recorder->request();
    // Takes both temporary files out of the machine's list while the recorder still counts on
    // them. The stop has to end in the ordinary message, with the manifest gone.
    m.files.erase(request.temporaryURL(ScreenRecordingRequest::TemporaryKind::main));
    m.files.erase(request.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone));
    recorder->stopOrCancel();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(recorder->errorMessage(), "The recording has no usable video.");
    EXPECT_FALSE(manifestOnDisk());
}

// Sound asked for and not kept becomes sentences of the partial result; when the writer has a
// reason of its own (a full disk), that reason alone is the result's.
TEST_F(Recorder, SoundNotKeptBecomesSentencesOfAPartialResultUnlessTheWriterHasAReason) {
    struct Case {
        const char* what;
        // What the writer took in for each track. A track listed with 0 was asked for and got
        // nothing, which is what the sentence about computer audio comes from.
        std::map<std::string, std::int64_t> written;
        std::optional<std::string> degraded;
        std::optional<std::string> writerReason;  // the writer stops itself, as on a full disk
        std::string expected;
    };
    // In the first case two sentences are joined, the second ending in the cause it was given. In
    // the second case audio and microphone are both at 0, which would give sentences too, but the
    // writer's reason replaces them.
    const std::vector<Case> cases = {
        {"a vanished microphone", {{"screen", 60}, {"audio", 0}}, "the device vanished", std::nullopt,
         "Computer audio was on, but nothing was recorded on the audio track. The microphone couldn’t be used, so "
         "only the screen was recorded: the device vanished"},
        {"a full disk", {{"screen", 12}, {"audio", 0}, {"microphone", 0}}, std::nullopt,
         "The disk ran out of space, so the recording is incomplete.",
         "The disk ran out of space, so the recording is incomplete."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The machine is not replaced between cases, so each value a case depends on is set again
        // here, including the failure, which is reset.
        m.finish.written = c.written;
        m.microphoneDegraded = c.degraded;
        m.finish.isPartial = c.writerReason.has_value();
        m.finish.partialReason = c.writerReason;
        m.writerFailure.reset();
        // An AI session, so the partial result lands without waiting for a decision and its text
        // can be read from the outcome.
        record(session(ScreenRecordingSession::Driver::ai), options());
        if (c.writerReason) {
            m.writerFailure = "File too large";
            recorder->recordingTick();
            drain();
        } else {
            recorder->stopOrCancel();
        }
        const auto* added = last<ScreenRecordingOutcome::Added>();
        ASSERT_NE(added, nullptr);
        EXPECT_TRUE(added->result.isPartial);
        EXPECT_EQ(added->result.partialReason, c.expected);
        // A microphone that recorded nothing leaves no file to offer, so the movie is the only
        // clip.
        EXPECT_FALSE(added->result.microphoneURL);
        EXPECT_EQ(added->clipIDs.size(), 1u);
    }
}

TEST_F(Recorder, AQuitWithARecoveredRecordingKeepsItsFileThenAsksTheProjects) {
    // Stands for a session of an earlier run: built by hand, never started in this recorder, and
    // known to it only through the manifest stored below.
    ScreenRecordingRequest earlier;
    earlier.sessionID = platform::Uuid::random();
    earlier.outputURL = output();
    const std::string temp = earlier.temporaryURL(ScreenRecordingRequest::TemporaryKind::main);
    std::ofstream(temp) << "movie";
    // The machine looks media up by path, and the movie changes its name during the recovery, so
    // it has to read as a good movie under both names.
    for (const std::string& path : {temp, output()}) m.media[path] = FakeMachine::writtenMovie();
    m.files = {temp, output()};
    ScreenRecordingManifest manifest;
    manifest.sessionID = earlier.sessionID;
    manifest.startedAt = std::chrono::system_clock::now();
    manifest.mainTemporaryPath = temp;
    manifest.mainFinalPath = output();
    recorder->store().persist(manifest);

    recorder->checkForPendingRecovery();
    ASSERT_TRUE(recorder->pendingRecovery());
    EXPECT_EQ(recorder->state().kind(), Kind::partialRecovery);
    EXPECT_TRUE(recorder->isBusy());
    ASSERT_TRUE(recorder->pendingDecision());
    EXPECT_TRUE(recorder->pendingDecision()->discardable);
    // An offer that has not been decided counts as busy, so no new session can be opened over it.
    EXPECT_FALSE(recorder->begin(session()));

    // Unlike a partial result of the running session, a recovered recording does not hold the quit
    // until the user decides: its file is moved to the final name, then the projects are asked.
    EXPECT_FALSE(recorder->requestTermination());
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_FALSE(recorder->pendingRecovery());
    EXPECT_TRUE(std::filesystem::exists(output()));  // a stop never discards a recording
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_FALSE(manifestOnDisk());
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(projects->asked, std::vector<VideoEditProject*>{project.get()});
}

TEST(RecordingCoverage, ALateStartWinsOverAnEarlyStop) {
    struct Case {
        // Seconds into the recording at which the track's first sample starts and its last one
        // ends. An empty value means none was noted, and such an end gives no warning.
        std::optional<double> first, lastEnd;
        std::optional<std::string> sentence;
    } cases[] = {
        {0.5, std::nullopt, std::nullopt},
        {0.6, std::nullopt, "The microphone starts 0:01 after the recording begins."},
        {2.0, 5.0, "The microphone starts 0:02 after the recording begins."},
        {0.0, 7.0, "The microphone stops 0:03 before the end of the recording."},
        {0.0, 9.6, std::nullopt},
    };
    for (const Case& c : cases) {
        ScreenRecordingFinishResult finish;
        finish.duration = 10;
        // An entry is made only when the case has a value, as a missing key and a stored 0 are
        // different things here.
        if (c.first) finish.firstAppendedSeconds["microphone"] = *c.first;
        if (c.lastEnd) finish.lastAppendedEndSeconds["microphone"] = *c.lastEnd;
        EXPECT_EQ(ScreenRecordingCoordinator::coverageWarning("microphone", "The microphone", finish), c.sentence);
    }
}

// The commit may replace only what stood at the output when the recording began, and only for a
// session that may replace at all; the file commit then checks it is still that file.
TEST_F(Recorder, TheCommitMayReplaceOnlyTheFileThatWasThereAtTheStart) {
    const ScreenRecordingFileIdentity before{7, 42, 1000, 5};
    struct Case {
        const char* name;
        bool fileAtStart;
        bool sessionReplaces;
        // True only when a file stood there at the start and the session may replace it; either
        // one alone is not enough.
        bool expectsTarget;
    };
    for (const Case& c : {Case{"a file the user agreed to replace", true, true, true},
                          Case{"nothing there at the start", false, true, false},
                          Case{"a session that never replaces", true, false, false}}) {
        SCOPED_TRACE(c.name);
        // One recorder and one machine serve all three cases, so the identities and the recorded
        // targets must not carry over.
        m.identities.clear();
        m.agreedTargets.clear();
        if (c.fileAtStart) m.identities[output()] = before;
        ScreenRecordingSession s = session();
        s.replacesExistingOutput = c.sessionReplaces;
        record(s, options(false));
        // What is there changes during the recording: the identity of the start is what counts.
        m.identities[output()] = ScreenRecordingFileIdentity{7, 43, 1, 1};
        windows->onStop();
        drain();
        ASSERT_EQ(m.agreedTargets.size(), 1u);
        // The file commit gets the identity read at the start, with 42, and not the 43 that is
        // there by the end. In the second case a file that turned up during the recording gives no
        // permission, so the target is empty.
        EXPECT_EQ(m.agreedTargets.front(), c.expectsTarget ? std::optional(before) : std::nullopt);
        ASSERT_EQ(recorder->state().kind(), Kind::idle);
    }
}

}  // namespace
}  // namespace tavlen
