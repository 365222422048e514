// The cloud side of a voice-over run against the service's stand-in: what the checkpoint file
// says at the moment each job request arrives, a resume that follows a sent job by its id and
// never sends it again, the billing outcomes that make a batch retryable (with a new key) or
// leave it unknown, the budget held and given back in the day's ledger, the reference uploaded
// once, and the voice files judged by ffprobe.
#include "Tavlen/ai/cloud/voice/PellamVoiceCloudBatches.h"

#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"
#include "model/timeline/SettingsStore.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavlen::testing {
namespace {

constexpr const char* kKey = cloudtest::kStandInKey;
// Jobs are posted to this path as it stands. The tests add "/" and a job id to find the status
// requests, and "/cancel" after that to find a cancellation.
const char* const kJobs = "/api/orvik/v1/jobs";

// GoogleTest builds a new fixture object for each test, so the ledger starts empty and
// projectOpen_ starts true every time. The status, the ledger and the open-project flag are shared
// by all batches one test makes, which is how a test can compare the ledger before and after a
// resume.
class PellamVoiceCloudBatchesTest : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        eventLoop();
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        ORVIK_REQUIRE_TOOL("espeak-ng");
        out_ = ownFolder();
        // The folder matters as much as the file: the tests expect batch-0.mp3, reference.wav and
        // the like in file_.parent_path(), next to the checkpoint.
        file_ = out_ / "Voiceover-0A1B.recovery" / PellamVoiceCheckpoint::fileName;
        status_ = std::make_shared<PellamMediaStatus>("Audio", "Voice-over", false, CloudTaskOwner{},
                                                      CloudTaskMediaKind::audio);
    }

    // A new run's checkpoint for `lines` spoken by the stand-in's preset or cloning voice.
    PellamVoiceCheckpoint checkpointFor(const std::vector<std::string>& lines, bool cloned = false) {
        const PellamCatalog catalog = standInAPI().models(kKey);
        const PellamModel* model =
            cloned ? catalog.model("pellam-voice-clone-1", "voice_clone") : catalog.model("pellam-voice-1", "voice");
        EXPECT_NE(model, nullptr);
        PellamVoiceCheckpoint checkpoint = freshCheckpoint(out_, static_cast<int>(lines.size()));
        for (std::size_t i = 0; i < lines.size(); ++i) checkpoint.input.lines[i].text = lines[i];
        checkpoint.plan = PellamVoicePlan::make(lines, *model, "aria", "en-US");
        // There is one empty record per planned batch, not per line, because batches[i] and
        // plan.batches[i] are read with the same index everywhere. The plan is therefore made
        // first, and it needs the line texts filled in above.
        checkpoint.batches.assign(checkpoint.plan.batches.size(), {});
        return checkpoint;
    }

    // The batches work on the caller's recovery and on this fixture's ledger, not on copies: the
    // tests read recovery.value and spend_ after a call to see what it changed. The recovery must
    // therefore outlive the returned object. projectOpen_ is read at each call of the lambda, so a
    // later change to it counts.
    std::unique_ptr<PellamVoiceCloudBatches> batchesOf(PellamVoiceRecovery& recovery,
                                                       std::optional<AIVoiceoverInput::Clone> clone = std::nullopt) {
        auto batches = std::make_unique<PellamVoiceCloudBatches>(recovery, std::move(clone), standInAPI(), kKey,
                                                                 status_, [this] { return projectOpen_; }, spend_);
        // The service's pace is 2 s at the least; the stand-in needs none.
        batches->sleep = [](double, std::stop_token stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The replacement pause still has to honour a stop, or a cancelled run would go on
            // polling. The stop is looked at after the 5 ms have passed, not during them.
            if (stop.stop_requested()) throw PellamCancelled();
        };
        return batches;
    }

    // Adds up all days in the ledger instead of looking up one date. The ledger starts empty in
    // each test, so the sum is what this test spent or holds, even if the clock passes midnight
    // halfway.
    double spentToday() const {
        const auto& days = spend_.ledger().days;
        return std::accumulate(days.begin(), days.end(), 0.0, [](double sum, const auto& day) { return sum + day.second; });
    }

    // Only the bare codec name is printed, such as "mp3". Standard error is joined to the output,
    // so when ffprobe fails its message appears in the failed comparison instead of being lost.
    static std::string probeCodec(const fs::path& file) {
        const std::string codec = commandOutput("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name "
                                                "-of default=nw=1:nk=1 " + shellQuoted(file.string()) + " 2>&1");
        return codec.empty() ? "(ffprobe found no audio)" : codec;
    }

    // A request without a JSON body or without a key gives an empty string, so the comparison with
    // the expected key fails with a readable message and no null pointer is followed.
    static std::string keyOf(const JSONValue& post) {
        const JSONValue* body = post["json"];
        const std::string* key = body ? body->stringMember("idempotency_key") : nullptr;
        return key ? *key : "";
    }

    fs::path out_;
    fs::path file_;
    std::shared_ptr<PellamMediaStatus> status_;
    InMemorySettingsStore settings_;
    // Must stay below settings_: members are built in the order they are declared and destroyed in
    // reverse, and the store is constructed from settings_.
    PellamSpendStore spend_{settings_};
    bool projectOpen_ = true;
};

TEST_F(PellamVoiceCloudBatchesTest, EachBatchIsSavedAsSubmittedBeforeItsRequestArrivesAndDownloadedOnce) {
    s().watchFile(file_);
    PellamVoiceRecovery recovery(file_, checkpointFor({"The morning train was late.", "We waited.", "Then it came."}));
    recovery.save();
    // The keys are copied before anything runs because the plan is not fixed: a retry writes a new
    // key into it, as the test of the not-charged failure shows.
    const std::vector<std::string> planKeys = [&] {
        std::vector<std::string> keys;
        for (const auto& batch : recovery.value.plan.batches) keys.push_back(batch.request.idempotencyKey);
        return keys;
    }();
    ASSERT_EQ(planKeys.size(), 3u);
    auto batches = batchesOf(recovery);

    // rawFile would quote and reserve by itself, as the daily limit case further down relies on.
    // Calling this first lets the test see the whole hold before any job is sent.
    batches->prepareBudget();
    ASSERT_TRUE(batches->budget());
    const double total = std::accumulate(batches->quotes().begin(), batches->quotes().end(), 0.0,
                                         [](double sum, const PellamQuote& q) { return sum + q.credits; });
    EXPECT_GT(total, 0);
    EXPECT_NEAR(spentToday(), total, 1e-9) << "the whole total is held at once";
    // Runs the waiting Qt events, so that a change handed to the status through the event loop has
    // arrived before credits() is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(status_->credits(), total);

    std::vector<fs::path> files;
    for (std::size_t i = 0; i < 3; ++i) {
        // The second argument allows a new generation. With true a missing batch is submitted and
        // paid for; with false only a stored file or an already finished result may be used.
        const std::optional<fs::path> voice = batches->rawFile(i, true);
        ASSERT_TRUE(voice);
        EXPECT_EQ(*voice, file_.parent_path() / ("batch-" + std::to_string(i) + ".mp3"));
        EXPECT_EQ(probeCodec(*voice), "mp3");
        files.push_back(*voice);
    }

    const std::vector<JSONValue> posts = s().received("POST", kJobs);
    ASSERT_EQ(posts.size(), 3u);
    // Looks at the file as it was when request i arrived. For i = 1, batch 0 must already have its
    // audio, batch 1 must be marked submitted but have no id yet, and batch 2 must be untouched.
    // That order is what lets a stopped run tell a batch that may have been sent from one that was
    // not.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("batch " + std::to_string(i));
        EXPECT_EQ(keyOf(posts[i]), planKeys[i]) << "a first submission sends the plan's key";
        EXPECT_EQ(s().submissions(planKeys[i]), 1u);
        const std::string* watched = posts[i].stringMember("watched");
        ASSERT_NE(watched, nullptr) << "the checkpoint existed when the request arrived";
        const PellamVoiceCheckpoint onDisk = PellamVoiceCheckpoint::fromStored(JSONValue::decode(*watched));
        EXPECT_TRUE(onDisk.batches[i].submitted);
        EXPECT_FALSE(onDisk.batches[i].retryable);
        EXPECT_FALSE(onDisk.batches[i].serverID);
        // The quoted price is already in the saved request when the job arrives. The comparison is
        // exact, so the number must survive being written to JSON and read back without change.
        EXPECT_EQ(onDisk.plan.batches[i].request.maxCredits, batches->quotes()[i].credits);
        // The batches before it were finished and saved.
        for (std::size_t j = 0; j < i; ++j) EXPECT_TRUE(onDisk.batches[j].rawFile) << "batch " << j;
        for (std::size_t j = i + 1; j < 3; ++j) EXPECT_FALSE(onDisk.batches[j].submitted) << "batch " << j;
    }

    // Read from disk and not from recovery.value, because a resume has only the file to go by.
    const PellamVoiceCheckpoint saved = PellamVoiceCheckpoint::load(file_);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(saved.batches[i].serverID);
        EXPECT_TRUE(saved.batches[i].remote);
        EXPECT_EQ(saved.batches[i].rawFile, fileURL(files[i]));
        EXPECT_NEAR(saved.batches[i].charged, batches->quotes()[i].credits, 1e-9);
    }
    EXPECT_NEAR(batches->budget()->charged, total, 1e-9);
    // The ledger shows the same sum as after the reservation: a charge takes the place of its
    // hold. If it were added on top, this would be twice the total.
    EXPECT_NEAR(spentToday(), total, 1e-9);

    // Stored files come back without a request; a deleted one is fetched again from its result.
    s().clearReceived();
    // Passing false proves the point: no generation is allowed here, so both files have to come
    // from what the first run left behind.
    EXPECT_EQ(batches->rawFile(1, false), files[1]);
    EXPECT_TRUE(s().received().empty());
    fs::remove(files[2]);
    EXPECT_EQ(batches->rawFile(2, false), files[2]);
    EXPECT_EQ(probeCodec(files[2]), "mp3");
    EXPECT_TRUE(s().received("POST", kJobs).empty());
    EXPECT_TRUE(s().received("POST", "/api/orvik/v1/quote").empty());
}

// Runs one batch to its end, then puts back two earlier states of the checkpoint by hand: the one
// recorded when the job arrived, and the same one with the job's id filled in. The id alone
// decides whether a submitted batch can be followed or can only be reported.
TEST_F(PellamVoiceCloudBatchesTest, AResumeFollowsASentJobByItsIdAndAnUnnamedOneIsNeverSentAgain) {
    s().watchFile(file_);
    PellamVoiceRecovery first(file_, checkpointFor({"Only one line here."}));
    first.save();
    std::string jobID;
    std::string atPost;
    {
        auto batches = batchesOf(first);
        ASSERT_TRUE(batches->rawFile(0, true));
        jobID = *first.value.batches[0].serverID;
        const auto posts = s().received("POST", kJobs);
        ASSERT_EQ(posts.size(), 1u);
        atPost = *posts[0].stringMember("watched");
        batches->releaseBudget();
    }

    // The file as a run stopped at the POST left it: submitted, no id. It is reported, not sent.
    writeText(file_, atPost);
    {
        PellamVoiceRecovery resumed = PellamVoiceRecovery::load(file_);
        auto batches = batchesOf(resumed);
        s().clearReceived();
        batches->prepareBudget();
        // A submitted batch counts as sent even without an id, so there is nothing to quote and no
        // credits are held for it.
        EXPECT_FALSE(batches->budget()) << "nothing is left to generate";
        try {
            batches->rawFile(0, true);
            ADD_FAILURE() << "an unknown outcome was resolved";
        } catch (const AIToolError& error) {
            EXPECT_EQ(std::string(error.what()), PellamVoiceCloudBatches::unknownOutcomeText(0));
            EXPECT_EQ(error.details, JSONValue(JSONValue::Object{}));
        }
        // Without an id there is nothing to ask the service about, and a new job might be paid for
        // twice. The error is therefore raised before any request goes out.
        EXPECT_TRUE(s().received().empty());
        EXPECT_EQ(PellamVoiceCheckpoint::load(file_), PellamVoiceCheckpoint::load(file_));
        EXPECT_EQ(fileText(file_), atPost) << "nothing was written";
    }

    // The file as a run stopped after the service named the job left it: followed by that id.
    PellamVoiceCheckpoint named = PellamVoiceCheckpoint::fromStored(JSONValue::decode(atPost));
    named.batches[0].serverID = jobID;
    named.write(file_);
    // The first run left its audio at this very path. With the file gone, the codec check below
    // can only pass on audio downloaded by the resume.
    fs::remove(file_.parent_path() / "batch-0.mp3");
    PellamVoiceRecovery resumed = PellamVoiceRecovery::load(file_);
    auto batches = batchesOf(resumed);
    s().clearReceived();
    const std::optional<fs::path> voice = batches->rawFile(0, true);
    ASSERT_TRUE(voice);
    EXPECT_EQ(probeCodec(*voice), "mp3");
    EXPECT_TRUE(s().received("POST", kJobs).empty()) << "never posted again";
    EXPECT_TRUE(s().received("POST", "/api/orvik/v1/quote").empty());
    EXPECT_FALSE(s().received("GET", std::string(kJobs) + "/" + jobID).empty());
    const PellamVoiceCheckpoint saved = PellamVoiceCheckpoint::load(file_);
    EXPECT_EQ(saved.batches[0].serverID, jobID);
    EXPECT_TRUE(saved.batches[0].remote);
    EXPECT_EQ(saved.batches[0].rawFile, fileURL(*voice));
}

TEST_F(PellamVoiceCloudBatchesTest, ANotChargedFailureIsRetriedWithANewKeyAndAnUncertainOneIsNeverResent) {
    // The scenarios are used up in the order of the jobs: the first submission ends as not
    // charged, the second as uncertain. The retry of batch 0 is a third submission and succeeds.
    s().useVoiceScenarios({"not_charged", "uncertain"});
    PellamVoiceRecovery recovery(file_, checkpointFor({"First line.", "Second line."}));
    recovery.save();
    const std::string firstKey = recovery.value.plan.batches[0].request.idempotencyKey;
    auto batches = batchesOf(recovery);
    batches->prepareBudget();
    const double quote0 = batches->quotes()[0].credits;
    const double quote1 = batches->quotes()[1].credits;
    // With quotes q0 and q1 the ledger moves like this: q0 + q1 after the reservation, q1 once
    // batch 0 was not charged, still q1 after the uncertain batch 1, and q0 + q1 again when the
    // retry of batch 0 is charged.
    const double held = spentToday();
    EXPECT_NEAR(held, quote0 + quote1, 1e-9);

    // not_charged: the hold is given back and the batch may be sent again.
    EXPECT_THROW(batches->rawFile(0, true), PellamJobError);
    EXPECT_TRUE(recovery.value.batches[0].retryable);
    EXPECT_EQ(recovery.value.batches[0].uncertain, 0);
    EXPECT_NEAR(spentToday(), quote1, 1e-9);

    // uncertain: the credits stay spent and the batch stays submitted.
    EXPECT_THROW(batches->rawFile(1, true), PellamJobError);
    // A reference into the recovery, not a copy: the checks below see the live record, and the id
    // is read through it again at the end. It stays valid only while the batches vector is neither
    // resized nor replaced.
    const PellamVoiceCheckpoint::Batch& unknown = recovery.value.batches[1];
    EXPECT_TRUE(unknown.submitted);
    EXPECT_FALSE(unknown.retryable);
    EXPECT_TRUE(unknown.serverID) << "the id the service named is kept";
    EXPECT_NEAR(unknown.uncertain, quote1, 1e-9);
    EXPECT_NEAR(spentToday(), quote1, 1e-9);
    // The uncertain amount is kept in two places, the batch record and the running budget. Both
    // must agree with what the ledger still counts as spent.
    EXPECT_NEAR(batches->budget()->uncertain, quote1, 1e-9);

    recovery.save();
    s().clearReceived();
    // The retry goes out with a new lower-case UUID, saved in the plan before it is sent.
    s().watchFile(file_);
    // The call is the same as for a first submission; the retryable mark is what permits sending
    // again. A submitted batch without that mark is only followed or reported.
    ASSERT_TRUE(batches->rawFile(0, true));
    auto posts = s().received("POST", kJobs);
    ASSERT_EQ(posts.size(), 1u);
    const std::string retryKey = keyOf(posts[0]);
    EXPECT_NE(retryKey, firstKey);
    EXPECT_TRUE(platform::Uuid::fromString(retryKey));
    // Lowering every letter must change nothing, which proves the key has no capitals. The cast to
    // unsigned char is needed because std::tolower is undefined for negative char values.
    EXPECT_EQ(retryKey, [&] {
        std::string lower = retryKey;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }());
    const PellamVoiceCheckpoint atPost =
        PellamVoiceCheckpoint::fromStored(JSONValue::decode(*posts[0].stringMember("watched")));
    // The new key has to be on disk before the job goes out. If the run died just after the
    // request, the file would otherwise name a key that the service never got for this attempt.
    EXPECT_EQ(atPost.plan.batches[0].request.idempotencyKey, retryKey);
    EXPECT_NEAR(spentToday(), quote0 + quote1, 1e-9) << "the retry's charge counts; the uncertain one stays";

    // The uncertain batch is only asked about by its id, never sent again.
    s().clearReceived();
    EXPECT_THROW(batches->rawFile(1, true), PellamJobError);
    EXPECT_TRUE(s().received("POST", kJobs).empty());
    EXPECT_FALSE(s().received("GET", std::string(kJobs) + "/" + *unknown.serverID).empty());
    EXPECT_FALSE(recovery.value.batches[1].retryable);
}

TEST_F(PellamVoiceCloudBatchesTest, NothingIsSentWhenTheBudgetRefusesTheProjectChangedOrTheRunWasStopped) {
    const std::vector<std::string> lines{"One.", "Two."};
    {
        SCOPED_TRACE("generateMissing false");
        PellamVoiceRecovery recovery(file_, checkpointFor(lines));
        auto batches = batchesOf(recovery);
        s().clearReceived();
        // An unsent batch without permission to generate is no error; it gives an empty result.
        // Nothing is quoted either, so looking for existing audio neither costs nor holds credits.
        EXPECT_EQ(batches->rawFile(0, false), std::nullopt);
        EXPECT_TRUE(s().received().empty()) << "not even a quote";
        EXPECT_FALSE(batches->budget());
    }
    {
        SCOPED_TRACE("daily limit");
        // Zero is a real limit that allows no spending at all; it does not mean "unlimited".
        spend_.setDailyLimit(0);
        PellamVoiceRecovery recovery(file_, checkpointFor(lines));
        auto batches = batchesOf(recovery);
        try {
            batches->rawFile(0, true);
            ADD_FAILURE() << "sent past the daily limit";
        } catch (const PellamVoiceBudgetProblem& problem) {
            const double total = std::accumulate(batches->quotes().begin(), batches->quotes().end(), 0.0,
                                                 [](double sum, const PellamQuote& q) { return sum + q.credits; });
            // The quotes remain readable after the refusal, and the problem carries their sum, so
            // a caller can say what the run would have cost.
            EXPECT_EQ(batches->quotes().size(), 2u);
            EXPECT_NEAR(problem.credits, total, 1e-9);
        }
        EXPECT_TRUE(s().received("POST", kJobs).empty());
        EXPECT_EQ(spentToday(), 0);
        // The cases below need a reservation that succeeds before the run is refused for another
        // reason, so the limit is raised again.
        spend_.setDailyLimit(1000);
    }
    struct Case {
        const char* name;
        bool projectOpen;
        bool stopped;
        std::string message;
    };
    const std::vector<Case> cases{
        {"project changed", false, false, PellamVoiceCloudBatches::projectChangedText},
        {"run stopped", true, true, "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().clearReceived();
        projectOpen_ = c.projectOpen;
        PellamVoiceRecovery recovery(file_, checkpointFor(lines));
        auto batches = batchesOf(recovery);
        // The reservation goes through even with the project changed or a stop to come. The
        // refusal belongs to rawFile, which makes it possible to check that the hold for batch 0
        // is given back.
        batches->prepareBudget();
        std::stop_source stop;
        if (c.stopped) stop.request_stop();
        try {
            batches->rawFile(0, true, stop.get_token());
            ADD_FAILURE() << "sent";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_TRUE(s().received("POST", kJobs).empty());
        // The submitted mark is written before the final refusal, so it is there although nothing
        // was sent. The retryable mark set afterwards is what says that this batch may still go
        // out.
        EXPECT_TRUE(PellamVoiceCheckpoint::load(file_).batches[0].submitted) << "saved as submitted first";
        EXPECT_TRUE(recovery.value.batches[0].retryable);
        // Starting from a hold of q0 + q1, the refused batch 0 gives back q0 and leaves q1.
        // releaseBudget() then returns the rest, and the ledger is at 0.
        EXPECT_NEAR(spentToday(), batches->quotes()[1].credits, 1e-9) << "the batch's hold was given back";
        batches->releaseBudget();
        EXPECT_EQ(spentToday(), 0);
        projectOpen_ = true;
    }
}

// A price that is none ends the quoting at once in the paid tools' own words, before a total
// could be shown to anyone or reserved: nothing held, counted or sent. Each row is the stand-in's
// quote rules, as the service's answer text says it.
TEST_F(PellamVoiceCloudBatchesTest, APriceThatIsNoneIsRefusedInWordsBeforeAnyTotalIsShownOrHeld) {
    const std::vector<std::string> lines{"One.", "Two."};
    // quotesAsked shows where quoting stopped. A bad first price ends it after one request,
    // although there are two batches. In the last two rows the first price is good by itself, so a
    // second is asked for: 1.7e308 fits in a double, but twice that is past its largest value of
    // about 1.8e308 and becomes infinite.
    const struct {
        const char* name;
        const char* rules;
        std::size_t quotesAsked;
    } cases[] = {
        {"below zero", R"([{"path":"quote","status":200,"text":"{\"credits\": -1}"}])", 1},
        {"half below zero", R"([{"path":"quote","status":200,"text":"{\"credits\": -0.5}"}])", 1},
        {"past what a number holds", R"([{"path":"quote","status":200,"text":"{\"credits\": 1e999}"}])", 1},
        {"a text", R"([{"path":"quote","status":200,"text":"{\"credits\": \"five\"}"}])", 1},
        {"null", R"([{"path":"quote","status":200,"text":"{\"credits\": null, \"typical_seconds\": 30}"}])", 1},
        {"no credits", R"([{"path":"quote","status":200,"text":"{\"typical_seconds\": 30}"}])", 1},
        {"the second batch's alone",
         R"([{"path":"quote","times":1,"status":200,"body":{"credits":2}},
             {"path":"quote","status":200,"text":"{\"credits\": -1}"}])", 2},
        {"two prices whose total no number holds",
         R"([{"path":"quote","status":200,"text":"{\"credits\": 1.7e308}"}])", 2},
    };
    using Step = std::function<void(PellamVoiceCloudBatches&)>;
    // All three calls reach the quoting by different ways, and rawFile does so without any
    // preparation. Each must fail with the same words and leave nothing behind.
    const std::vector<std::pair<const char*, Step>> steps{
        {"quoteBatches", [](PellamVoiceCloudBatches& b) { b.quoteBatches(); }},
        {"prepareBudget", [](PellamVoiceCloudBatches& b) { b.prepareBudget(); }},
        {"rawFile", [](PellamVoiceCloudBatches& b) { b.rawFile(0, true); }},
    };
    for (const auto& c : cases)
        for (const auto& [step, call] : steps) {
            SCOPED_TRACE(std::string(c.name) + ", " + step);
            // The rules are installed again for every step because a rule with "times" is used up:
            // the good price of 2 in the second batch's row answers only one quote.
            s().control(JSONValue::object({{"rules", JSONValue::decode(c.rules)}}));
            s().clearReceived();
            PellamVoiceRecovery recovery(file_, checkpointFor(lines));
            auto batches = batchesOf(recovery);
            try {
                call(*batches);
                ADD_FAILURE() << "the price was taken";
            } catch (const AIToolError& error) {
                EXPECT_EQ(std::string(error.what()), PellamJobGate::invalidPriceText);
            }
            EXPECT_EQ(s().received("POST", "/api/orvik/v1/quote").size(), c.quotesAsked);
            EXPECT_FALSE(batches->budget());
            EXPECT_TRUE(batches->quotedBatches().empty()) << "nothing a later reservation could take";
            // Reserving after a failed quoting must do nothing. If the good price of a first batch
            // were still on the list, this call would hold credits for half a run.
            batches->reserveQuoted();
            EXPECT_FALSE(batches->budget());
            EXPECT_EQ(spentToday(), 0);
            EXPECT_TRUE(s().received("POST", kJobs).empty());
            // The price is refused before the batch is marked as submitted, so a later run still
            // sees it as new and not as a job whose outcome is unknown.
            EXPECT_FALSE(recovery.value.batches[0].submitted);
        }
    // Takes the rules away again, so the bad prices do not outlast this test.
    s().control(JSONValue::object({{"rules", nullptr}}));
}

TEST_F(PellamVoiceCloudBatchesTest, ACloneUploadsItsReferenceOnceForEveryBatch) {
    // A spoken source long enough to clone from.
    const fs::path speech = out_ / "speaker.wav";
    ASSERT_EQ(std::system(("espeak-ng -w " + shellQuoted(speech.string()) +
                           " 'Good evening. This is the voice that the cloud should copy, spoken slowly and clearly "
                           "for several seconds, so that there is enough.'")
                              .c_str()),
              0);
    // Two lines past half the cloning limit each: two batches.
    const std::string longLine =
        "The river ran quietly past the old mill while the town slept under a pale and patient moon. ";
    // The sentence has 92 characters with its final space. Six copies make 552, so a seventh is
    // added and each line ends at 644 characters. Both lines together are then too long for one
    // batch.
    std::string first, second;
    while (first.size() < 600) first += longLine;
    while (second.size() < 600) second += longLine;
    PellamVoiceRecovery recovery(file_, checkpointFor({first, second}, true));
    ASSERT_EQ(recovery.value.plan.batches.size(), 2u);
    recovery.save();
    auto batches = batchesOf(recovery, AIVoiceoverInput::Clone{speech, 0, 5});
    for (std::size_t i = 0; i < 2; ++i) {
        const std::optional<fs::path> voice = batches->rawFile(i, true);
        ASSERT_TRUE(voice);
        EXPECT_EQ(voice->filename().extension().string().empty(), false);
        // Cloned speech arrives as 16-bit PCM, unlike the mp3 of the preset voice in the other
        // tests.
        EXPECT_EQ(probeCodec(*voice), "pcm_s16le");
    }
    // Two jobs but a single upload: the address is kept in recovery.value.referenceURL after the
    // first batch and used again for the second. The loop below checks that both jobs name it.
    EXPECT_EQ(s().received("POST", "/api/orvik/v1/uploads").size(), 1u);
    ASSERT_TRUE(recovery.value.referenceURL);
    EXPECT_TRUE(fs::is_regular_file(file_.parent_path() / "reference.wav"));
    for (const JSONValue& post : s().received("POST", kJobs)) {
        // A request without a JSON body gives a null pointer here and fails the assertion below,
        // where following the missing body would crash the test.
        const JSONValue* inputs = post["json"] ? (*post["json"])["inputs"] : nullptr;
        ASSERT_NE(inputs, nullptr);
        EXPECT_EQ(*inputs->stringMember("reference_audio_url"), *recovery.value.referenceURL);
    }
}

// The run of a child process that is killed past its POST: it sends batch 0 of the checkpoint
// named by ORVIK_VOICE_CHILD_FILE to the stand-in named by the other two variables and then
// hangs in its first pause, once the service has named the job. Skipped in a normal run.
TEST(PellamVoiceCloudBatchesChild, SendsTheFirstBatchAndHangs) {
    const char* file = std::getenv("ORVIK_VOICE_CHILD_FILE");
    const char* base = std::getenv("ORVIK_VOICE_CHILD_BASE");
    const char* ca = std::getenv("ORVIK_VOICE_CHILD_CA");
    if (!file || !base || !ca) GTEST_SKIP() << "only run as the child of the kill test";
    PellamAPI api;
    platform::net::HttpsClient::Options options;
    options.caFile = ca;
    api.session = std::make_shared<platform::net::HttpsClient>(std::move(options));
    api.base = base;
    api.version = "1.2.3";
    // This ledger lives only in the child's memory. The hold made here vanishes with the kill, and
    // the parent's ledger never sees it.
    InMemorySettingsStore settings;
    PellamSpendStore spend(settings);
    PellamVoiceRecovery recovery = PellamVoiceRecovery::load(file);
    PellamVoiceCloudBatches batches(recovery, std::nullopt, api, kKey, nullptr, [] { return true; }, spend);
    // Never returns and ignores the stop token, so the child stays at one known point until the
    // signal comes: the job is posted and named, but its result has not been fetched.
    batches.sleep = [](double, std::stop_token) {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    batches.rawFile(0, true);
    ADD_FAILURE() << "the batch ended before the kill";
}

TEST_F(PellamVoiceCloudBatchesTest, AResumeAfterTheApplicationWasKilledPastThePOSTFollowsTheJobAndNeverPostsAgain) {
    PellamVoiceCheckpoint started = checkpointFor({"Spoken once, paid once."});
    PellamVoiceRecovery(file_, started).save();
    s().clearReceived();

    // The link leads to the running test binary, which the child starts again with a filter for
    // the one test above. The path and the variables are prepared before the fork, so the child
    // has little left to do before it becomes a new process.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string variables[] = {"ORVIK_VOICE_CHILD_FILE=" + file_.string(), "ORVIK_VOICE_CHILD_BASE=" + s().baseURL(),
                                     "ORVIK_VOICE_CHILD_CA=" + s().caFile().string()};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // This branch never goes back into the test. Either execl replaces the process, or _exit ends
    // it with 127 without running the exit handlers and destructors copied from the parent.
    if (child == 0) {
        // Dies with the test.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // putenv keeps the pointer and does not copy the text, so the strings have to stay alive
        // until execl has passed them on. They do, as they belong to the enclosing function.
        for (const std::string& variable : variables) ::putenv(const_cast<char*>(variable.c_str()));
        ::execl(exe.c_str(), exe.c_str(), "--gtest_filter=PellamVoiceCloudBatchesChild.*", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the service has named the job and the child saved its id, then kill it.
    std::optional<std::string> named;
    // Looks every 50 ms, at most 600 times, so about 30 seconds plus the time for loading. A load
    // that throws counts as "not yet" and is simply tried again.
    for (int tries = 0; tries < 600 && !named; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        try {
            named = PellamVoiceCheckpoint::load(file_).batches[0].serverID;
        } catch (const std::exception&) {
        }
    }
    ::kill(child, SIGKILL);
    // The child is collected before any assertion may leave the test, so a failure leaves no
    // process behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(named) << "the child never saved the job id";
    // True only if a signal ended the child. Had it skipped, finished early or failed to start, it
    // would have exited normally and the rest of the test would prove nothing.
    EXPECT_TRUE(WIFSIGNALED(status));
    const auto posts = s().received("POST", kJobs);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(keyOf(posts[0]), started.plan.batches[0].request.idempotencyKey);

    s().clearReceived();
    PellamVoiceRecovery resumed = PellamVoiceRecovery::load(file_);
    EXPECT_TRUE(resumed.value.batches[0].submitted);
    // The file knows the job's id but not its result, so the resume has to ask the service about
    // that job.
    EXPECT_FALSE(resumed.value.batches[0].remote);
    auto batches = batchesOf(resumed);
    batches->prepareBudget();
    EXPECT_FALSE(batches->budget()) << "a sent batch is not quoted again";
    const std::optional<fs::path> voice = batches->rawFile(0, true);
    ASSERT_TRUE(voice);
    EXPECT_EQ(probeCodec(*voice), "mp3");
    EXPECT_TRUE(s().received("POST", kJobs).empty()) << "never posted again";
    EXPECT_FALSE(s().received("GET", std::string(kJobs) + "/" + *named).empty());
    EXPECT_EQ(PellamVoiceCheckpoint::load(file_).batches[0].rawFile, fileURL(*voice));
}

TEST_F(PellamVoiceCloudBatchesTest, AQuitLeavesTheBatchsHoldPendingAndTheResumeSettlesItToTheBilledChargeOnce) {
    PellamVoiceRecovery recovery(file_, checkpointFor({"Left running at the quit."}));
    recovery.save();
    // The name under which the ledger keeps this batch's open hold. It is built from the
    // idempotency key, which is the same after a reload, so a later run can find the hold again.
    const std::string key = "voiceover:" + recovery.value.plan.batches[0].request.idempotencyKey;
    double quote = 0;
    {
        std::stop_source quitting;
        auto batches = batchesOf(recovery);
        // The same source feeds the quit token here and the stop token passed to rawFile, so the
        // run can tell that its stop comes from a quit. The checks below show the difference: no
        // cancellation is sent and the hold stays.
        batches->quit = quitting.get_token();
        // Orvik quits in the first pause after the service named the job.
        batches->sleep = [&quitting](double, std::stop_token) {
            // The stop is requested before the exception leaves the pause, so whoever catches it
            // already finds the quit token set.
            quitting.request_stop();
            throw PellamCancelled();
        };
        batches->prepareBudget();
        // Copied out because the batches are destroyed at the end of this block, while the quote
        // is still needed to judge the ledger.
        quote = batches->quotes()[0].credits;
        EXPECT_ANY_THROW(batches->rawFile(0, true, quitting.get_token()));
    }
    ASSERT_GT(quote, 0);
    ASSERT_TRUE(recovery.value.batches[0].serverID);
    const std::string jobID = *recovery.value.batches[0].serverID;
    EXPECT_TRUE(s().received("POST", std::string(kJobs) + "/" + jobID + "/cancel").empty()) << "a quit cancels nothing";
    // Read after the batches are gone: destroying them must not give the hold back. The entry also
    // carries the job's id, which ties it to the job that is still running.
    ASSERT_EQ(spend_.ledger().pending.count(key), 1u);
    EXPECT_EQ(spend_.ledger().pending.at(key).jobID, jobID);
    EXPECT_NEAR(spentToday(), quote, 1e-9) << "the hold stays counted";

    // The service bills less than the quote; the next launch resumes the batch.
    const double billed = quote / 2;
    // std::to_string writes six decimals, so a quote of 3 is billed as 1.500000. The rounding can
    // shift the amount by up to 0.0000005, which is why the checks below allow 1e-6 where others
    // allow 1e-9.
    s().control(JSONValue::decode(R"({"job_set": {"id": ")" + jobID +
                                  R"(", "billing_script": [{"status": "charged", "credits_charged": )" +
                                  std::to_string(billed) + "}]}}"));
    PellamVoiceRecovery resumed = PellamVoiceRecovery::load(file_);
    auto batches = batchesOf(resumed);
    ASSERT_TRUE(batches->rawFile(0, true));
    EXPECT_NEAR(spentToday(), billed, 1e-6);
    // The entry stays in the ledger, marked as settled, instead of being removed. With a quote of
    // 3 the day goes from 3 to 1.5 here, and it must remain at 1.5 when the same job is looked at
    // again.
    ASSERT_EQ(spend_.ledger().pending.count(key), 1u);
    EXPECT_TRUE(spend_.ledger().pending.at(key).settled);

    // Fetched again (the file is kept) or resumed once more: the day moves no further.
    PellamVoiceRecovery again = PellamVoiceRecovery::load(file_);
    // With the result and the file reference cleared, the batch looks as it did after the quit,
    // and the service is asked for its outcome once more. Only this copy in memory is changed.
    again.value.batches[0].remote.reset();
    again.value.batches[0].rawFile.reset();
    ASSERT_TRUE(batchesOf(again)->rawFile(0, true));
    EXPECT_NEAR(spentToday(), billed, 1e-6);
    // The record of requests is not cleared anywhere in this test, so this one job is the
    // submission from before the quit.
    EXPECT_TRUE(s().received("POST", kJobs).size() == 1u) << "never posted again";
}

TEST(PellamVoiceCloudBatchesShown, FileNamesAndDownloadFractions) {
    struct Name {
        const char* url;
        const char* kind;
        const char* expected;
    };
    // The extension comes from the last part of the path, without query or fragment:
    // "speech.flac?sig=1.x#y" gives flac, and the dot in "a.b/speech" does not count. Percent
    // signs are decoded first, so "m%70%33" is mp3, while "w%2Fv" would hold a slash and is
    // refused. Without a usable extension a cloned voice becomes wav and a preset one mp3.
    for (const Name& c : std::vector<Name>{
             {"https://cdn.example/a/speech.ogg", "voice", "batch-3.ogg"},
             {"https://cdn.example/a/speech.flac?sig=1.x#y", "voice_clone", "batch-3.flac"},
             {"https://cdn.example/a/speech", "voice_clone", "batch-3.wav"},
             {"https://cdn.example/a/speech", "voice", "batch-3.mp3"},
             {"https://cdn.example/a.b/speech", "voice", "batch-3.mp3"},
             {"https://cdn.example/a/speech.w%2Fv", "voice", "batch-3.mp3"},
             {"https://cdn.example/a/.hidden", "voice", "batch-3.mp3"},
             // The link's own extension, however long and whatever its letters, read decoded.
             {"https://cdn.example/a/speech.waveformaudio", "voice", "batch-3.waveformaudio"},
             {"https://cdn.example/a/speech.mp3-hd", "voice_clone", "batch-3.mp3-hd"},
             {"https://cdn.example/a/speech.m%70%33", "voice_clone", "batch-3.mp3"},
             {"https://cdn.example/a/speech.", "voice", "batch-3.mp3"},
             // A control would garble the name, and a name past 255 bytes cannot be written.
             {"https://cdn.example/a/speech.w%00v", "voice", "batch-3.mp3"},
             {"https://cdn.example/a/speech.w%0Av", "voice", "batch-3.mp3"},
         })
        EXPECT_EQ(PellamVoiceCloudBatches::voiceFileName(3, c.url, c.kind), c.expected) << c.url;
    // Room is kept for the largest 64-bit index: that prefix has 27 characters, which leaves 228
    // for the extension. One letter more is refused even for batch 3, although "batch-3." and 229
    // letters would make only 237, so the answer does not depend on the batch number.
    const std::string longest(255 - std::string("batch-18446744073709551615.").size(), 'a');
    EXPECT_EQ(PellamVoiceCloudBatches::voiceFileName(3, "https://cdn.example/s." + longest, "voice"), "batch-3." + longest);
    EXPECT_EQ(PellamVoiceCloudBatches::voiceFileName(3, "https://cdn.example/s." + longest + "a", "voice"), "batch-3.mp3");

    struct Fraction {
        double value;
        double shown;
    };
    // Fractions are cut to two decimals, not rounded: 0.537 shows as 0.53, where rounding would
    // give 0.54. Values outside 0 to 1 are moved to the nearer end. NaN needs its own row because
    // every ordered comparison with it is false, so a plain clamp could let it through.
    for (const Fraction& c : std::vector<Fraction>{{-0.2, 0}, {0.537, 0.53}, {1.4, 1}, {0, 0}, {1, 1},
                                                   {std::numeric_limits<double>::quiet_NaN(), 0}})
        EXPECT_EQ(PellamVoiceCloudBatches::shownFraction(c.value), c.shown) << c.value;
}

TEST(PellamVoiceCloudBatchesShown, JobUpdatesNameTheJobAndMoveTheShownPhase) {
    // A plain TEST has no SetUp to prepare the event loop, and the status updates below are only
    // seen once events are processed.
    eventLoop();
    using Case = CloudJobPhase::Case;
    const auto statusOf = [](std::string id, PellamJobStatus::State state, std::optional<std::int64_t> place) {
        PellamJobStatus status;
        status.jobID = std::move(id);
        status.state = state;
        status.queuePosition = place;
        return status;
    };
    struct Step {
        const char* name;
        PellamJobRun::Update update;
        std::optional<std::string> id;  // the submission's id afterwards
        Case kind;
        std::optional<int> position;
    };
    // The steps share one submission and one status, so their order counts. The place 3 must
    // disappear when the next update has none, and "done" shows as processing only because the
    // running step before it set that phase. Waiting for a slot shows as queued, with no id and no
    // place.
    const std::vector<Step> steps{
        {"waiting for a slot", PellamJobRun::WaitingForSlot{3, 3}, std::nullopt, Case::queued, std::nullopt},
        {"queued third", statusOf("job-1", PellamJobStatus::State::queued, 3), "job-1", Case::queued, 3},
        {"queued, place unknown", statusOf("job-1", PellamJobStatus::State::queued, std::nullopt), "job-1",
         Case::queued, std::nullopt},
        {"running", statusOf("job-1", PellamJobStatus::State::running, std::nullopt), "job-1", Case::processing,
         std::nullopt},
        {"done: no change, the latest id", statusOf("job-2", PellamJobStatus::State::done, std::nullopt), "job-2",
         Case::processing, std::nullopt},
    };
    auto status = std::make_shared<PellamMediaStatus>("Audio", "Voice-over", false, CloudTaskOwner{},
                                                      CloudTaskMediaKind::audio);
    PellamSubmission submission;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        PellamVoiceCloudBatches::handleJobUpdate(step.update, submission, status);
        EXPECT_EQ(submission.id(), step.id);
        QCoreApplication::processEvents();
        ASSERT_TRUE(status->progress());
        EXPECT_EQ(status->progress()->phase.kind, step.kind);
        EXPECT_EQ(status->progress()->phase.position, step.position);
        EXPECT_EQ(status->progress()->typicalSeconds, std::nullopt);
    }
    // A status that is gone is left alone.
    const std::weak_ptr<PellamMediaStatus> gone = status;
    // Drops the last strong reference, so the weak one handed over below has expired. The job's id
    // must still be recorded then, since following the job later depends on it and not on anything
    // shown.
    status.reset();
    PellamVoiceCloudBatches::handleJobUpdate(statusOf("job-3", PellamJobStatus::State::running, std::nullopt),
                                             submission, gone);
    QCoreApplication::processEvents();
    EXPECT_EQ(submission.id(), "job-3");
}

}  // namespace
}  // namespace tavlen::testing
