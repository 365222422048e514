// The sync job from the call to its one commit, with every wait answered by a stand-in service
// (file lengths, heard words, frames, still clips, probes), so that the guard before each step,
// the cancel, the freeze stills it writes and removes, and the undo step can be judged.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/voiceover/AIVoiceoverSyncTool.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "core/media/FileURL.h"
#include "model/tests/edits/EditTestSupport.h"
#include "model/timeline/TimelineState.h"

#include <QThreadPool>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using Tool = AIVoiceoverSyncTool;
using testing::laneOf;

// Builds a clip by length and place alone. Nothing here creates its file under /media, so whatever
// a job learns about the file has to come from the services below.
EditClip clipOf(const std::string& file, double start, double length, bool audio) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(fs::path("/media") / file);
    c.isAudioOnly = audio;
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

class AIVoiceoverSyncToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::eventLoop();
        project.setDocumentURL(fs::path(folder.path().toStdString()) / "Film.orvik");  // stills go beside it
        // Picture and old narration both fill 0 to 10 s. The new narration is 6 s long and waits
        // at 12 s, outside the paragraph, so a sync has to move it to 0 and bring 10 s of picture
        // down to 6 s.
        picture = clipOf("harbour.mp4", 0, 10, false);
        MediaInfo facts;
        facts.duration = 30;
        facts.frameRate = 24;
        picture.info = facts;
        oldVoice = clipOf("old.m4a", 0, 10, true);
        newVoice = clipOf("new.m4a", 12, 6, true);
        project.mutate([&](TimelineState& s) {
            s.mainClips = SharedList<EditClip>(std::vector<EditClip>{picture});
            // Lane 0 holds the old narration and lane 1 the new one. Later tests reach the clips
            // by these indexes.
            s.audioTracks = SharedList<EditLane>(std::vector<EditLane>{laneOf({oldVoice}), laneOf({newVoice})});
        });
        // With the setup gone from the history, the sync is the first thing an undo can take back.
        project.removeAllUndoActions();
    }

    // Each service answers later on the main thread, unless a test holds it back.
    Tool::Services services() {
        Tool::Services s;
        s.duration = [this](const fs::path& file, Tool::Reply<double> done) -> Tool::Stop {
            // The log keeps the order of the requests, so a test can compare the whole path of a
            // job, including the steps it must skip.
            asked.push_back("duration " + file.filename().string());
            // The hook runs after the request and before the answer is posted, so an edit made in
            // it falls inside the wait.
            if (duringWait) duringWait("duration");
            const double length = assetLength;
            MainThread::post([done, length] { done(length); });
            // The stop writes its name to the log and does not withdraw the answer posted above,
            // which still arrives.
            return [this] { stops.push_back("duration"); };
        };
        s.words = [this](const fs::path&, const std::string& language, double, Tool::Reply<std::vector<TimedWord>> done) -> Tool::Stop {
            asked.push_back("words " + language);
            if (duringWait) duringWait("words");
            // A held transcription answers only once it is stopped and the test lets it.
            if (holdWords) {
                // The reply is kept as an error that the test delivers itself. This separates the
                // moment of the stop from the moment the transcription has really ended.
                held = [done] { done(std::make_exception_ptr(std::runtime_error("The transcription was cancelled."))); };
                return [this] { stops.push_back("words"); };
            }
            const std::vector<TimedWord> list = heard;
            MainThread::post([done, list] { done(list); });
            return [this] { stops.push_back("words"); };
        };
        s.frame = [this](const fs::path&, double time, double, Tool::Reply<QImage> done) -> Tool::Stop {
            asked.push_back("frame");
            frameTimes.push_back(time);
            // The size is copied at the request, and the image is built when the posted call runs.
            MainThread::post([done, size = frameSize] {
                QImage image(size, QImage::Format_RGB32);
                image.fill(Qt::darkBlue);
                done(image);
            });
            // An empty stop: this wait gives the tool nothing to call on a cancel.
            return {};
        };
        s.stillClip = [this](const fs::path& png, bool native, Tool::Reply<fs::path> done) -> Tool::Stop {
            asked.push_back(std::string("still ") + (native ? "native" : "fitted"));
            stills.push_back(png);
            if (duringWait) duringWait("still");
            // A held still is answered from its stop alone, so the job cannot get past this step
            // unless it is cancelled. The log entry comes first and the error follows in a later
            // turn of the event loop.
            if (holdStill)
                return [this, done] {
                    stops.push_back("still");
                    MainThread::post([done] { done(std::make_exception_ptr(std::runtime_error("Stopped."))); });
                };
            const fs::path clip = png.parent_path() / (png.stem().string() + ".mov");
            std::ofstream(clip) << "still";
            MainThread::post([done, clip] { done(clip); });
            return {};
        };
        s.probe = [](const fs::path&, std::function<void(std::optional<MediaInfo>)> done) -> Tool::Stop {
            MediaInfo facts;
            // 5 s is longer than the 1 s tail that the freeze tests ask for.
            facts.duration = 5;
                MainThread::post([done, facts] { done(facts); });
            return {};
        };
        // scriptWords is left unset here. The tests about a cue's own words fill it in on their
        // copy.
        return s;
    }

    // The ids are worked out from the project as it stands at the call, so a cue or clip has to be
    // in the project before its id is asked for.
    std::string shortID(const platform::Uuid& id) const { return AIShortIDs(project.state()).shortID(id); }
    // The span 0 to 10 matches the fixture's picture and old narration. A test that shortens them
    // has to replace "to" as well, as freezing() does.
    JSONValue paragraph(JSONValue::Array pictures, JSONValue::Array cues = {}) const {
        return JSONValue::object({{"from", 0},
                                  {"to", 10},
                                  {"voiceover_id", shortID(newVoice.id)},
                                  {"old_voiceover_id", shortID(oldVoice.id)},
                                  {"clips", JSONValue(std::move(pictures))},
                                  {"subtitles", JSONValue(std::move(cues))}});
    }
    JSONValue pictureFit(const std::string& fit) const {
        return JSONValue::object({{"clip_id", shortID(picture.id)}, {"fit", fit}});
    }

    // Starts the job and runs events until it has ended; its record.
    std::shared_ptr<AIJobs::Job> sync(JSONValue paragraphEntry, std::function<void(Tool&)> whileRunning = {}) {
        const JSONValue arguments = JSONValue::object(
            {{"paragraphs", JSONValue(JSONValue::Array{std::move(paragraphEntry)})}, {"language", "en"}});
        // The tool is kept in the fixture so that a test can still read its progress after the job
        // has ended.
        tool = Tool::start(AIToolArguments{arguments}, project, services());
        // run() returns while the job is still going. Its waits are answered through the event
        // loop, so nothing moves on until the loop below turns.
        const AIToolResult answer = tool->run(jobs, AICallContext{std::string("A"), "AI", std::string("p1"), std::nullopt});
        const std::string id = *answer.payload["job_id"]->stringValue();
        EXPECT_EQ(*answer.payload["status"]->stringValue(), "started");
        auto job = jobs.job(id);
        EXPECT_EQ(job->kind, AIJobs::Kind::voiceover);
        QElapsedTimer clock;
        clock.start();
        bool poked = false;
        // After 30 s the record is returned even if it is still running, and the caller's check of
        // the status then fails instead of the test hanging.
        while (job->status == AIJobs::Status::running && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // The callback runs once, after more than 50 ms, and only if the job is still running.
            // A test that relies on it therefore has to hold a wait open, or the job may end first
            // and the callback is skipped.
            if (whileRunning && !poked && clock.elapsed() > 50) {
                poked = true;
                whileRunning(*tool);
            }
        }
        return job;
    }
    std::string detail(const AIJobs::Job& job, const char* key) const {
        // A text value comes back as it is and any other value in its JSON form, so a boolean
        // reads "true". A missing record or key gives an empty string.
        const JSONValue* value = job.detail ? (*job.detail)[key] : nullptr;
        return value && value->stringValue() ? *value->stringValue() : value ? value->encodedString() : "";
    }

    // Declared before the project, so the folder and the stills in it are removed after the
    // project is gone.
    QTemporaryDir folder;
    VideoEditProject project;
    AIJobs jobs;
    EditClip picture, oldVoice, newVoice;
    std::shared_ptr<Tool> tool;
    // Exactly the 6 s that the new narration uses from its start, so the default case passes the
    // length check with nothing to spare.
    double assetLength = 6;
    std::vector<TimedWord> heard;
    // Narrow enough for the "fitted" kind of still. A test that wants "native" sets a wider frame.
    QSize frameSize{64, 36};
    bool holdWords = false, holdStill = false;
    std::function<void()> held;
    std::function<void(const std::string&)> duringWait;
    std::vector<std::string> asked, stops;
    std::vector<double> frameTimes;
    std::vector<fs::path> stills;
};

TEST_F(AIVoiceoverSyncToolTest, ThePlanLandsAsOneUndoStep) {
    const TimelineState before = project.state();
    const auto job = sync(paragraph({pictureFit("speed")}));
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    EXPECT_EQ(detail(*job, "applied"), "true");
    EXPECT_EQ(asked, (std::vector<std::string>{"duration new.m4a"})) << "no cue follows it, so no words are heard";
    const TimelineState& after = project.state();
    ASSERT_EQ(after.mainClips.size(), 1u);
    // 10 s of picture have to play in 6 s, which is a speed of 10 / 6, about 1.667.
    EXPECT_NEAR(after.mainClips[0].speed, 10.0 / 6.0, 1e-9);
    EXPECT_FALSE(after.clip(oldVoice.id)) << "the old narration goes";
    ASSERT_TRUE(after.clip(newVoice.id));
    // Moved from its waiting place at 12 s to the start of the paragraph.
    EXPECT_EQ(after.clip(newVoice.id)->timelineStart, 0);
    EXPECT_DOUBLE_EQ(tool->progress(), 0.75);
    EXPECT_EQ(project.undoActionName(), "Edit Timeline");
    project.undo();
    // The whole state is compared after a single undo, so a second undo step anywhere in the
    // commit would show up here.
    EXPECT_TRUE(project.state() == before);
}

TEST_F(AIVoiceoverSyncToolTest, AnEditWhileWaitingAppliesNothing) {
    duringWait = [this](const std::string& wait) {
        // The volume has nothing to do with the sync, yet the change must stop it: the plan
        // belongs to the timeline the job started from. The edit is tied to the length request,
        // the one wait this job has.
        if (wait == "duration") project.mutate([](TimelineState& s) { s.mainClips.edit(0).volume = 0.5; });
    };
    const auto job = sync(paragraph({pictureFit("speed")}));
    const TimelineState edited = project.state();
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    EXPECT_EQ(job->message.value_or(""), Tool::kChanged);
    EXPECT_EQ(detail(*job, "failure_stage"), "reading_audio");
    EXPECT_EQ(detail(*job, "applied"), "false");
    EXPECT_TRUE(project.state() == edited) << "the user's edit stays, nothing of the sync";
}

TEST_F(AIVoiceoverSyncToolTest, TheWindowMustLieInsideItsFile) {
    // 6.4995 is 0.0005 s short of 6.5 and passes; 6.4989 is 0.0011 s short and is refused. The two
    // cases sit close on either side of the limit.
    struct Case {
        double sourceStart, asset;
        bool accepted;
    };
    // A window from 0.5 s for 6 s ends at 6.5 s: the file may be shorter by up to 0.001 s.
    for (const Case& c : {Case{0.5, 6.4995, true}, Case{0.5, 6.4989, false}}) {
        project.mutate([&](TimelineState& s) { s.audioTracks.edit(1).clips.edit(0).sourceStart = c.sourceStart; });
        assetLength = c.asset;
        const auto job = sync(paragraph({pictureFit("speed")}));
        EXPECT_EQ(job->status, c.accepted ? AIJobs::Status::done : AIJobs::Status::failed) << c.asset;
        if (c.accepted) {
            // Puts the old narration back and the new one at 12 s, so the next case can name both
            // again. A refused job has changed nothing and needs no undo.
            project.undo();
        } else {
            EXPECT_EQ(job->message.value_or(""),
                      "The selected narration window exceeds its actual audio file. Nothing was applied.");
        }
    }
}

TEST_F(AIVoiceoverSyncToolTest, ACueFollowsItsWordsAndACancelStopsTheWait) {
    // The cue starts out at 1 to 3 s, which matches no word edge, so the times checked below can
    // only come from the heard words.
    SubtitleCue cue;
    cue.start = 1;
    cue.end = 3;
    cue.text = "Hello world";
    project.mutate([&](TimelineState& s) { s.subtitle = SubtitleDocumentModel({cue}); });
    const JSONValue::Array cues{JSONValue(shortID(cue.id))};
    // The narration is used from its start and lands at 0, so times in the file equal times on the
    // timeline: the cue runs from the first word's start, 0.5, to the last word's end, 1.6.
    heard = {{"Hello", 0.5, 1.0, std::nullopt}, {" world", 1.0, 1.6, std::nullopt}};
    const auto done = sync(paragraph({pictureFit("speed")}, cues));
    ASSERT_EQ(done->status, AIJobs::Status::done) << done->message.value_or("");
    EXPECT_EQ(asked, (std::vector<std::string>{"duration new.m4a", "words en"}));
    const SubtitleCue* timed = project.state().subtitleCue(cue.id);
    ASSERT_TRUE(timed);
    EXPECT_NEAR(timed->start, 0.5, 1e-9);
    EXPECT_NEAR(timed->end, 1.6, 1e-9);
    // Brings back the cue's old times and both narrations, so the second job starts from the same
    // timeline as the first.
    project.undo();

    holdWords = true;
    // The log runs on across jobs, and the check below is about the second one.
    stops.clear();
    const auto cancelled = sync(paragraph({pictureFit("speed")}, cues), [this](Tool& t) {
        // The job must have reached the transcription by now, since held is filled there and
        // nowhere else. The cancel asks it to stop, but the job may not end before the
        // transcription has replied.
        t.cancel();
        EXPECT_EQ(jobs.runningJobs().size(), 1u) << "the job runs until its transcription has stopped";
        // The exchange empties held, so the reply is handed over once. Posting it lets the cancel
        // finish before the reply arrives.
        MainThread::post(std::exchange(held, {}));
    });
    EXPECT_EQ(cancelled->status, AIJobs::Status::cancelled);
    EXPECT_EQ(cancelled->message.value_or(""), std::string(Tool::kCancelled));
    EXPECT_EQ(detail(*cancelled, "failure_stage"), "subtitle_alignment");
    EXPECT_EQ(stops, (std::vector<std::string>{"words"})) << "the waiting transcription is stopped";
}

TEST_F(AIVoiceoverSyncToolTest, TheCuesOwnWordsAreLookedForBeforeAnyTranscription) {
    // Two cues out of order in the document: the script is read by start.
    SubtitleCue later, first;
    later.start = 5;
    later.end = 7;
    later.text = "talk about the weather.";
    first.start = 1;
    first.end = 3;
    first.text = "Today we will";
    project.mutate([&](TimelineState& s) { s.subtitle = SubtitleDocumentModel({later, first}); });
    project.removeAllUndoActions();
    // The ids are given in the wrong order too, so neither the document nor the call supplies the
    // order by start.
    const JSONValue::Array cues{JSONValue(shortID(later.id)), JSONValue(shortID(first.id))};
    struct Case {
        const char* name;
        std::optional<std::vector<TimedWord>> found;  // the script's words, or not known
        std::vector<std::string> asked;
    };
    // The last word has no full stop although the cue's text does, so the match must not hang on
    // punctuation. The gap from 1.4 to 2.0 s parts the two cues.
    const std::vector<TimedWord> spoken = {{"Today", 0.5, 0.9, std::nullopt},    {" we", 0.9, 1.1, std::nullopt},
                                           {" will", 1.1, 1.4, std::nullopt},    {" talk", 2.0, 2.3, std::nullopt},
                                           {" about", 2.3, 2.6, std::nullopt},   {" the", 2.6, 2.7, std::nullopt},
                                           {" weather", 2.7, 3.2, std::nullopt}};
    for (const Case& c : {Case{"known words", spoken, {"duration new.m4a", "script Today we will|talk about the weather."}},
                          Case{"words the recogniser does not know",
                               std::nullopt,
                               {"duration new.m4a", "script Today we will|talk about the weather.", "words en"}}}) {
        SCOPED_TRACE(c.name);
        // Each case compares the complete log, so entries from the case before have to go.
        asked.clear();
        // The transcription hears the same edges, in words of its own that pass the letter test.
        heard = spoken;
        Tool::Services chosen = services();
        // An empty optional is a proper answer, not an error: the words are not known, and the job
        // goes on to the transcription.
        chosen.scriptWords = [this, found = c.found](const fs::path&, const std::string&, double start, double length,
                                                     const std::vector<std::string>& script,
                                                     Tool::Reply<std::optional<std::vector<TimedWord>>> done) -> Tool::Stop {
            std::string joined;
            // The bar between lines makes both the order of the cues and the border between them
            // visible in the log.
            for (const std::string& line : script) joined += (joined.empty() ? "" : "|") + line;
            asked.push_back("script " + joined);
            // The window is measured in the narration's own file, 0 to 6 s, not at its place at 12
            // s on the timeline.
            EXPECT_EQ(start, 0);
            EXPECT_EQ(length, 6);
            MainThread::post([done, found] { done(found); });
            return {};
        };
        const JSONValue arguments = JSONValue::object(
            {{"paragraphs", JSONValue(JSONValue::Array{paragraph({pictureFit("speed")}, cues)})}, {"language", "en"}});
        // sync() builds its services itself, so this test starts the job and turns the events on
        // its own to get scriptWords in.
        tool = Tool::start(AIToolArguments{arguments}, project, std::move(chosen));
        const AIToolResult answer = tool->run(jobs, AICallContext{std::string("A"), "AI", std::string("p1"), std::nullopt});
        auto job = jobs.job(*answer.payload["job_id"]->stringValue());
        QElapsedTimer clock;
        clock.start();
        while (job->status == AIJobs::Status::running && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
        EXPECT_EQ(asked, c.asked);
        const SubtitleCue* a = project.state().subtitleCue(first.id);
        const SubtitleCue* b = project.state().subtitleCue(later.id);
        ASSERT_TRUE(a && b);
        // The first cue runs from "Today" at 0.5 to the end of "will" at 1.4, the second from
        // "talk" at 2.0 to the end of "weather" at 3.2. Both cases must give the same times,
        // whichever service found the words.
        EXPECT_NEAR(a->start, 0.5, 1e-9);
        EXPECT_NEAR(a->end, 1.4, 1e-9);
        EXPECT_NEAR(b->start, 2.0, 1e-9);
        EXPECT_NEAR(b->end, 3.2, 1e-9);
        EXPECT_EQ(b->text, "talk about the weather.") << "the text stays";
        project.undo();
    }
}

class AIVoiceoverSyncFreezeTest : public AIVoiceoverSyncToolTest {
protected:
    void SetUp() override {
        AIVoiceoverSyncToolTest::SetUp();
        // A 2 s picture in a 4 s paragraph that becomes 6 s long must grow by 1 s: a freeze tail.
        MediaToolchain::shared().resolveIfNeeded();
        // The search for ffmpeg may still be going on, so events are turned until it ends or 30 s
        // have passed. Each test then checks for itself that a runtime was found.
        QElapsedTimer clock;
        clock.start();
        while (MediaToolchain::shared().isResolving() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        project.mutate([&](TimelineState& s) {
            EditClip& p = s.mainClips.edit(0);
            // The narration grows from 4 to 6 s, so the picture's share grows from 2 to 2 * 6 / 4
            // = 3 s. With the speed left alone, 1 s has to be held as a still.
            p.sourceDuration = 2;
            // Gives the picture a transition that has to move to the tail once the tail is the
            // last part.
            p.transitionAfter = ClipTransition::crossFade;
            s.audioTracks.edit(0).clips.edit(0).sourceDuration = 4;
        });
        project.removeAllUndoActions();
    }
    JSONValue freezing() const {
        JSONValue entry = paragraph({pictureFit("freeze")});
        JSONValue::Object object = *entry.objectValue();
        // paragraph() fixes the end at 10 s, so the entry is copied and its end set to the
        // shortened narration's 4 s.
        object["to"] = 4;
        return JSONValue(std::move(object));
    }
};

TEST_F(AIVoiceoverSyncFreezeTest, ATailHoldsTheLastFrameAndTakesThePicturesTransition) {
    ASSERT_TRUE(MediaToolchain::shared().runtime()) << "ffmpeg was not found";
    const auto job = sync(freezing());
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    ASSERT_EQ(stills.size(), 1u);
    EXPECT_TRUE(fs::exists(stills[0])) << "the still of an applied sync stays";
    // Half a frame of the picture's 24 fps before its old end at 2 s.
    ASSERT_EQ(frameTimes.size(), 1u);
    // 2 - 0.5 / 24 is about 1.979 s, inside the last frame. A request at exactly 2 s would lie on
    // the end of the used part.
    EXPECT_NEAR(frameTimes[0], 2 - 0.5 / 24, 1e-9);
    const TimelineState& after = project.state();
    ASSERT_EQ(after.mainClips.size(), 2u);
    const EditClip& held = after.mainClips[0];
    const EditClip& tail = after.mainClips[1];
    // A cross fade left here would fall between the picture and its own held frame.
    EXPECT_EQ(held.transitionAfter, ClipTransition::none);
    EXPECT_EQ(tail.transitionAfter, ClipTransition::crossFade);
    EXPECT_NEAR(tail.timelineStart, 2, 1e-9) << "the picture plays its old 2 s, the tail the rest";
    EXPECT_NEAR(tail.sourceDuration, 1, 1e-9);
    EXPECT_TRUE(tail.isMuted);
    ASSERT_TRUE(tail.stillImageURL);
    // The tail refers to the very file that was written, which is why an applied sync has to keep
    // it.
    EXPECT_EQ(FileURL::toPath(*tail.stillImageURL), stills[0]);
    EXPECT_EQ(asked.back(), "still fitted");
}

TEST_F(AIVoiceoverSyncFreezeTest, ACancelWhileTheStillIsMadeRemovesIt) {
    ASSERT_TRUE(MediaToolchain::shared().runtime()) << "ffmpeg was not found";
    holdStill = true;
    // 1922 is the first width above the limit of 1921.
    frameSize = QSize(1922, 1080);
    const TimelineState before = project.state();
    // holdStill keeps the job at this step, so the cancel after 50 ms meets a still in the making.
    const auto job = sync(freezing(), [](Tool& t) { t.cancel(); });
    EXPECT_EQ(job->status, AIJobs::Status::cancelled);
    EXPECT_EQ(detail(*job, "failure_stage"), "freeze_preparation");
    EXPECT_EQ(asked.back(), "still native") << "a picture wider than 1921 pixels keeps its size";
    ASSERT_EQ(stills.size(), 1u);
    EXPECT_FALSE(fs::exists(stills[0])) << "the still of a cancelled job goes";
    EXPECT_EQ(stops, (std::vector<std::string>{"still"}));
    EXPECT_TRUE(project.state() == before);
}

// Holds every worker of the analysis queue, where the application's reads of the job run, and
// of the shared pool, where its probes run, until it is let go. The workers share the hold's
// state rather than point at the hold: a worker let go may wake only after the next case's hold
// stands where this one stood.
class SyncAnalysisQueueHold {
public:
    // Fills both queues and returns once each worker is known to be stuck, or after the time
    // limit. Work added later then has to queue behind the hold.
    SyncAnalysisQueueHold() : state_(std::make_shared<State>()) {
        auto hold = [state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->held;
            state->wake.notify_all();
            // Waiting gives up the mutex, so the other workers can get in and be counted while
            // this one stands still.
            state->wake.wait(lock, [&] { return state->released; });
        };
        // One task for each of the two analysis workers. With a worker left free, the read under
        // test could run and end the wait by itself.
        for (int worker = 0; worker < 2; ++worker) MediaRead::analysis().add(hold);
        for (int worker = 0; worker < poolWorkers(); ++worker) QThreadPool::globalInstance()->start(hold);
        // A cancelled job of the case before may still end its real read on one worker: on a
        // busy machine that read takes seconds.
        std::unique_lock lock(state_->mutex);
        // A timeout is not reported here. holding() tells the test whether all workers were
        // caught.
        state_->wake.wait_for(lock, std::chrono::seconds(60), [this] { return state_->held == workers(); });
    }
    // Lets the workers go even when a failed check leaves the test early; otherwise they would
    // stay blocked for the tests that follow.
    ~SyncAnalysisQueueHold() { release(); }
    void release() {
        std::lock_guard lock(state_->mutex);
        // Releasing twice does no harm, as the flag is simply set again. The test releases by hand
        // and the destructor follows.
        state_->released = true;
        state_->wake.notify_all();
    }
    bool holding() {
        std::lock_guard lock(state_->mutex);
        // The count of held workers does not fall after a release, so the flag has to be asked as
        // well.
        return state_->held == workers() && !state_->released;
    }

private:
    static int poolWorkers() { return QThreadPool::globalInstance()->maxThreadCount(); }
    static int workers() { return 2 + poolWorkers(); }
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        int held = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_;
};

TEST_F(AIVoiceoverSyncFreezeTest, ACancelEndsEveryReadWaitOfTheApplicationAtOnce) {
    ASSERT_TRUE(MediaToolchain::shared().runtime()) << "ffmpeg was not found";
    struct Case {
        const char* wait;
        const char* stage;
    };
    // A cue for the alignment of the cue's own words to look for.
    SubtitleCue cue;
    cue.start = 1;
    cue.end = 3;
    cue.text = "Hello world";
    // The cue is in the project for all cases, but only the scriptWords case names it in the call.
    project.mutate([&](TimelineState& s) { s.subtitle = SubtitleDocumentModel({cue}); });
    project.removeAllUndoActions();
    for (const Case& c : {Case{"duration", "reading_audio"}, Case{"frame", "freeze_preparation"},
                          Case{"probe", "freeze_preparation"}, Case{"scriptWords", "subtitle_alignment"}}) {
        SCOPED_TRACE(c.wait);
        const TimelineState before = project.state();
        Tool::Services real = Tool::applicationServices(project);
        Tool::Services chosen = services();
        const bool aligning = std::string(c.wait) == "scriptWords";
        if (std::string(c.wait) == "duration") chosen.duration = real.duration;
        if (std::string(c.wait) == "frame") chosen.frame = real.frame;
        if (std::string(c.wait) == "probe") chosen.probe = real.probe;
        if (aligning) chosen.scriptWords = real.scriptWords;
        // The hold has to stand before the job starts, or the read could slip in ahead of it.
        SyncAnalysisQueueHold hold;
        ASSERT_TRUE(hold.holding());
        JSONValue paragraph = freezing();
        if (aligning) {
            JSONValue::Object object = *paragraph.objectValue();
            object["subtitles"] = JSONValue(JSONValue::Array{JSONValue(shortID(cue.id))});
            paragraph = JSONValue(std::move(object));
        }
        const JSONValue arguments = JSONValue::object(
            {{"paragraphs", JSONValue(JSONValue::Array{paragraph})}, {"language", "en"}});
        tool = Tool::start(AIToolArguments{arguments}, project, std::move(chosen));
        const AIToolResult answer = tool->run(jobs, AICallContext{std::string("A"), "AI", std::string("p1"), std::nullopt});
        auto job = jobs.job(*answer.payload["job_id"]->stringValue());
        // Until the cancel the job waits on the held read.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300) tavlen::testing::turnEvents(10);
        ASSERT_EQ(job->status, AIJobs::Status::running);
        EXPECT_EQ(tool->phase(), c.stage);
        tool->cancel();
        clock.restart();
        // The workers are held through this whole loop, so the read cannot finish and the cancel
        // itself has to end the job, within 5 s.
        while (job->status == AIJobs::Status::running && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(hold.holding()) << "the job ended while its read was still held";
        EXPECT_EQ(job->status, AIJobs::Status::cancelled);
        EXPECT_EQ(job->message.value_or(""), std::string(Tool::kCancelled));
        EXPECT_EQ(detail(*job, "failure_stage"), c.stage);
        // Released before the next case builds its own hold, which needs the same workers.
        hold.release();
        EXPECT_TRUE(project.state() == before);
        // A case that ends before a still is asked for has an empty list here; the probe case is
        // the one that gets past that step.
        for (const fs::path& still : stills) EXPECT_FALSE(fs::exists(still)) << "the still of a cancelled job goes";
        // The list is shared by the cases, so each one checks the stills of its own job.
        stills.clear();
    }
}

}  // namespace
}  // namespace tavlen
