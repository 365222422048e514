// The generation run of an official film shot against the service's stand-in: it uploads
// nothing and posts exactly the operation's request, after the receipt was written and the check
// before the POST passed; the receipt on disk (judged by jq) follows the job to the saved file;
// the reservation is settled once, on its own day, however often the billing confirms the charge;
// a POST refused before it left or by the service is recorded as not admitted with the credits
// given back; and a paid result whose editing copy failed stays where it was downloaded.
#include "Tavlen/ai/cloud/PellamGenerationRun.h"

#include "Tavlen/ai/cloud/PellamGenerationRunOfficial.h"
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"
#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "Tavlen/cloud/film/PellamOfficialReceiptStore.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/tests/ai/cloud/GenerationRunStandIn.h"
#include "Tavlen/tests/ai/cloud/film/OfficialOperationBench.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using Receipt = PellamOfficialReceipt;

std::string officialRunFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OfficialRun : public testing::GenerationRunStandIn {
public:  // the case tables change the fixture through a reference to it
    void SetUp() override {
        GenerationRunStandIn::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        shot = std::make_unique<testing::OfficialOperationBench>(registry, static_cast<testing::AIWorkspaceParts&>(*this), data.path());
        services.official = &shot->official;
        projectID = shot->projectID();
    }
    void TearDown() override {
        runs.clear();
        shot.reset();
    }

    // The receipt the submission writes before anything is posted, for `key` and a reservation
    // of `credits` made now.
    Receipt receiptFor(const PellamOfficialOperation& operation, double credits,
                       std::chrono::system_clock::time_point day) const {
        Receipt receipt;
        receipt.accountID = operation.scope.accountID;
        receipt.projectPath = operation.scope.projectPath;
        receipt.idempotencyKey = operation.request.idempotencyKey;
        receipt.argumentsDigest = std::string(64, 'a');
        receipt.renderDigest = PellamOfficialPrepared::digest(operation.request.jsonValue());
        receipt.kind = operation.request.kind;
        receipt.modelID = operation.request.model;
        receipt.modelTitle = "Pellam Film 1";
        receipt.params = operation.request.params;
        receipt.folder = *Receipt::standardizedFileURL(FileURL::fromPath(out));
        receipt.stem = "shot-2";
        receipt.reservedCredits = credits;
        receipt.reservedDay = Receipt::referenceSeconds(day);
        return receipt;
    }

    // Writes the receipt, then makes the run as the submission does: the reservation counted in
    // the ledger, the operation holding the receipt's holder. `change` edits the operation first.
    std::shared_ptr<PellamGenerationRun> makeOfficial(double credits = 6,
                                                      const std::function<void(PellamOfficialOperation&)>& change = {}) {
        const auto now = std::chrono::system_clock::now();
        PellamOfficialOperation operation = shot->quoted(key, credits);
        if (change) change(operation);
        std::shared_ptr<PellamOfficialRecovery> created;
        bool answered = false;
        PellamOfficialReceiptHolder::create(receiptFor(operation, credits, now),
                                            [&](std::shared_ptr<PellamOfficialRecovery> made, std::exception_ptr error) {
                                                answered = true;
                                                EXPECT_FALSE(error) << "the receipt is written";
                                                created = std::move(made);
                                            });
        pumpUntil([&] { return answered; });
        holder = created;
        operation.recovery = created;
        receiptFile = created ? created->file : fs::path();

        spend.record(credits, now);
        PellamGenerationRun::Inputs in;
        in.generation.kind = PellamGenerationKind::imageToVideo;
        in.generation.prompt = operation.request.prompt.value_or("");
        in.generation.params = operation.request.params;
        in.model = *PellamModel::decode(
            JSONValue::decode(R"({"id": "pellam-film-1", "kind": "image_to_video", "title": "Pellam Film 1"})"));
        in.quote.credits = credits;
        in.quote.typicalSeconds = 30;
        in.references.mode = "frames";
        in.references.files = shot->references;
        in.folder = out;
        in.stem = "shot-2";
        in.projectID = projectID;
        in.idempotencyKey = key;
        in.official = std::make_shared<const PellamOfficialOperation>(std::move(operation));
        auto run = PellamGenerationRun::make(services, std::move(in), *shot->project, PellamReservation{credits, now});
        runs.push_back(run);
        return run;
    }

    // The key the run itself reads before it submits (the account's own read is the shot's).
    void runReadsKey(std::string read) {
        services.readKey = [read] { return PellamKeyRead(read); };
    }

    // Runs the event loop until the holder's last save has reached the disk.
    void waitForSaves() {
        pumpBriefly();
        if (!holder) return;
        pumpUntil([&] {
            return !holder->saving.valid() ||
                   holder->saving.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        pumpBriefly();
    }
    // The receipt as stored now.
    Receipt stored() const { return PellamOfficialReceiptStore::load(receiptFile).value(); }
    std::string jq(const std::string& filter) const { return orviktest::jqOf(officialRunFileText(receiptFile), filter); }

    testing::TempFolder data;
    testing::ScopedEnv dataHome{"XDG_DATA_HOME", (data / "data").string()};
    testing::ScopedEnv cacheHome{"XDG_CACHE_HOME", (data / "cache").string()};
    std::unique_ptr<testing::OfficialOperationBench> shot;
    std::string key = "7f0c1d2e-3b4a-4c5d-8e9f-0a1b2c3d4e5f";
    std::shared_ptr<PellamOfficialRecovery> holder;
    fs::path receiptFile;
    std::vector<std::shared_ptr<PellamGenerationRun>> runs;
};

// The whole road: one POST whose body is the operation's request (its key, pin, review and
// ceiling), nothing uploaded, the receipt on disk before the POST and then at every step to the
// saved file with its identity, and the day counting the charge instead of the reservation.
TEST_F(OfficialRun, PostsTheOperationsRequestAndTheReceiptFollowsTheJob) {
    ORVIK_REQUIRE_TOOL("jq");
    auto run = makeOfficial(6);
    ASSERT_TRUE(holder);
    s().watchFile(receiptFile);
    const auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");

    const std::vector<JSONValue> sent = posts();
    ASSERT_EQ(sent.size(), 1u) << "one POST";
    const JSONValue body = *sent[0]["json"];
    EXPECT_EQ(body, run->inputs().official->request.submissionValue());
    EXPECT_EQ(*body["idempotency_key"], JSONValue(key));
    EXPECT_EQ(*body["recipe_pin"], JSONValue("pin-official-1"));
    EXPECT_EQ(*body["seam_review"], JSONValue::object({{"previous", "seam-previous-1"}, {"next", "seam-next-1"}}));
    EXPECT_EQ(*body["max_credits"], JSONValue(6));
    EXPECT_TRUE(s().received("POST", "/api/orvik/v1/uploads").empty()) << "the preparation uploaded the references";

    // What the stand-in saw on disk when the POST arrived: the receipt as created, no job yet.
    const JSONValue watched = JSONValue::decode(*sent[0]["watched"]->stringValue());
    EXPECT_EQ(*watched["idempotencyKey"], JSONValue(key));
    EXPECT_EQ(watched["jobID"], nullptr);

    waitForSaves();
    const std::string jobID = *detail(job).at("pellam_job_id").stringValue();
    const std::string file = (out / "shot-2.png").string();
    EXPECT_EQ(jq("[.jobID, .serverState, .billing.status, .billing.credits_charged]"),
              "[\"" + jobID + "\",\"done\",\"charged\",5]");
    EXPECT_EQ(jq(".remoteResult.url"), "\"" + s().url("/results/" + jobID) + "\"");
    const std::string fileURL = FileURL::fromPath(file);
    EXPECT_EQ(jq("[.savedFile, .savedOriginal]"), "[\"" + fileURL + "\",\"" + fileURL + "\"]")
        << "no editing copy: the download is both";
    EXPECT_EQ(jq("[.savedFileIdentity.path, .savedFileIdentity.bytes, .localSettlementObserved]"),
              "[\"" + file + "\",\"3000\",true]");
    EXPECT_TRUE(stored().matchesSavedIdentity(fileURL));
    EXPECT_TRUE(fs::is_regular_file(file)) << "downloaded to the name the receipt reserved";

    // Reserved 6, charged 5: the day counts 5.
    EXPECT_NEAR(spentToday(), 5, 1e-9);
    EXPECT_FALSE(run->record().held) << "the receipt settled the reservation; the run holds nothing more";
}

// The billing confirms the charge on the last poll, in the result's status and on every later
// refresh: the ledger is settled once, on the reserved day, and the receipt says so once. Other
// work counted on the same day keeps a second settlement from hiding behind the ledger's floor.
TEST_F(OfficialRun, TheChargeIsSettledOnceHoweverOftenItIsConfirmed) {
    s().control(JSONValue::decode(R"({"billing_script": ["charged", "charged", "charged"]})"));
    spend.record(10, std::chrono::system_clock::now());
    auto run = makeOfficial(6);
    const auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    waitForSaves();
    EXPECT_NEAR(spentToday(), 15, 1e-9) << "10 of other work, the reservation of 6 moved to the charge of 5";
    for (int refresh = 0; refresh < 2; ++refresh) {
        bool refreshed = false;
        job->refresh([&] { refreshed = true; });
        pumpUntil([&] { return refreshed; });
        waitForSaves();
        EXPECT_NEAR(spentToday(), 15, 1e-9) << "refresh " << refresh;
    }
    EXPECT_TRUE(holder->value.localSettlementObserved);
    waitForSaves();
    EXPECT_TRUE(stored().localSettlementObserved);
}

// An official job belongs to the key it was quoted under: a refresh after another key was
// stored polls nothing and changes nothing; with the operation's key it polls once.
TEST_F(OfficialRun, ARefreshUnderAnotherStoredKeyPollsNothing) {
    auto storedKey = std::make_shared<std::string>();
    services.readKey = [storedKey] { return PellamKeyRead(*storedKey); };
    auto run = makeOfficial(6);
    *storedKey = run->inputs().official->key;
    const auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
    waitForSaves();
    const std::string path = "/api/orvik/v1/jobs/" + *detail(job).at("pellam_job_id").stringValue();
    const auto polls = [&] { return s().received("GET", path).size(); };
    const auto refreshOnce = [&] {
        bool refreshed = false;
        job->refresh([&] { refreshed = true; });
        pumpUntil([&] { return refreshed; });
    };
    const std::size_t before = polls();
    refreshOnce();
    EXPECT_EQ(polls(), before + 1) << "the operation's key polls";
    *storedKey = "pk_test_another_account_2";
    refreshOnce();
    EXPECT_EQ(polls(), before + 1) << "another key polls nothing";
    EXPECT_EQ(job->status, AIJobs::Status::done);
}

// A crash after the ledger was saved and before the receipt recorded the settlement leaves a
// receipt that still asks for it: the next run that reads the charge finds the settlement marked
// in the ledger under the receipt's key and only records it, so the day counts exactly one
// settlement whatever else was counted on it.
TEST_F(OfficialRun, ACrashBetweenLedgerAndReceiptStillSettlesOnce) {
    struct Case {
        double reserved;
        double otherSpending;  // counted on the same day by other work
        double afterReplay;
    };
    for (const Case c : {Case{6, 0, 5}, Case{5, 10, 15}, Case{6, 10, 15}}) {
        SCOPED_TRACE(::testing::PrintToString(c.reserved) + " reserved, " + ::testing::PrintToString(c.otherSpending) +
                     " other");
        spend.saveLedger(DailySpendLedger());
        spend.record(c.otherSpending, std::chrono::system_clock::now());
        key = platform::Uuid::random().toLowerString();
        auto run = makeOfficial(c.reserved);
        const auto job = run->start(std::nullopt);
        pumpUntilEnded(job);
        ASSERT_EQ(job->status, AIJobs::Status::done) << job->message.value_or("");
        waitForSaves();
        const double settledOnce = c.otherSpending + 5;
        ASSERT_NEAR(spentToday(), settledOnce, 1e-9);

        // The receipt as it was between the two saves: the charge known, the settlement not.
        Receipt between = stored();
        between.localSettlementObserved = false;
        PellamOfficialReceiptStore::write(between, receiptFile);
        const Receipt loaded = stored();
        ASSERT_TRUE(loaded.pendingSettlement()) << "the record still asks for its settlement";

        // A later run of the same operation, holding the receipt read back, sees the charge.
        auto recovered = std::make_shared<PellamOfficialRecovery>(receiptFile, loaded);
        PellamOfficialOperation operation = *run->inputs().official;
        operation.recovery = recovered;
        holder = recovered;
        PellamGenerationRun::Inputs in = run->inputs();
        in.official = std::make_shared<const PellamOfficialOperation>(std::move(operation));
        auto again = PellamGenerationRun::make(services, std::move(in), *shot->project,
                                               *loaded.reservation());
        PellamJobStatus status;
        status.jobID = *loaded.jobID;
        status.state = PellamJobStatus::State::done;
        status.billing = PellamBilling{*loaded.billing};
        again->apply(status);
        waitForSaves();
        EXPECT_NEAR(spentToday(), c.afterReplay, 1e-9);
        EXPECT_NEAR(spentToday(), settledOnce, 1e-9) << "exactly one settlement";
        EXPECT_TRUE(stored().localSettlementObserved);
        again->apply(status);
        waitForSaves();
        EXPECT_NEAR(spentToday(), c.afterReplay, 1e-9) << "recorded: not settled a third time";
    }
}

// A POST that never left (the check before it refused, or the run was stopped first), POSTs the
// service turned away for want of a slot until the run was stopped, and one the service refused
// before admitting it: the job ends not submitted, the credits go back, and the receipt records
// why, with the reservation settled, so that the key stays retired.
TEST_F(OfficialRun, APostThatWasNotAdmittedIsRecordedAsSuch) {
    ORVIK_REQUIRE_TOOL("jq");
    struct Case {
        std::string name;
        std::function<void(PellamOfficialOperation&)> change;
        std::function<void(OfficialRun&)> before;
        bool cancelFirst = false;
        bool cancelAfterAPost = false;
        std::string message;  // "": the runner's own words for where the stop found it
        std::string rejection;
        std::size_t posts = 0;  // at least this many, none when 0
        bool submitted = true;  // the run came as far as its submission
    };
    const std::vector<Case> cases = {
        {"the quote expired before the POST",
         [](PellamOfficialOperation& o) { o.expiresAt = std::chrono::system_clock::now(); }, {}, false,
         false, PellamOfficialOperation::expiredText, "local_not_sent", 0},
        {"the project closed before the submission", {}, [](OfficialRun& t) { t.shot->takeOutOfOpenProjects(); },
         false, false, PellamGenerationRunOfficial::closedBeforeSubmissionText, "local_not_sent", 0, false},
        {"the key the run read is not the operation's", {},
         [](OfficialRun& t) { t.runReadsKey("pk_test_other_key"); },
         false, false, PellamGenerationRunOfficial::keyChangedBeforeSubmissionText, "local_not_sent", 0, false},
        {"the account's key changed after the quote", {},
         [](OfficialRun& t) { t.shot->account.key = "pk_test_other_key"; }, false, false,
         PellamOfficialGenerateTool::scopeChangedText, "local_not_sent", 0, false},
        {"stopped before it started", {}, {}, true, false, PellamGenerationRun::stoppedBeforeStartText,
         "local_not_sent", 0, false},
        {"turned away for want of a slot, then stopped", {},
         [](OfficialRun& t) { t.s().control(JSONValue::decode(R"({"too_many_jobs": {"running": 2, "limit": 2}})")); },
         false, true, "", "too_many_jobs", 1},
        {"the service refused the price",
         {},
         [](OfficialRun& t) {
             t.s().control(JSONValue::decode(
                 R"({"submit_error": {"status": 409, "code": "price_changed", "message": "The price changed."}})"));
         },
         false, false, "The price changed.", "price_changed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        s().control(JSONValue::decode(R"({"result": {"content_type": "image/png", "bytes": 3000}})"));
        runReadsKey(cloudtest::kStandInKey);
        shot->account.reset();
        spend.saveLedger(DailySpendLedger());
        key = platform::Uuid::random().toLowerString();
        shot->openSaved();
        projectID = shot->projectID();
        auto run = makeOfficial(6, c.change);
        ASSERT_NEAR(spentToday(), 6, 1e-9);
        if (c.before) c.before(*this);
        if (c.cancelFirst) run->cancel();
        const auto job = run->start(std::nullopt);
        if (c.cancelAfterAPost) {
            pumpUntil([&] { return !posts().empty(); });
            run->cancel();
        }
        pumpUntilEnded(job);
        waitForSaves();
        EXPECT_NE(job->status, AIJobs::Status::done);
        if (!c.message.empty()) {
            EXPECT_EQ(job->message.value_or(""), c.message);
        }
        EXPECT_EQ(posts().empty(), c.posts == 0);
        EXPECT_GE(posts().size(), c.posts);
        EXPECT_NEAR(spentToday(), 0, 1e-9) << "the reservation went back";
        EXPECT_EQ(jq("[.submissionRejection, .localSettlementObserved, .jobID]"),
                  "[\"" + c.rejection + "\",true,null]");
        EXPECT_EQ(holder->rejectionEvidenceSaved, std::optional<bool>(true));
        // The AI reads the same evidence in the job's detail.
        const JSONValue::Object& d = detail(job);
        EXPECT_EQ(d.count("recovery_state") ? d.at("recovery_state") : JSONValue(), JSONValue("confirmed_not_submitted"));
        EXPECT_EQ(d.count("rejection_code") ? d.at("rejection_code") : JSONValue(), JSONValue(c.rejection));
        EXPECT_EQ(d.count("charged") ? d.at("charged") : JSONValue(), JSONValue(false));
        EXPECT_EQ(d.count("recovery_evidence_saved") ? d.at("recovery_evidence_saved") : JSONValue(), JSONValue(true));
        EXPECT_FALSE(d.count("recovery_note"));
        EXPECT_EQ(d.count("submission_keys") ? d.at("submission_keys") : JSONValue(),
                  c.submitted ? JSONValue(JSONValue::Array{JSONValue(key)}) : JSONValue(JSONValue::Array{}))
            << "the key names the submission also when its POST never left";
    }
}

// A rejection the receipt could not store: the job's detail says so, and that a restart will not
// know it.
TEST_F(OfficialRun, ARejectionThatCouldNotBeStoredIsSaidInTheDetail) {
    auto run = makeOfficial(6, [](PellamOfficialOperation& o) { o.expiresAt = std::chrono::system_clock::now(); });
    waitForSaves();
    std::filesystem::remove(receiptFile);
    const auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    waitForSaves();
    EXPECT_EQ(job->message.value_or(""), PellamOfficialOperation::expiredText);
    EXPECT_EQ(holder->rejectionEvidenceSaved, std::optional<bool>(false));
    const JSONValue::Object& d = detail(job);
    EXPECT_EQ(d.count("recovery_evidence_saved") ? d.at("recovery_evidence_saved") : JSONValue(), JSONValue(false));
    EXPECT_EQ(d.count("recovery_note") ? d.at("recovery_note") : JSONValue(),
              JSONValue("Known rejection could not be persisted. This process has no-charge evidence; a restart will "
                        "conservatively retain unknown outcome and block replay."));
    EXPECT_EQ(d.count("rejection_code") ? d.at("rejection_code") : JSONValue(), JSONValue("local_not_sent"));
}

// The editing copy cannot be made (no video engine): the paid download stays where it was
// saved, the job's detail says where, and the receipt names it as the original, never as a saved
// output, so that a recovery finds it and makes the copy from it.
TEST_F(OfficialRun, AFailedEditingCopyKeepsThePaidOriginalAndSaysWhere) {
    services.needsNormalizing = [](const fs::path&) { return true; };
    auto run = makeOfficial(6);
    const auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    waitForSaves();
    ASSERT_EQ(job->status, AIJobs::Status::failed);
    const fs::path original = out / "shot-2.png";
    EXPECT_TRUE(fs::is_regular_file(original)) << "the paid result is kept";
    EXPECT_EQ(fs::file_size(original), 3000u);
    const JSONValue::Object& d = detail(job);
    EXPECT_EQ(d.count("original_file") ? d.at("original_file") : JSONValue(), JSONValue(original.string()));
    const Receipt receipt = stored();
    EXPECT_EQ(receipt.savedOriginal, FileURL::fromPath(original));
    EXPECT_FALSE(receipt.savedFile);
    EXPECT_TRUE(receipt.localSettlementObserved) << "charged all the same";
}

// The result cannot be fetched: the receipt already names the name reserved for it as the
// original, so that a recovery downloads there, and nothing was written under that name or
// recorded as saved.
TEST_F(OfficialRun, TheReservedNameIsInTheReceiptBeforeTheDownload) {
    const fs::path missing = data / "no-such-result.png";
    s().control(JSONValue::object(
        {{"result", JSONValue::object({{"file", missing.string()}, {"content_type", "image/png"}})}}));
    auto run = makeOfficial(6);
    const auto job = run->start(std::nullopt);
    pumpUntilEnded(job);
    waitForSaves();
    ASSERT_EQ(job->status, AIJobs::Status::failed) << job->message.value_or("");
    const fs::path reserved = out / "shot-2.png";
    const Receipt receipt = stored();
    EXPECT_EQ(receipt.savedOriginal, FileURL::fromPath(reserved));
    EXPECT_FALSE(receipt.savedOriginalIdentity);
    EXPECT_FALSE(receipt.savedFile);
    EXPECT_FALSE(fs::exists(reserved));
    ASSERT_TRUE(receipt.remoteResult) << "the result the recovery will fetch";
}

}  // namespace
}  // namespace tavlen
