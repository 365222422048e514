// The cloud voice-over run from its start to its end against the service's stand-in, the worker
// running while this thread pumps the Qt event loop: one job per recovery file and its id, the
// setup's notes and locale question, the fallback refusal, the batch loop's rules on a resume
// (what may proceed, what is taken from disk, what is done again), the project closed between
// batches, the payment that waits for the user's token in ask mode, and the local voice when no
// key or service is there. The stand-in's record of requests and the day's ledger judge what
// was quoted, sent and held.
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceCloudBatches.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/voiceover/AIVoiceoverTools.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"
#include "core/coding/CreditText.h"
#include "core/media/FileURL.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

namespace tavlen::testing {
namespace {

constexpr const char* kKey = cloudtest::kStandInKey;
const char* const kJobsPath = "/api/orvik/v1/jobs";
const char* const kQuotePath = "/api/orvik/v1/quote";

class PellamVoiceoverRunTest : public cloudtest::StandInSuite, protected AIWorkspaceParts {
protected:
    void SetUp() override {
        eventLoop();
        StandInSuite::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be looked at here before the set-up goes on.
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("espeak-ng");
        ORVIK_REQUIRE_TOOL("jq");
        // The catalogue is the application's shared one: another stand-in's must not be kept.
        PellamCatalogCache::shared().invalidate();
        folder_ = ownFolder();
        // Full access lets a run pay without asking. Tests about consent switch to ask mode before
        // they start a run.
        access.setMode(AIAccessMode::full);
        tools_.setRounds(&rounds_);
        // One fixed system voice keeps the choice of a local voice independent of what is
        // installed on the machine.
        tools_.setVoices([] {
            AILocalVoices voices;
            voices.systemVoices = {{"gmw/en-US", "English (America)", "en-US", AISystemVoice::Gender::male, 1, false}};
            return voices;
        });
        // Speaking is replaced by a one-second tone, and done is called before the function
        // returns. The reported length, 1.0, matches the tone, and the single word from 0.1 to 0.9
        // lies inside it.
        tools_.setSpeaker(
            [](const VoiceoverLine&, const AIVoiceoverInput&, const fs::path& url, AIVoiceoverTools::SpeakDone done) {
                std::system(
                    ("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -ac 1 " + shellQuoted(url.string()))
                        .c_str());
                done(AIVoiceoverTools::Output{url, 1.0, {TimedWord{"line", 0.1, 0.9, std::nullopt}}});
            });
        // The environment holds plain pointers to the fixture's own members, so those members must
        // outlive the runs that use them. It also lets a test swap one part, as the applied-record
        // test does with the job list.
        environment_.jobs = &jobs_;
        environment_.workspace = &workspace;
        environment_.grants = &grants;
        environment_.projects = &registry_;
        environment_.spend = &spend_;
        environment_.activity = &activity_;
        environment_.tools = &tools_;
        environment_.rounds = &rounds_;
        environment_.access = &access;
        environment_.confirmations = &confirmations;
        environment_.rechargeURL = [] { return std::optional<std::string>(); };
        // The result is handed back untouched, so a finished run here doesn't trigger a save of
        // the project.
        environment_.saveIfNeverSaved = [](const AICallContext&, AIToolResult result) { return result; };
        // The requested seconds are ignored and each wait takes about 5 ms. The stop is looked at
        // after the pause, and throwing PellamCancelled then is how a waiting poll is broken off.
        environment_.sleep = [](double, std::stop_token stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (stop.stop_requested()) throw PellamCancelled();
        };
    }

    // Both the catalogue cache and the table of active jobs are shared by the whole process, so
    // leftovers would reach the next test.
    void TearDown() override {
        PellamCatalogCache::shared().invalidate();
        PellamVoiceoverRun::activeJobs().clear();
    }

    VideoEditProject& project() { return registry_.primary(); }

    AIVoiceoverInput inputOf(const std::vector<std::string>& lines, double speed = 1) {
        AIVoiceoverInput input;
        for (const std::string& line : lines) input.lines.push_back({line, std::nullopt});
        input.speed = speed;
        input.language = "en";
        input.requestedVoice = "Rachel";
        input.choice.engine = AIVoiceChoice::Pellam{"Rachel"};
        // The generation is taken when the input is made. A later startNewDocumentGeneration makes
        // it differ from the project's, which is how a run can tell that its document is gone.
        input.generation = project().documentGeneration();
        input.folder = folder_;
        return input;
    }

    // The key and locale callbacks leave traces, keyReads_ and localesAsked_, so tests can prove
    // that something was not asked for. Transcription answers with no words.
    PellamVoiceServices services() {
        PellamVoiceServices made;
        made.api = standInAPI();
        made.key = [this] {
            ++keyReads_;
            return std::string(kKey);
        };
        made.locale = [this](const std::string& language) {
            localesAsked_.push_back(language);
            return std::string("en-US");
        };
        made.transcribe = [](const fs::path&, const std::string&, std::stop_token) { return std::vector<TimedWord>(); };
        return made;
    }

    std::shared_ptr<PellamVoiceoverRun> runOf(AIVoiceoverInput input,
                                              std::unique_ptr<PellamVoiceRecovery> recovery = {},
                                              bool generateMissing = true,
                                              std::optional<PellamVoiceServices> given = std::nullopt) {
        // Services passed by the test replace the counting ones completely, so keyReads_ stays
        // untouched unless the test's own callback counts.
        return PellamVoiceoverRun::make(environment_, std::move(input), project(), registry_.shortID(project()),
                                        std::move(recovery), generateMissing, given ? std::move(*given) : services());
    }

    // Starts the run and pumps the event loop until its job ended and its clean-up ran.
    std::shared_ptr<AIJobs::Job> runToEnd(const std::shared_ptr<PellamVoiceoverRun>& run,
                                          std::optional<std::string> token = std::nullopt) {
        const AIToolResult answer = run->start(context_, std::move(token));
        const std::string* id = answer.payload.stringMember("job_id");
        // Without a job id there is nothing to wait for, so the answer is put in the failure text
        // and null is returned. Callers check the job with ASSERT_TRUE before they use it.
        if (!id) {
            ADD_FAILURE() << answer.payload.encodedString();
            return nullptr;
        }
        std::shared_ptr<AIJobs::Job> job = jobs_.job(*id);
        waitForEnd(*run, job);
        return job;
    }

    // Two conditions have to clear: the job's status and the run's entry in activeJobs. A job can
    // show its end before its clean-up has run, and checks on released holds or on the activity
    // list would then come too early.
    void waitForEnd(const PellamVoiceoverRun& run, const std::shared_ptr<AIJobs::Job>& job) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (job->status == AIJobs::Status::running ||
               PellamVoiceoverRun::activeJobs().contains(run.recoveryFile().string())) {
            // Work queued to this thread runs only when its events are processed, so the wait has
            // to pump instead of blocking.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The limit turns a hang into a reported failure. The function then simply returns,
            // and the caller's own checks on the job follow.
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "the run never ended";
                return;
            }
        }
        // Some extra rounds deliver events that were queued by the last ones handled, so that late
        // updates have arrived before the test looks.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    static std::string detailText(const AIJobs::Job& job) { return job.statusJSON().encodedString(); }
    static std::string jqOfJob(const AIJobs::Job& job, const std::string& filter) {
        return jqOf(job.statusJSON(), filter);
    }

    // The sum covers all days in the ledger, so a test that runs past midnight still counts
    // everything. An empty ledger gives 0.
    double spentToday() const {
        const auto& days = spend_.ledger().days;
        return std::accumulate(days.begin(), days.end(), 0.0,
                               [](double sum, const auto& day) { return sum + day.second; });
    }

    // A finished first run's record of `lines`, every batch generated and downloaded by the
    // cloud batches themselves, nothing inserted; the stand-in's records cleared.
    std::unique_ptr<PellamVoiceRecovery> generatedRecord(const std::vector<std::string>& lines) {
        const PellamCatalog catalog = standInAPI().models(kKey);
        const PellamModel* model = catalog.model("pellam-voice-1", "voice");
        EXPECT_NE(model, nullptr);
        // The counter gives each record a folder of its own. Active jobs are keyed by the recovery
        // file's path, so two records with one path would be taken for the same job.
        const fs::path file =
            folder_ / ("Voiceover-" + std::to_string(records_++) + ".recovery") / PellamVoiceCheckpoint::fileName;
        auto recovery = PellamVoiceRecovery::make(inputOf(lines), project(),
                                                  PellamVoicePlan::make(lines, *model, "Rachel", "en-US"), file);
        recovery->save();
        {
            // This runs on the test's thread without a run around it: the project check always
            // says yes, and work meant for another thread is carried out on the spot. The inner
            // block ends the batches object, which refers to the recovery, before the recovery is
            // returned.
            PellamVoiceCloudBatches batches(
                *recovery, std::nullopt, standInAPI(), kKey, nullptr, [] { return true; }, spend_,
                [](const std::function<void()>& work) { work(); });
            batches.sleep = environment_.sleep;
            for (std::size_t i = 0; i < recovery->value.batches.size(); ++i) EXPECT_TRUE(batches.rawFile(i, true));
            // Holds that were not spent go back here, so a later spentToday() starts from what was
            // really charged.
            batches.releaseBudget();
        }
        // From here an empty list of requests means that the resumed run sent nothing, since the
        // requests that made the record are forgotten.
        s().clearReceived();
        return recovery;
    }

    // Saving and loading gives the run a separate copy that went through the file, as in a real
    // resume. Changes a test made to the record in memory are therefore part of what is resumed.
    static std::unique_ptr<PellamVoiceRecovery> reloaded(const PellamVoiceRecovery& recovery) {
        recovery.save();
        return std::make_unique<PellamVoiceRecovery>(PellamVoiceRecovery::load(recovery.file));
    }

    fs::path folder_;
    OpenProjects registry_;
    AISession session_;
    AIRounds rounds_;
    AIJobs jobs_;
    // Members are built in the order they are declared, so the registry, session and jobs given to
    // the tools must stay above this line.
    AIVoiceoverTools tools_{registry_, session_, workspace, jobs_};
    PellamSpendStore spend_{store};
    PellamGenerationActivity activity_;
    PellamVoiceoverEnvironment environment_;
    std::optional<AICallContext> context_ = AICallContext{"session-1", "Test", std::nullopt, std::nullopt};
    int keyReads_ = 0;
    std::vector<std::string> localesAsked_;
    int records_ = 0;
    bool closed_ = false;
};

TEST(AIJobStatusWords, NeedsConfirmationIsAnEndedStatusWithItsWord) {
    EXPECT_EQ(AIJobs::rawValue(AIJobs::Status::needsConfirmation), "needs_confirmation");
    EXPECT_EQ(AIJobs::statusFromRaw("needs_confirmation"), AIJobs::Status::needsConfirmation);
    AIJobs jobs;
    auto job = jobs.registerJob(AIJobs::Kind::voiceover, std::nullopt, [] {});
    // The live detail is offered while the job runs. Once end has been called, statusJSON must
    // show the final detail, here the token, and nothing of this callback.
    job->liveDetail = [] { return JSONValue::Object{{"live", true}}; };
    job->end(AIJobs::Status::needsConfirmation, "Approve?", JSONValue::object({{"confirm_token", "abc"}}));
    // Waiting for consent counts as an end: the job leaves the running list although nothing has
    // failed or been done.
    EXPECT_TRUE(jobs.runningJobs().empty());
    const JSONValue shown = job->statusJSON();
    EXPECT_EQ(*shown.stringMember("status"), "needs_confirmation");
    EXPECT_EQ(*shown.stringMember("confirm_token"), "abc");
    EXPECT_FALSE(shown["live"]) << "an ended job shows no live detail";
}

TEST(PellamVoiceoverRunErrors, CancellationsAreFoundThroughEveryWrapping) {
    // Builds one layer of wrapping. Calling it on its own result gives the double wrapping that
    // the search has to see through.
    const auto wrapped = [](PellamVoiceCheckpoint::Stage stage, std::exception_ptr inner) {
        return std::make_exception_ptr(PellamVoiceProcessingError(stage, std::move(inner)));
    };
    const std::exception_ptr stopped =
        std::make_exception_ptr(PellamJobError::stopped(PellamJobError::Stop::nothingCharged));
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool cancellation;
    };
    // The type alone doesn't decide: a stopped PellamJobError is a cancellation while a timed-out
    // one is not, and a wrapper counts only if its cause does. A null pointer must be answered
    // with false and not rethrown.
    const std::vector<Case> cases{
        {"the run's own stop", std::make_exception_ptr(PellamVoiceCancelled()), true},
        {"the client's stop", std::make_exception_ptr(PellamCancelled()), true},
        {"a reader's stop", std::make_exception_ptr(AudioWindowReader::CancellationError()), true},
        {"a stopped cloud job", stopped, true},
        {"a stopped job wrapped twice",
         wrapped(PellamVoiceCheckpoint::Stage::download, wrapped(PellamVoiceCheckpoint::Stage::localSplit, stopped)),
         true},
        {"a timed-out job", std::make_exception_ptr(PellamJobError::timedOut()), false},
        {"a tool error", std::make_exception_ptr(AIToolError("No.")), false},
        {"a tool error wrapped",
         wrapped(PellamVoiceCheckpoint::Stage::insertion, std::make_exception_ptr(AIToolError("No."))), false},
        {"a network failure", std::make_exception_ptr(PellamFailure::network("down")), false},
        {"nothing", nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PellamVoiceoverRun::isCancellation(c.error), c.cancellation) << c.name;
}

TEST(PellamVoiceoverRunErrors, FailureTextsAreTheMessagesTheAIReads) {
    const PellamFailure network = PellamFailure::network("connection refused");
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string text;
    };
    // Texts are compared with those the error types produce themselves. A wrapper adds nothing of
    // its own: the file-write case must read "Disk full." without naming the stage.
    const std::vector<Case> cases{
        {"a tool error", std::make_exception_ptr(AIToolError("Pellam offers no voice model right now.")),
         "Pellam offers no voice model right now."},
        {"a job error", std::make_exception_ptr(PellamJobError::timedOut()), PellamJobError::timedOut().message()},
        {"a client failure reads as a request failure", std::make_exception_ptr(network),
         PellamJobError::request(network).message()},
        {"a budget problem", std::make_exception_ptr(PellamVoiceBudgetProblem(5)),
         PellamVoiceBudgetProblem::dailyBudgetRefusal},
        {"a processing error says its cause",
         std::make_exception_ptr(PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage::fileWrite,
                                                            std::make_exception_ptr(AIToolError("Disk full.")))),
         "Disk full."},
    };
    for (const Case& c : cases) EXPECT_EQ(PellamVoiceoverRun::failureText(c.error), c.text) << c.name;
    // This part of the wording is fixed separately because the fallback test further down looks
    // for the same words in the job's detail.
    EXPECT_NE(PellamVoiceoverRun::failureText(std::make_exception_ptr(network)).find("Could not reach Pellam"),
              std::string::npos);
}

TEST_F(PellamVoiceoverRunTest, AnAppliedRecordFinishesAtOnceWithoutTheKeyAndJobIdsCountEveryKind) {
    struct Case {
        int jobsBefore;
        const char* id;
    };
    // Two jobs of another kind registered first make the third one voiceover-3, so the number
    // counts all jobs in the list and not the voice-overs alone.
    for (const Case c : {Case{0, "voiceover-1"}, Case{2, "voiceover-3"}}) {
        SCOPED_TRACE(c.id);
        AIJobs fresh;
        // A fresh list for each pass makes the numbering start again, and the run gets it through
        // the environment.
        environment_.jobs = &fresh;
        for (int i = 0; i < c.jobsBefore; ++i) fresh.registerJob(AIJobs::Kind::exportVideo, std::nullopt, [] {});
        auto recovery = std::make_unique<PellamVoiceRecovery>(
            folder_ / ("Voiceover-applied-" + std::to_string(c.jobsBefore) + ".recovery") /
                PellamVoiceCheckpoint::fileName,
            freshCheckpoint(folder_, 2));
        // A stored applied result is what lets the run end at once. Its members must come back
        // unchanged in the job's detail, which shows that nothing was inserted a second time.
        recovery->value.applied = JSONValue::object({{"added", JSONValue::array({"a1", "a2"})}, {"already", 1}});
        // An issue left from an earlier attempt, to show that a run which ends well removes it.
        recovery->value.issue = PellamVoiceCheckpoint::Issue{PellamVoiceCheckpoint::Stage::insertion, 1, "old"};
        recovery->save();
        keyReads_ = 0;
        auto run = runOf(inputOf({"Line number 0", "Line number 1"}), std::move(recovery), false);
        const AIToolResult answer = run->start(context_);
        EXPECT_FALSE(answer.isError);
        EXPECT_FALSE(answer.changedProject);
        EXPECT_EQ(*answer.payload.stringMember("status"), "started");
        EXPECT_EQ(*answer.payload.stringMember("job_id"), c.id);
        EXPECT_EQ(*answer.payload.stringMember("provider"), "Pellam");
        EXPECT_EQ(*answer.payload.stringMember("recovery_file"), run->recoveryFile().string());
        EXPECT_EQ(*answer.payload.stringMember("next_step"), PellamVoiceoverRun::startedNextStep);
        const auto job = fresh.job(c.id);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->kind, AIJobs::Kind::voiceover);
        EXPECT_EQ(job->session, "session-1");
        EXPECT_EQ(run->status()->aiJobID(), c.id);
        // Checked straight after start, before any event is pumped, because the row leaves the
        // list once the run has ended.
        EXPECT_TRUE(activity_.contains(run->status().get())) << "listed while it runs";
        waitForEnd(*run, job);
        EXPECT_EQ(job->status, AIJobs::Status::done);
        EXPECT_EQ(job->message, PellamVoiceoverRun::alreadyInsertedText);
        EXPECT_EQ(jqOfJob(*job, "[.added, .already]"), "[[\"a1\",\"a2\"],1]") << detailText(*job);
        EXPECT_EQ(keyReads_, 0);
        EXPECT_FALSE(run->recovery()->value.issue) << "the old issue is cleared";
        EXPECT_TRUE(s().received().empty());
        EXPECT_FALSE(activity_.contains(run->status().get())) << "a row without an issue leaves the list";
        // The local list dies at the end of this pass, so the environment must stop pointing at
        // it.
        environment_.jobs = &jobs_;
    }
}

// The flag holds the first run inside its key callback, so it is certainly still active when the
// second one starts. The callback refers to this local, which is why the test waits for the run's
// end before it returns.
TEST_F(PellamVoiceoverRunTest, TwoStartsForOneRecoveryFileGiveOneJob) {
    std::atomic<bool> release = false;
    PellamVoiceServices slow = services();
    slow.key = [&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::string(kKey);
    };
    auto recovery = generatedRecord({"One line only."});
    recovery->value.batches[0].rawFile.reset();  // so the run needs the cloud (and the key) again
    // Both runs load the same file, each into its own recovery object, so the path is what they
    // have in common.
    auto first = runOf(inputOf({"One line only."}), reloaded(*recovery), false, slow);
    auto second = runOf(inputOf({"One line only."}), reloaded(*recovery), false, slow);
    ASSERT_EQ(first->recoveryFile(), second->recoveryFile());

    const AIToolResult started = first->start(context_);
    const std::string id = *started.payload.stringMember("job_id");
    const AIToolResult again = second->start(context_);
    // The whole text is compared: the second answer carries just the status and the first job's
    // id, without the provider and the other members of a real start.
    EXPECT_EQ(again.payload.encodedString(),
              JSONValue::object({{"status", "started"}, {"job_id", id}}).encodedString());
    EXPECT_EQ(jobs_.runningJobs().size(), 1u);
    EXPECT_FALSE(second->job()) << "the second run registered nothing";
    // Must come before the wait, or the first run would sit in its key callback until the time
    // limit.
    release = true;
    waitForEnd(*first, jobs_.job(id));
    // Which end it was doesn't matter here; the test is about there being one job and about that
    // job not hanging.
    EXPECT_NE(jobs_.job(id)->status, AIJobs::Status::running);
}

// Batches 1 and 2 have their audio on disk and could be processed, but the loop goes in order and
// batch 0 may not be generated without permission. So the run stops there with no outputs, asks
// for neither key nor quote, and leaves the ledger as it was.
TEST_F(PellamVoiceoverRunTest, AResumeWithoutGenerateMissingStopsAtTheFirstNeverSubmittedBatch) {
    auto recovery = generatedRecord({"The first line is here.", "The second line.", "And the third one."});
    const double spent = spentToday();
    ASSERT_EQ(recovery->value.batches.size(), 3u);
    // Batch 0 as if never generated; batch 2 keeps its audio but must not be looked at.
    recovery->value.batches[0] = {};
    // A copy taken before the run, so that the whole batch can be compared afterwards and not just
    // one of its fields.
    const auto later = recovery->value.batches[2];
    auto run = runOf(inputOf({"The first line is here.", "The second line.", "And the third one."}),
                     reloaded(*recovery), false);
    const auto job = runToEnd(run);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    EXPECT_EQ(job->message, PellamVoiceoverRun::partialText);
    EXPECT_TRUE(run->recovery()->value.outputs.empty()) << "no batch after the stop was processed";
    EXPECT_EQ(run->recovery()->value.batches[2], later);
    EXPECT_TRUE(s().received("POST", kJobsPath).empty());
    EXPECT_TRUE(s().received("POST", kQuotePath).empty());
    EXPECT_EQ(keyReads_, 0) << "nothing needed the service";
    EXPECT_EQ(jq(run->recoveryFile(), ".batches[0].submitted"), "false") << "the record was saved";
    EXPECT_EQ(spentToday(), spent);
}

TEST_F(PellamVoiceoverRunTest, ASubmittedBatchIsFollowedWithoutGenerateMissingAndADeletedLineIsMadeAgain) {
    auto recovery = generatedRecord({"A line that was sent.", "A line already made."});
    const double spent = spentToday();
    ASSERT_EQ(recovery->value.batches.size(), 2u);
    // Batch 0: submitted with its job id, its result and file lost: only its job gives them back.
    PellamVoiceCheckpoint::Batch& sent = recovery->value.batches[0];
    // The job id is the one thing left that leads to the audio already paid for. The run has to
    // ask for that job again, and no permission to generate is needed because nothing new is
    // bought.
    ASSERT_TRUE(sent.serverID);
    const std::string jobID = *sent.serverID;
    sent.remote.reset();
    sent.rawFile.reset();
    sent.retryable = false;
    // Batch 1: its line file deleted from disk, so the batch is processed again from its file.
    const fs::path gone = folder_ / "gone line.m4a";
    // The output names a file that was never created. An entry in the record is therefore not
    // enough: the line counts as made only if its file exists.
    recovery->value.outputs[1] = {FileURL::fromPath(gone), 1.0, {}};
    auto run = runOf(inputOf({"A line that was sent.", "A line already made."}), reloaded(*recovery), false);
    const auto job = runToEnd(run);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, AIJobs::Status::done) << detailText(*job);
    EXPECT_TRUE(s().received("POST", kJobsPath).empty()) << "nothing was sent again";
    EXPECT_FALSE(s().received("GET", std::string(kJobsPath) + "/" + jobID).empty()) << "the sent job was followed";
    const PellamVoiceCheckpoint& after = run->recovery()->value;
    ASSERT_EQ(after.outputs.size(), 2u);
    for (const auto& [line, output] : after.outputs) {
        const std::optional<fs::path> file = FileURL::toPath(output.url);
        ASSERT_TRUE(file);
        EXPECT_TRUE(fs::exists(*file)) << "line " << line;
        // The line must have been made again at another path, so the stale entry was replaced and
        // not just kept.
        EXPECT_NE(*file, gone);
    }
    // Following an old job and cutting a file already on disk cost nothing, so the ledger must not
    // move.
    EXPECT_EQ(spentToday(), spent);
}

TEST_F(PellamVoiceoverRunTest, TheProjectClosedBetweenTwoBatchesStopsBeforeTheNextAtTheInsertionStage) {
    auto recovery = generatedRecord({"The first batch.", "The second batch."});
    ASSERT_EQ(recovery->value.batches.size(), 2u);
    auto run = runOf(inputOf({"The first batch.", "The second batch."}), reloaded(*recovery), false);
    // The first batch's local processing begins with the row's finishing phase: the project
    // gets another document then, before the loop comes to the second batch.
    QObject::connect(run->status().get(), &PellamMediaStatus::progressChanged, [this, &run] {
        // Progress can be missing, so it is tested before its phase is read. The signal may come
        // several times in the finishing phase, and closed_ makes sure that the document changes
        // once.
        const auto& progress = run->status()->progress();
        if (progress && progress->phase.kind == CloudJobPhase::Case::finishing && !closed_) {
            closed_ = true;
            // The project's generation no longer matches the number in the run's input, which the
            // run treats as a closed project.
            project().startNewDocumentGeneration();
        }
    });
    const auto job = runToEnd(run);
    ASSERT_TRUE(job);
    EXPECT_TRUE(closed_);
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    EXPECT_EQ(job->message, PellamVoiceoverRun::closedBetweenBatchesText);
    // The cloud work was done, so the failure belongs to the insertion stage and not to cloud
    // generation.
    EXPECT_EQ(jqOfJob(*job, ".failure_stage"), "\"insertion\"") << detailText(*job);
    const PellamVoiceCheckpoint& after = run->recovery()->value;
    // The change came while batch 0 was being processed. That batch is still finished, and the
    // check before batch 1 stops the run, so work already done remains for a later resume.
    EXPECT_TRUE(after.outputs.contains(0)) << "the first batch's line is kept";
    EXPECT_FALSE(after.outputs.contains(1));
    EXPECT_TRUE(activity_.contains(run->status().get())) << "a failed row stays listed";
}

TEST_F(PellamVoiceoverRunTest, TheSpeedNoteIsAddedOnlyWhenTheSpeedIsNotOne) {
    // Ask mode ends the setup at the quote, so nothing is generated here.
    access.setMode(AIAccessMode::ask);
    struct Case {
        double speed;
        std::optional<std::string> note;
    };
    // A speed of 1.25 must bring the note and a speed of 1 must leave it empty. Both the run's
    // input and the record are checked, because a resume reads the record.
    for (const Case& c : {Case{1.25, std::string(PellamVoiceoverRun::speedNote)}, Case{1, std::nullopt}}) {
        SCOPED_TRACE(c.speed);
        auto run = runOf(inputOf({"Speed matters here."}, c.speed));
        const auto job = runToEnd(run);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->status, AIJobs::Status::needsConfirmation) << detailText(*job);
        EXPECT_EQ(run->input().choice.note, c.note);
        EXPECT_EQ(run->recovery()->value.input.note, c.note) << "the record holds the note";
    }
}

TEST_F(PellamVoiceoverRunTest, ACloneAsksForALocaleOnlyWhenABatchHoldsSeveralLines) {
    access.setMode(AIAccessMode::ask);
    // The tone lasts 12 seconds and the clone uses 0 to 10, so the range lies inside the file.
    const fs::path source = folder_ / "speaker.wav";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=300:duration=12 -ac 1 " +
                           shellQuoted(source.string()))
                              .c_str()),
              0);
    const std::string longLine(420, 'a');
    std::string spoken;
    for (int i = 0; i < 60; ++i) spoken += "word" + std::to_string(i) + " ";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::size_t locales;
    };
    // One line alone needs no locale. Two short lines share a batch, so the locale is asked for
    // once, not once per line.
    const std::vector<Case> cases{
        {"one line", {"Hello from the clone."}, 0},
        {"two short lines packed in one batch", {"Hello there.", "Goodbye now."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise still hold the question from the
        // case before.
        localesAsked_.clear();
        AIVoiceoverInput input = inputOf(c.lines);
        input.clone = AIVoiceoverInput::Clone{source, 0, 10};
        auto run = runOf(input);
        const auto job = runToEnd(run);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->status, AIJobs::Status::needsConfirmation) << detailText(*job);
        EXPECT_EQ(localesAsked_.size(), c.locales);
        if (!localesAsked_.empty()) {
            // The question carries the input's language, "en", and not the locale that comes back,
            // "en-US".
            EXPECT_EQ(localesAsked_.front(), "en");
        }
        EXPECT_EQ(run->recovery()->value.plan.model.kind, "voice_clone");
        EXPECT_TRUE(s().received("POST", "/api/orvik/v1/uploads").empty()) << "nothing uploaded before consent";
    }
}

// A clone can't be replaced by a stock or local voice, so the run must fail rather than fall back.
// It does so before a record exists and before anything is quoted.
TEST_F(PellamVoiceoverRunTest, NoCloneModelInTheCatalogueFailsThroughTheFallbackRefusal) {
    const std::vector<std::pair<std::string, std::string>> auth{{"Authorization", std::string("Bearer ") + kKey}};
    const auto reply = s().call("GET", s().url("/api/orvik/v1/models"), nullptr, auth);
    ASSERT_EQ(reply.status, 200);
    JSONValue catalogue = JSONValue::decode(reply.body);
    JSONValue::Array kept;
    // Models without a kind are kept too; the filter drops voice_clone and nothing else.
    for (const JSONValue& model : *catalogue["models"]->arrayValue())
        if (const std::string* kind = model.stringMember("kind"); !kind || *kind != "voice_clone")
            kept.push_back(model);
    JSONValue::Object members = *catalogue.objectValue();
    members["models"] = JSONValue(std::move(kept));
    s().control(JSONValue::object({{"catalogue", JSONValue(std::move(members))}}));

    const fs::path source = folder_ / "speaker.wav";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=300:duration=12 -ac 1 " +
                           shellQuoted(source.string()))
                              .c_str()),
              0);
    AIVoiceoverInput input = inputOf({"Hello from the clone."});
    input.clone = AIVoiceoverInput::Clone{source, 0, 10};
    auto run = runOf(input);
    const auto job = runToEnd(run);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    EXPECT_EQ(job->message, "Pellam offers no voice_clone model right now.");
    EXPECT_FALSE(run->recovery()) << "no record is made";
    EXPECT_TRUE(s().received("POST", kQuotePath).empty());
}

// Three runs share one recovery file: the first gets a quote and a token, the second brings a
// wrong token, and the third brings the right one and pays. The ledger and the list of sent jobs
// are checked after each, so money moves in the last step and not before.
TEST_F(PellamVoiceoverRunTest, AskModeQuotesAndWaitsForTheTokenThatThenPays) {
    access.setMode(AIAccessMode::ask);
    const std::vector<std::string> lines{"The harbour opens at six.", "Boats leave on the hour.", "Bring a coat."};
    auto first = runOf(inputOf(lines));
    const auto asked = runToEnd(first);
    ASSERT_TRUE(asked);
    ASSERT_EQ(asked->status, AIJobs::Status::needsConfirmation) << detailText(*asked);
    EXPECT_EQ(spentToday(), 0) << "nothing is held before the user agrees";
    EXPECT_TRUE(s().received("POST", kJobsPath).empty());
    EXPECT_FALSE(s().received("POST", kQuotePath).empty()) << "the batches were quoted";
    // jq prints the string with its quotes. The quoted form is kept for comparing with later jq
    // output, and the bare form is what a user would pass on.
    const std::string token = jqOfJob(*asked, ".confirm_token");
    ASSERT_EQ(token.size(), 8u) << detailText(*asked);  // six letters in quotes
    const std::string bare = token.substr(1, 6);
    // The quoted sum is kept, since the message must show it and the paid run must charge exactly
    // that much.
    const double total = *asked->statusJSON()["credits_needed"]->doubleValue();
    EXPECT_GT(total, 0);
    EXPECT_EQ(jqOfJob(*asked, ".line_count"), "3");
    EXPECT_NE(asked->message->find("3 lines"), std::string::npos) << *asked->message;
    EXPECT_NE(asked->message->find("\"Rachel\""), std::string::npos) << *asked->message;
    EXPECT_NE(asked->message->find(formatCredits(total) + " credits"), std::string::npos) << *asked->message;
    EXPECT_EQ(jqOfJob(*asked, ".recovery_file"), "\"" + first->recoveryFile().string() + "\"");
    const std::string nextStep = jqOfJob(*asked, ".next_step");
    // The hint has to be usable as it stands: the file to resume, the permission to generate, and
    // the token together. Without generate_missing a resume would stop at the first batch never
    // submitted.
    EXPECT_NE(
        nextStep.find("resume=" + first->recoveryFile().string() + " generate_missing=true confirm_token=" + bare),
        std::string::npos)
        << nextStep;
    // A quote must not mark a batch as submitted, or the next run would look for a job that
    // doesn't exist.
    EXPECT_EQ(jq(first->recoveryFile(), "[.batches[].submitted] | any"), "false");
    EXPECT_FALSE(activity_.contains(first->status().get()));

    // A token it did not issue asks again, saying why; still nothing paid.
    s().clearReceived();
    auto wrong =
        runOf(inputOf(lines), std::make_unique<PellamVoiceRecovery>(PellamVoiceRecovery::load(first->recoveryFile())));
    const auto again = runToEnd(wrong, std::string("zzzzzz"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, AIJobs::Status::needsConfirmation);
    // The payment is unchanged, so the pending token is shown again and the wrong attempt doesn't
    // make it invalid.
    EXPECT_EQ(jqOfJob(*again, ".confirm_token"), token) << "the pending token of the same payment";
    EXPECT_EQ(jqOfJob(*again, ".confirm_token_refused"),
              "\"" + *AIConfirmations::refusalText(AIConfirmations::Outcome::unknown) + "\"");
    EXPECT_TRUE(s().received("POST", kJobsPath).empty());
    EXPECT_EQ(spentToday(), 0);

    // The user's token: the same batches are reserved, sent once each and paid.
    s().clearReceived();
    // A new run is needed because the second one has ended. It loads the same file, so the plan
    // that was quoted is the plan that gets paid.
    auto resumed =
        runOf(inputOf(lines), std::make_unique<PellamVoiceRecovery>(PellamVoiceRecovery::load(first->recoveryFile())));
    const auto paid = runToEnd(resumed, bare);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->status, AIJobs::Status::done) << detailText(*paid);
    // One request for each of the three batches. The list was cleared just before, so the count is
    // this run's alone.
    EXPECT_EQ(s().received("POST", kJobsPath).size(), 3u);
    // The holds became charges of the same total; a hold counted next to its charge would show up
    // here as too much.
    EXPECT_NEAR(spentToday(), total, 1e-9) << "what was charged stays counted, nothing more";
    EXPECT_EQ(jq(resumed->recoveryFile(), "[.batches[].submitted] | all"), "true");

    // The token was good once.
    EXPECT_EQ(confirmations.verify(bare, "anything"), AIConfirmations::Outcome::used);
}

TEST_F(PellamVoiceoverRunTest, FullAccessPaysWithinTheDailyBudgetAndReleasesWhatItHeld) {
    const std::vector<std::string> lines{"Full access line one.", "Full access line two."};
    // No recovery is passed, so the run plans and creates its own record and goes from quote to
    // insertion without stopping.
    auto run = runOf(inputOf(lines));
    const auto job = runToEnd(run);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, AIJobs::Status::done) << detailText(*job);
    EXPECT_EQ(s().received("POST", kJobsPath).size(), 2u);
    EXPECT_EQ(keyReads_, 1) << "the setup's key serves the whole run";
    const double charged = std::accumulate(run->recovery()->value.batches.begin(), run->recovery()->value.batches.end(),
                                           0.0, [](double sum, const auto& batch) { return sum + batch.charged; });
    // The ledger must equal the charges noted in the batches. A hold left standing after the end
    // would make it larger.
    EXPECT_NEAR(spentToday(), charged, 1e-9);
    EXPECT_EQ(run->status()->modelTitle(), run->recovery()->value.plan.model.title);
    EXPECT_TRUE(grants.allows(run->recoveryFile())) << "the AI may read its recovery folder";
}

TEST_F(PellamVoiceoverRunTest, ACancelDuringAJobEndsCancelledAndCleansUpWhatItHeld) {
    // A slow first job, so that the cancel comes while it runs; the service refunds it.
    s().control(JSONValue::object({{"running_polls", 100000}}));
    auto run = runOf(inputOf({"Cancelled line one.", "Cancelled line two.", "Cancelled line three."}));
    // The run is started by hand here and not with runToEnd, because the test has to act in the
    // middle of it.
    const AIToolResult answer = run->start(context_);
    const auto job = jobs_.job(*answer.payload.stringMember("job_id"));
    ASSERT_TRUE(job);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The cancel has to come after the first job was sent, so the loop waits for the request
    // itself. The time limit keeps it from waiting forever, and the ASSERT after it then stops the
    // test.
    while (s().received("POST", kJobsPath).empty() && std::chrono::steady_clock::now() < limit) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(s().received("POST", kJobsPath).size(), 1u);
    // One of three batches has been sent, but the amounts for all of them were reserved
    // beforehand.
    EXPECT_GT(spentToday(), 0) << "every batch's quote is held";
    job->cancelAction();
    waitForEnd(*run, job);
    EXPECT_EQ(job->status, AIJobs::Status::cancelled) << detailText(*job);
    EXPECT_EQ(s().received("POST", kJobsPath).size(), 1u) << "no batch is sent after the cancel";
    // What stays counted is the amount still uncertain for batch 0, the one batch that was sent.
    // Batches 1 and 2 never reached the service, so their holds must be gone completely.
    EXPECT_NEAR(spentToday(), run->recovery()->value.batches[0].uncertain, 1e-9)
        << "the holds of the batches never sent were given back after the cancel";
    EXPECT_FALSE(PellamVoiceoverRun::activeJobs().contains(run->recoveryFile().string()));
    EXPECT_FALSE(activity_.contains(run->status().get()));
}

TEST_F(PellamVoiceoverRunTest, WithoutAKeyOrAServiceALocalVoiceSpeaksAndNothingIsHeld) {
    struct Case {
        const char* name;
        std::function<void(PellamVoiceServices&)> change;
        std::string reason;
    };
    // The two key cases fail before the service is asked for anything, and the third fails on the
    // first contact with it. All must lead to a local voice, with the cause named in the job's
    // detail.
    const std::vector<Case> cases{
        {"no key stored",
         [](PellamVoiceServices& given) {
             // The return type is written out because a lambda that only throws would be taken to
             // return nothing and would not fit the key callback.
             given.key = []() -> std::string { throw AIToolError("No Pellam API key is set."); };
         },
         "No Pellam API key is set."},
        {"the keyring refuses",
         [](PellamVoiceServices& given) {
             given.key = []() -> std::string { throw AIToolError("Orvik needs permission to read the Pellam key."); };
         },
         "Orvik needs permission to read the Pellam key."},
        {"the service cannot be reached",
         [](PellamVoiceServices& given) {
             given.api = standInAPI();
             given.api.base = "https://127.0.0.1:9/api/orvik/v1";
         },
         "Could not reach Pellam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A catalogue kept from an earlier pass could be used without contacting the service, and
        // the unreachable case would then not fail where it should.
        PellamCatalogCache::shared().invalidate();
        s().clearReceived();
        PellamVoiceServices given = services();
        c.change(given);
        auto run = runOf(inputOf({"Spoken locally instead."}), nullptr, true, given);
        const auto job = runToEnd(run);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->status, AIJobs::Status::done) << detailText(*job);
        EXPECT_NE(detailText(*job).find(c.reason), std::string::npos) << detailText(*job);
        // The run's own input is changed to the voice that really spoke, so the requested cloud
        // voice must no longer stand there.
        EXPECT_FALSE(std::holds_alternative<AIVoiceChoice::Pellam>(run->input().choice.engine))
            << "a local voice spoke";
        EXPECT_TRUE(s().received("POST", kQuotePath).empty());
        EXPECT_TRUE(s().received("POST", kJobsPath).empty());
        // The fallback comes before any quote, so there is no hold to give back and the ledger
        // stays at 0.
        EXPECT_EQ(spentToday(), 0);
    }
}

}  // namespace
}  // namespace tavlen::testing
