// The official submission from the approval on: only a request with deviations asks, in ask mode,
// and the user's token or the override flag answers it, full access starts within the budget, the quote binds one key, an
// existing receipt or a closed project gives the reservation back, and a started one answers
// with its job, leaves its receipt (judged with jq) and posts the quoted request once.
#include "Tavlen/tests/ai/cloud/film/OfficialSubmissionFixture.h"

#include <gtest/gtest.h>

namespace tavlen::submissiontest {
namespace {

// A request without deviations never asks, whatever the mode, and records nothing.
TEST_F(OfficialSubmission, ARequestWithoutDeviationsNeverAsks) {
    access.setMode(AIAccessMode::ask);
    EXPECT_EQ(statusOf(submitNow()), "started");
    EXPECT_FALSE(access.approvedValue(projectKey(), approvalKey()).has_value()) << "no approval recorded";
    access.setMode(AIAccessMode::full);
    nextSubmission("e1b5f3a7-4c6d-4b8e-9f90-2d3e4f5a6b7c");
    EXPECT_EQ(statusOf(submitNow()), "started");
}

// With deviations in ask mode the user's token answers the question; the token of one scope
// redeemed under another is refused and asked again.
TEST_F(OfficialSubmission, AskModeWithDeviationsAsksAndTheUsersTokenAnswers) {
    access.setMode(AIAccessMode::ask);
    plan.deviations = {"Duration 8 s exceeds the draft setting of 5 s."};
    const Tool::Outcome asked = submitNow();
    ASSERT_EQ(statusOf(asked), "needs_confirmation");
    const JSONValue question = payload(asked);
    EXPECT_EQ(*question.stringMember("question"), questionText("once", plan.deviations[0]));
    EXPECT_EQ(*question.stringMember("approval_scope"), "once");
    EXPECT_EQ(*question.stringMember("next_step"), std::string(PellamPaidApproval::askNextStep));
    expectNothingLeft();

    arguments["approval_scope"] = "project";
    arguments["confirm_token"] = *question.stringMember("confirm_token");
    const Tool::Outcome otherScope = submitNow();
    ASSERT_EQ(statusOf(otherScope), "needs_confirmation");
    EXPECT_TRUE(payload(otherScope).stringMember("confirm_token_refused"));
    expectNothingLeft();

    arguments["approval_scope"] = "once";
    EXPECT_EQ(statusOf(submitNow()), "started");
    EXPECT_EQ(boundKey(), kKey);
    EXPECT_FALSE(access.approvedValue(projectKey(), approvalKey()).has_value()) << "a task approval is not kept";
}

// "user_requested_overrides": true starts a request with deviations without a question in
// either mode; with the project scope it records the approval, so that the same request at the
// same price asks no more; without the flag full access starts and records nothing.
TEST_F(OfficialSubmission, TheOverrideFlagStartsWithoutAQuestionAndTheProjectScopeRecordsIt) {
    plan.deviations = {"Duration 8 s exceeds the draft setting of 5 s."};
    struct Row {
        AIAccessMode mode;
        bool overrides;
        const char* scope;
        bool recorded;
    };
    const char* keys[] = {"f2c6a4b8-5d7e-4c9f-8a01-3e4f5a6b7c8d", "a3d7b5c9-6e8f-4d0a-9b12-4f5a6b7c8d9e",
                          "b4e8c6d0-7f9a-4e1b-8c23-5a6b7c8d9e0f", "c5f9d7e1-8a0b-4f2c-9d34-6b7c8d9e0f1a"};
    const std::vector<Row> rows{{AIAccessMode::full, false, "project", false},
                                {AIAccessMode::ask, true, "once", false},
                                {AIAccessMode::full, true, "project", true},
                                {AIAccessMode::ask, true, "project", true}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        access.setMode(row.mode);
        if (i > 0) nextSubmission(keys[i - 1]);
        arguments["user_requested_overrides"] = row.overrides;
        arguments["approval_scope"] = row.scope;
        ASSERT_EQ(statusOf(submitNow()), "started");
        EXPECT_EQ(access.approvedValue(projectKey(), approvalKey()), row.recorded ? std::optional<double>(6) : std::nullopt);
    }
    // Recorded: the same request and price in ask mode without the flag starts at once.
    access.setMode(AIAccessMode::ask);
    arguments.erase("user_requested_overrides");
    nextSubmission(keys[3]);
    EXPECT_EQ(statusOf(submitNow()), "started");
}

TEST_F(OfficialSubmission, AProjectApprovalTheUserGaveCoversTheSameRequestAndPrice) {
    access.setMode(AIAccessMode::ask);
    plan.deviations = {"Duration 8 s exceeds the draft setting of 5 s."};
    arguments["approval_scope"] = "project";
    const Tool::Outcome asked = submitNow();
    ASSERT_EQ(statusOf(asked), "needs_confirmation");
    EXPECT_EQ(*payload(asked).stringMember("question"), questionText("project", plan.deviations[0]))
        << "the deviations are the reasons";
    arguments["confirm_token"] = *payload(asked).stringMember("confirm_token");
    ASSERT_EQ(statusOf(submitNow()), "started");
    EXPECT_EQ(access.approvedValue(projectKey(), approvalKey()), std::optional<double>(6));

    // The same request and price again, under a new key and a quote of its own: no question.
    for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    key = "b7e2c0d4-1f3a-4e5b-8c6d-9a0b1c2d3e4f";
    token = storeQuote();
    arguments["quote_token"] = token;
    arguments.erase("confirm_token");
    EXPECT_EQ(statusOf(submitNow()), "started");

    // Another price is another request to approve: asked again.
    for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    key = "c8f3d1e5-2a4b-4f6c-9d7e-0b1c2d3e4f5a";
    token = storeQuote(7);
    arguments["quote_token"] = token;
    EXPECT_EQ(statusOf(submitNow()), "needs_confirmation");
}

// The quote starts one operation: another key is refused at the binding, and the reservation
// made just before goes back.
TEST_F(OfficialSubmission, AQuoteBoundToAnotherKeyIsRefusedAndTheReservationGoesBack) {
    prepared.markSubmitted(token, "another-operation");
    EXPECT_EQ(refusal(submitNow()), kBoundElsewhere);
    EXPECT_NEAR(spentToday(), 0, 1e-9) << "the reservation went back";
    EXPECT_EQ(boundKey(), "another-operation");
    EXPECT_FALSE(fs::exists(receiptFile()));
    EXPECT_TRUE(jobs.runningJobs().empty());
}

// A key that already has a receipt is refused by the store after the binding: the reservation
// goes back, the new quote stays bound to the key, and a retry passes the binding again.
TEST_F(OfficialSubmission, AnExistingReceiptGivesTheReservationBackAndTheQuoteStaysBound) {
    ASSERT_EQ(statusOf(submitNow()), "started");
    for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    // The run goes on writing its own evidence; the reservation's moment is the first call's.
    const double firstDay = PellamOfficialReceipt::decodeData(fileText(receiptFile())).reservedDay;
    const double before = spentToday();

    token = storeQuote();
    arguments["quote_token"] = token;
    const std::string exists = PellamOfficialReceiptError::description(PellamOfficialReceiptError::Case::alreadyExists);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(refusal(submitNow()), exists);
        EXPECT_NEAR(spentToday(), before, 1e-9) << "the reservation went back";
        EXPECT_EQ(boundKey(), kKey) << "the quote stays bound to this key";
        EXPECT_EQ(PellamOfficialReceipt::decodeData(fileText(receiptFile())).reservedDay, firstDay)
            << "the first operation's receipt is not written over";
    }
}

// A project that is no longer open once the receipt is written gets no run: the receipt records
// that nothing was sent, so a repeat of the key answers that, and the reservation goes back.
TEST_F(OfficialSubmission, AProjectNoLongerOpenAfterTheReceiptRecordsThatNothingWasSent) {
    std::unique_ptr<VideoEditProject> unlisted = testing::quietProject();
    testing::startQuietly(*unlisted, [&](TimelineState& s) {
        s = bench.timeline;
        s.production = StoredFilmProduction::of(bench.plan);
    });
    unlisted->setDocumentURL(bench.tmp / "Projects/film.orvik");
    target = unlisted.get();
    // Quoted on that project, so every check before the receipt passes.
    const Capture::Capture c = Capture::capture(*unlisted);
    authority = Capture::checkOfficialRequest(shots.at(1).film, shots.at(1).render, c.evaluation, c.generation,
                                              plan.catalog, bench.readable, plan.sources);
    identity = Tool::requestIdentity(request, plan.sources, authority, plan.folder, plan.stem, plan.argumentsDigest);
    token = storeQuote();
    arguments["quote_token"] = token;
    EXPECT_EQ(refusal(submitNow()), std::string(PellamOfficialOperation::closedBeforeText));
    EXPECT_NEAR(spentToday(), 0, 1e-9) << "the reservation went back";
    EXPECT_EQ(boundKey(), kKey);
    EXPECT_TRUE(jobs.runningJobs().empty());
    const PellamOfficialReceipt stored = PellamOfficialReceipt::decodeData(fileText(receiptFile()));
    EXPECT_EQ(stored.submissionRejection, std::optional<std::string>("local_not_sent"));
    EXPECT_FALSE(stored.jobID);
    EXPECT_TRUE(stored.localSettlementObserved) << "the give-back is recorded with the receipt";
    // Other work of the day, so that a second give-back cannot hide behind the ledger's floor.
    spend.record(2, std::chrono::system_clock::now());

    // A repeat of the key answers from the receipt and gives nothing back a second time.
    std::optional<Tool::ExistingOutcome> repeated;
    Tool::existingReceipt(official, kKey, plan.argumentsDigest, plan.scope, plan.key, QPointer<VideoEditProject>(),
                          {}, [&](Tool::ExistingOutcome outcome) { repeated = std::move(outcome); });
    testing::pumpUntil([&] { return repeated.has_value(); });
    const auto* answer = std::get_if<std::optional<AIToolResult>>(&*repeated);
    ASSERT_TRUE(answer && *answer);
    const std::string* state = (*answer)->payload.stringMember("recovery_state");
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, "confirmed_not_submitted");
    EXPECT_NEAR(spentToday(), 2, 1e-9) << "the credits went back once: other work of the day still counts";
    testing::pumpUntil([&] { return unlisted->pendingWork() == 0; });
}

// A started submission: the answer, the reservation, the run's job and task, and the receipt
// written before the run could post, judged with jq.
TEST_F(OfficialSubmission, AStartedSubmissionAnswersWithItsJobAndLeavesItsReceipt) {
    ORVIK_REQUIRE_TOOL("jq");
    const Tool::Outcome outcome = submitNow();
    ASSERT_EQ(statusOf(outcome), "started");
    const JSONValue answer = payload(outcome);
    const std::string jobID = *answer.stringMember("job_id");
    EXPECT_EQ(jobID.rfind("generate-", 0), 0u) << jobID;
    ASSERT_TRUE(jobs.job(jobID));
    PellamJobRequest submitted = request;
    submitted.idempotencyKey = kKey;
    EXPECT_EQ(answer, JSONValue::object({
                          {"status", "started"},
                          {"job_id", jobID},
                          {"model_id", "pellam-film-1"},
                          {"kind", "image_to_video"},
                          {"idempotency_key", kKey},
                          {"credits", 6.0},
                          {"params", JSONValue(request.params)},
                          {"official_recipe",
                           JSONValue::object({{"preflight_reviewed", true}, {"output_reviewed", false}})},
                          {"billing_note", PellamPaidApproval::billingNote},
                          {"next_step", Tool::submittedNextStep},
                      }));
    EXPECT_NEAR(spentToday(), 6, 1e-9) << "the run holds the reservation";
    EXPECT_EQ(boundKey(), kKey);

    // The run's task in the list: the stem as title, the video label and the price; it uploads
    // nothing, though its plan names the anchor image, which went up before the request was made.
    bool listed = false;
    for (const auto& status : activity.runs())
        if (status->aiJobID() == jobID) {
            listed = true;
            EXPECT_EQ(status->title(), "shot-2");
            EXPECT_EQ(status->kindLabel(), "Video");
            EXPECT_EQ(status->credits(), std::optional<double>(6.0));
            ASSERT_FALSE(plan.references.files.empty());
            EXPECT_FALSE(status->uploads());
            EXPECT_EQ(status->mediaKind(), CloudTaskMediaKind::video);
            EXPECT_EQ(status->modelTitle(), "Pellam Film");
        }
    EXPECT_TRUE(listed);

    // The receipt on disk as the answer came: its name binds account and key; jq reads every
    // identity field, no evidence yet, and the reserved day as seconds since 2001-01-01 UTC.
    ASSERT_TRUE(receiptBytes);
    const auto named = mediatest::runTool(
        {"/bin/sh", "-c", "printf '%s' \"$1\" | sha256sum", "sh", "6:acct-7" + std::string(kKey)});
    EXPECT_EQ(receiptFile().filename().string(), named.out.substr(0, 64) + ".json");
    const fs::path copy = data / "receipt.json";
    std::ofstream(copy, std::ios::binary) << *receiptBytes;
    const std::int64_t unixNow =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
    const std::string renderDigest = PellamOfficialPrepared::digest(submitted.jsonValue());
    const std::string folderURL = "file://" + plan.folder.lexically_normal().string();
    const std::string filter =
        "(keys == [\"accountID\",\"argumentsDigest\",\"folder\",\"idempotencyKey\",\"kind\",\"localSettlementObserved\","
        "\"modelID\",\"modelTitle\",\"params\",\"projectPath\",\"renderDigest\",\"reservedCredits\",\"reservedDay\","
        "\"stem\",\"submitted\",\"version\"]) and .version == 1 and .submitted == true and "
        ".localSettlementObserved == false and .accountID == \"acct-7\" and .idempotencyKey == $key and "
        ".projectPath == $project and .argumentsDigest == $args and .renderDigest == $render and "
        ".kind == \"image_to_video\" and .modelID == \"pellam-film-1\" and .modelTitle == \"Pellam Film\" and "
        ".params == {\"mode\": \"frames\"} and .folder == $folder and .stem == \"shot-2\" and "
        ".reservedCredits == 6 and ((.reservedDay + 978307200 - $now) | fabs) < 120";
    const auto judged = mediatest::runTool({"jq", "-e", "--arg", "key", kKey, "--arg", "project", plan.scope.projectPath,
                                            "--arg", "args", plan.argumentsDigest, "--arg", "render", renderDigest,
                                            "--arg", "folder", folderURL, "--argjson", "now",
                                            std::to_string(unixNow), filter, copy.string()});
    EXPECT_EQ(judged.exitCode, 0) << *receiptBytes;
    EXPECT_EQ(judged.out, "true\n");
}

// Through the scope confirmation the tool uses, against the service's stand-in: the run posts
// the request stored with the quote, with the pin, the acknowledged seams, the quoted price as
// its ceiling and the call's key, exactly once.
TEST_F(OfficialSubmission, TheRunPostsTheQuotedRequestWithItsFourMembersOnce) {
    const Tool::Outcome outcome = submitNow({}, nullptr, true);
    ASSERT_EQ(statusOf(outcome), "started");
    const auto job = jobs.job(*payload(outcome).stringMember("job_id"));
    ASSERT_TRUE(job);
    pumpUntilEnded(job);
    const std::vector<JSONValue> sent = posts();
    ASSERT_EQ(sent.size(), 1u) << (job->message ? *job->message : "");
    ASSERT_TRUE(sent[0]["json"]);
    const JSONValue& body = *sent[0]["json"];
    EXPECT_EQ(*body.stringMember("recipe_pin"), "pin-1");
    EXPECT_EQ(*body["seam_review"], review.jsonValue());
    EXPECT_EQ(*body["max_credits"], JSONValue(6.0));
    EXPECT_EQ(*body.stringMember("idempotency_key"), kKey);
    EXPECT_EQ(*body["film"], *request.jsonValue()["film"]) << "the film as quoted";

    // The same key and quote again: the binding passes, the receipt refuses, nothing is posted.
    const double spent = spentToday();
    EXPECT_EQ(refusal(submitNow({}, nullptr, true)),
              PellamOfficialReceiptError::description(PellamOfficialReceiptError::Case::alreadyExists));
    EXPECT_NEAR(spentToday(), spent, 1e-9);
    EXPECT_EQ(posts().size(), 1u);
}

}  // namespace
}  // namespace tavlen::submissiontest
