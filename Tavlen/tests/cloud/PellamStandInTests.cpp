// The service's stand-in itself, spoken to with bare requests: the cloud tests rely on its
// answers, so its key check, job life, uploads, ranges and switches are pinned here.
#include "Tavlen/tests/cloud/StandInSuite.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using cloudtest::PellamStandIn;
using mcpkit::JSONValue;

constexpr const char* kKey = cloudtest::kStandInKey;

class PellamStandInTest : public cloudtest::StandInSuite {
protected:
    // Only the bearer token varies: the default is the accepted key, and a case that wants a
    // refusal passes another one. Content-Type is left out because it belongs only to requests
    // with a body; api() adds it.
    static std::vector<std::pair<std::string, std::string>> auth(const std::string& key = kKey) {
        return {{"Authorization", "Bearer " + key}, {"Accept", "application/json"}};
    }
    // A call to the API with the key; the answer's JSON (null when it is not JSON).
    struct Answer {
        // Copied from the reply. 0 means that no complete answer came back, as the dropped and the
        // cut connection show below.
        long status = 0;
        JSONValue json;
        PellamStandIn::Reply reply;
    };
    // The path is relative to the API's base URL, without a leading slash. Leaving the body out
    // sends none at all, which differs from passing an empty object: that one is sent as JSON with
    // its content type.
    static Answer api(std::string_view method, std::string_view path, const std::optional<JSONValue>& body = {}) {
        std::string text;
        auto headers = auth();
        if (body) {
            text = body->encodedData();
            headers.emplace_back("Content-Type", "application/json");
        }
        Answer answer;
        answer.reply = s().call(method, s().baseURL() + "/" + std::string(path), body ? &text : nullptr, headers);
        answer.status = answer.reply.status;
        // A body that does not decode is no failure here. The json member stays null and the
        // status can still be checked, which the cases with broken or dropped answers need.
        try {
            answer.json = JSONValue::decode(answer.reply.body);
        } catch (const mcpkit::JSONError&) {
        }
        return answer;
    }
    // The same body serves quotes and submissions. The idempotency key decides whether a
    // submission makes a new job or finds an earlier one, so a case picks a fresh key for each job
    // it wants.
    static JSONValue jobRequest(std::string_view key, std::optional<double> maxCredits = {}) {
        JSONValue::Object request{{"kind", "text_to_video"}, {"model", "veo-fast"}, {"params", JSONValue::Object{}},
                                  {"inputs", JSONValue::Object{}}, {"idempotency_key", std::string(key)}};
        // The cap is left out unless asked for, so that an ordinary request is accepted at
        // whatever price is set.
        if (maxCredits) request.emplace("max_credits", *maxCredits);
        return JSONValue(std::move(request));
    }
    // Gives a placeholder instead of following a null pointer, so an answer without an error code
    // fails the comparison with a readable text rather than crashing the test program.
    static std::string errorCode(const Answer& a) {
        const JSONValue* error = a.json["error"];
        const std::string* code = error ? error->stringMember("code") : nullptr;
        return code ? *code : std::string("(none)");
    }

};

// The requests go through s().call() rather than api(), since api() would add the right key. Both
// a wrong key and no headers at all must give the same 401 and code on each path; afterwards the
// right key opens the account.
TEST_F(PellamStandInTest, TheKeyIsCheckedOnEveryServicePath) {
    struct Case {
        const char* method;
        const char* path;
    };
    for (const Case c : {Case{"GET", "me"}, Case{"GET", "models"}, Case{"POST", "quote"}, Case{"POST", "jobs"},
                         Case{"GET", "jobs/job-1"}, Case{"POST", "uploads"}}) {
        SCOPED_TRACE(c.path);
        const std::string body = "{}";
        for (const auto& headers : {auth("pk_wrong"), std::vector<std::pair<std::string, std::string>>{}}) {
            // A GET passes a null body pointer, a POST the empty object. That object is no valid
            // job or upload, so a 401 here also shows that the key is judged before the body.
            const PellamStandIn::Reply r =
                s().call(c.method, s().baseURL() + "/" + c.path, std::string_view(c.method) == "POST" ? &body : nullptr, headers);
            EXPECT_EQ(r.status, 401);
            const JSONValue json = JSONValue::decode(r.body);
            // An ASSERT, because the next line follows the pointer.
            ASSERT_NE(json["error"], nullptr);
            EXPECT_EQ(*json["error"]->stringMember("code"), "invalid_key");
        }
    }
    const Answer me = api("GET", "me");
    ASSERT_EQ(me.status, 200);
    ASSERT_NE(me.json["account"], nullptr);
    EXPECT_NE(me.json["account"]->stringMember("id"), nullptr);
    // The starting balance on which the sums in the other cases rest.
    EXPECT_EQ(me.json["credits"]->operator[]("balance")->doubleValue(), 100.0);
    const std::string* serverTime = me.json.stringMember("server_time");
    ASSERT_NE(serverTime, nullptr);
    EXPECT_TRUE(serverTime->ends_with("Z")) << *serverTime;
}

TEST_F(PellamStandInTest, TheCatalogueAndTheAccountCanBeReplaced) {
    const Answer models = api("GET", "models");
    ASSERT_EQ(models.status, 200);
    ASSERT_NE(models.json["models"], nullptr);
    EXPECT_FALSE(models.json["models"]->arrayValue()->empty());

    // Deliberately smaller than a real catalogue or account: the answers below must equal these
    // values whole, so nothing may be merged in from the defaults.
    const JSONValue catalogue = JSONValue::object({{"models", JSONValue::array({JSONValue::object({{"id", "x"}, {"kind", "music"}})})}});
    const JSONValue me = JSONValue::object({{"account", JSONValue::object({{"id", "a"}})}});
    s().control(JSONValue::object({{"catalogue", catalogue}, {"me", me}}));
    EXPECT_EQ(api("GET", "models").json, catalogue);
    EXPECT_EQ(api("GET", "me").json, me);
}

// Follows one job from its quote to its result file. The order matters: the balance is read after
// the submissions, and the polls move the job on until it is done, which the download and the
// refused cancel at the end build on.
TEST_F(PellamStandInTest, AJobIsQuotedSubmittedOnceAndRunsToItsResult) {
    // The quoted price is also the price charged, which the balance further down shows.
    s().control(JSONValue::object({{"quote", JSONValue::object({{"credits", 7.5}, {"typical_seconds", 40}})}}));
    const Answer quote = api("POST", "quote", jobRequest("k1"));
    ASSERT_EQ(quote.status, 200);
    EXPECT_EQ(quote.json["credits"]->doubleValue(), 7.5);
    EXPECT_EQ(quote.json["typical_seconds"]->doubleValue(), 40.0);

    const Answer first = api("POST", "jobs", jobRequest("k1"));
    ASSERT_EQ(first.status, 200);
    const std::string id = *first.json.stringMember("job_id");
    EXPECT_EQ(*first.json.stringMember("status"), "queued");
    // The repeated key finds the job already made. A client that never saw the first answer can
    // therefore send the request again without paying twice.
    const Answer again = api("POST", "jobs", jobRequest("k1"));
    EXPECT_EQ(*again.json.stringMember("job_id"), id);
    EXPECT_NE(*api("POST", "jobs", jobRequest("k2")).json.stringMember("job_id"), id);
    // One charge for the two submissions of k1, one for k2.
    EXPECT_EQ(api("GET", "me").json["credits"]->operator[]("balance")->doubleValue(), 85.0);

    std::vector<std::string> states;
    JSONValue last;
    // Each poll moves the job one step along its script: queued, running, done. The fourth poll
    // goes past the end and shows that the last step repeats.
    for (int poll = 0; poll < 4; ++poll) {
        const Answer status = api("GET", "jobs/" + id);
        ASSERT_EQ(status.status, 200);
        EXPECT_EQ(*status.json.stringMember("job_id"), id);
        // Any number will do; only its presence is required, on finished jobs as well.
        EXPECT_NE(status.json["poll_after_seconds"]->doubleValue(), std::nullopt);
        states.push_back(*status.json.stringMember("status"));
        if (states.back() == "queued") {
            EXPECT_EQ(status.json["queue_position"]->intValue(), 2);
        }
        last = status.json;
    }
    EXPECT_EQ(states, (std::vector<std::string>{"queued", "running", "done", "done"}));
    EXPECT_EQ(*last["billing"]->stringMember("status"), "charged");
    const std::string resultURL = *last["result"]->stringMember("url");
    EXPECT_TRUE(resultURL.starts_with("https://127.0.0.1:")) << resultURL;

    // The result file, whole and by ranges.
    const PellamStandIn::Reply whole = s().call("GET", resultURL);
    ASSERT_EQ(whole.status, 200);
    ASSERT_EQ(whole.body.size(), 4096u);
    // An open range runs to the end of the file: bytes 1000 to 4095, 3096 in all. This is how a
    // download that broke off is resumed.
    const PellamStandIn::Reply tail = s().call("GET", resultURL, nullptr, {{"Range", "bytes=1000-"}});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, whole.body.substr(1000));
    ASSERT_NE(tail.header("content-range"), nullptr);
    EXPECT_EQ(*tail.header("content-range"), "bytes 1000-4095/4096");
    // Both ends of a range are included, so 10-19 is ten bytes.
    const PellamStandIn::Reply middle = s().call("GET", resultURL, nullptr, {{"Range", "bytes=10-19"}});
    EXPECT_EQ(middle.status, 206);
    EXPECT_EQ(middle.body, whole.body.substr(10, 10));
    // The last byte is number 4095, so a range starting at 4096 holds nothing and is refused
    // rather than answered with an empty body.
    EXPECT_EQ(s().call("GET", resultURL, nullptr, {{"Range", "bytes=4096-"}}).status, 416);

    // A finished job can no longer be cancelled.
    const Answer cancel = api("POST", "jobs/" + id + "/cancel", JSONValue(JSONValue::Object{}));
    EXPECT_EQ(cancel.status, 409);
    EXPECT_EQ(errorCode(cancel), "not_cancellable");
    // The refusal names the state the job has reached, so a client that cancels too late learns
    // how the job ended.
    EXPECT_EQ(*cancel.json["error"]->stringMember("status"), "done");
    EXPECT_EQ(api("GET", "jobs/job-999").status, 404);
}

// The job is cancelled after a single poll, before its script is through. The default price of 5
// is taken at submission and given back by the cancel: 100 - 5 + 5 = 100.
TEST_F(PellamStandInTest, ARunningJobIsCancelledAndRefundedOnce) {
    const std::string id = *api("POST", "jobs", jobRequest("c1")).json.stringMember("job_id");
    EXPECT_EQ(*api("GET", "jobs/" + id).json.stringMember("status"), "queued");
    const Answer cancel = api("POST", "jobs/" + id + "/cancel", JSONValue(JSONValue::Object{}));
    ASSERT_EQ(cancel.status, 200);
    EXPECT_EQ(cancel.json["credits_refunded"]->doubleValue(), 5.0);
    EXPECT_EQ(api("GET", "me").json["credits"]->operator[]("balance")->doubleValue(), 100.0);
    // The cancel overrides the script, whose second step would have been running.
    EXPECT_EQ(*api("GET", "jobs/" + id).json.stringMember("status"), "cancelled");
    // The first cancel ended the job, so a second one is refused like that of any finished job,
    // this time naming the cancelled state.
    const Answer second = api("POST", "jobs/" + id + "/cancel", JSONValue(JSONValue::Object{}));
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(*second.json["error"]->stringMember("status"), "cancelled");
}

// Each refusal has its own status and code: 429 for too many jobs, 409 for a price above the cap,
// 402 for too few credits, 400 for a malformed request. The switches stay on until changed, so
// each one must be cleared before the next refusal can show.
TEST_F(PellamStandInTest, SubmissionsAreRefusedAsTheServiceRefusesThem) {
    s().control(JSONValue::object({{"too_many_jobs", JSONValue::object({{"running", 2}, {"limit", 2}})}}));
    const Answer busy = api("POST", "jobs", jobRequest("r1"));
    EXPECT_EQ(busy.status, 429);
    EXPECT_EQ(errorCode(busy), "too_many_jobs");
    EXPECT_EQ(busy.json["error"]->operator[]("running")->intValue(), 2);
    EXPECT_EQ(busy.json["error"]->operator[]("limit")->intValue(), 2);
    EXPECT_EQ(*busy.json["billing"]->stringMember("status"), "not_charged");
    // Setting a switch to null turns it off; without this the submissions below would get the same
    // 429.
    s().control(JSONValue::object({{"too_many_jobs", nullptr}}));

    // The price of 5 is above the cap of 4. The key r1 was refused just before and is used again
    // here and below: a refusal makes no job, so the key stays free.
    const Answer capped = api("POST", "jobs", jobRequest("r1", 4.0));
    EXPECT_EQ(capped.status, 409);
    EXPECT_EQ(errorCode(capped), "price_changed");
    // A cap equal to the price is enough; only a higher price is refused.
    EXPECT_EQ(api("POST", "jobs", jobRequest("r1", 5.0)).status, 200);

    // The balance is set outright, whatever r1 cost, and 1 credit cannot pay for a job of 5.
    s().control(JSONValue::object({{"balance", 1}}));
    const Answer poor = api("POST", "jobs", jobRequest("r2"));
    EXPECT_EQ(poor.status, 402);
    EXPECT_EQ(errorCode(poor), "insufficient_credits");
    EXPECT_NE(poor.json["error"]->stringMember("recharge_url"), nullptr);

    // The members are copied out of the temporary request before it goes away, so one can be
    // erased from the copy.
    JSONValue::Object noKey = *jobRequest("x").objectValue();
    noKey.erase("idempotency_key");
    const Answer unkeyed = api("POST", "jobs", JSONValue(noKey));
    EXPECT_EQ(unkeyed.status, 400);
    EXPECT_EQ(errorCode(unkeyed), "invalid_request");
}

// The switches the job runner's cases need: a running-jobs refusal without billing, an error
// answer that names a job it made, a submission answered apart from the script, and cancels
// refused or billed as told.
TEST_F(PellamStandInTest, RefusalsCanNameAJobAndCancelsCanBeRefusedOrBilled) {
    // A null billing inside the switch takes the billing member out of the refusal, which
    // otherwise says not_charged.
    s().control(JSONValue::object({{"too_many_jobs", JSONValue::object({{"running", 1}, {"limit", 1}, {"billing", nullptr}})}}));
    const Answer plain = api("POST", "jobs", jobRequest("n0"));
    EXPECT_EQ(plain.status, 429);
    // Looking up a member gives a null pointer when it is absent, so this checks that there is no
    // billing at all.
    EXPECT_EQ(plain.json["billing"], nullptr);
    s().control(JSONValue::object({{"too_many_jobs", nullptr}}));

    // With with_job the error is answered although the job was made and paid for, a state a client
    // must be able to recover from by following the job_id in the error.
    s().control(JSONValue::object({{"submit_error", JSONValue::object({{"status", 409}, {"code", "duplicate_request"},
                                                                        {"with_job", true},
                                                                        {"billing", JSONValue::object({{"status", "reserved"}})}})}}));
    const Answer named = api("POST", "jobs", jobRequest("n1"));
    EXPECT_EQ(named.status, 409);
    EXPECT_EQ(errorCode(named), "duplicate_request");
    const std::string* id = named.json["error"]->stringMember("job_id");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(*named.json["billing"]->stringMember("status"), "reserved");
    EXPECT_EQ(api("GET", "jobs/" + *id).status, 200) << "the named job exists";
    // 100 - 5 = 95: the refused n0 cost nothing, the job of n1 was charged despite its error.
    EXPECT_EQ(api("GET", "me").json["credits"]->operator[]("balance")->doubleValue(), 95.0) << "and was charged";
    s().control(JSONValue::object({{"submit_error", nullptr}}));

    // The script has done as its only step, yet the submission must answer queued and carry no
    // result. That shows that the accepted switch, not the script, shapes this answer.
    s().control(JSONValue::object({{"accepted", JSONValue::object({{"status", "queued"}})},
                                   {"job_script", JSONValue::array({JSONValue::object({{"status", "done"}})})}}));
    const Answer accepted = api("POST", "jobs", jobRequest("n2"));
    EXPECT_EQ(*accepted.json.stringMember("status"), "queued");
    EXPECT_EQ(accepted.json["result"], nullptr);
    const std::string job = *accepted.json.stringMember("job_id");
    EXPECT_EQ(*api("GET", "jobs/" + job).json.stringMember("status"), "done") << "the script starts at the first poll";

    // Drops the accepted answer set above, which would otherwise shape the next submission as
    // well.
    s().reset();
    s().control(JSONValue::object({{"job_script", JSONValue::array({JSONValue::object({{"status", "running"}})})},
                                   {"not_cancellable", true}}));
    const std::string running = *api("POST", "jobs", jobRequest("n3")).json.stringMember("job_id");
    const Answer refused = api("POST", "jobs/" + running + "/cancel", JSONValue(JSONValue::Object{}));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(errorCode(refused), "not_cancellable");
    EXPECT_EQ(*refused.json["error"]->stringMember("status"), "running");
    // One call can clear one switch and set another. The same running job, refused a moment ago,
    // can now be cancelled.
    s().control(JSONValue::object({{"not_cancellable", nullptr},
                                   {"cancel_billing", JSONValue::object({{"status", "not_charged"}})}}));
    EXPECT_EQ(api("POST", "jobs/" + running + "/cancel", JSONValue(JSONValue::Object{})).status, 200);
    const Answer after = api("GET", "jobs/" + running);
    EXPECT_EQ(*after.json.stringMember("status"), "cancelled");
    // Compared whole and on a later poll: the billing given for the cancel stays with the job and
    // has no further members.
    EXPECT_EQ(*after.json["billing"], JSONValue::object({{"status", "not_charged"}}));
}

// A script replaces the usual queued, running, done. Each poll takes the next step, and members
// such as the error text are passed on as written.
TEST_F(PellamStandInTest, AJobScriptAndPinnedMembersShapeThePolls) {
    s().control(JSONValue::object(
        {{"job_script", JSONValue::array({JSONValue::object({{"status", "running"}}),
                                          JSONValue::object({{"status", "failed"}, {"error", "out of luck"}})})}}));
    const std::string id = *api("POST", "jobs", jobRequest("s1")).json.stringMember("job_id");
    EXPECT_EQ(*api("GET", "jobs/" + id).json.stringMember("status"), "running");
    const Answer failed = api("GET", "jobs/" + id);
    EXPECT_EQ(*failed.json.stringMember("status"), "failed");
    EXPECT_EQ(*failed.json.stringMember("error"), "out of luck");
    EXPECT_EQ(failed.json["result"], nullptr);
    // A refund on each failed poll would push the balance to 105 instead of 100.
    api("GET", "jobs/" + id);  // the failure repeats; its credits came back once
    EXPECT_EQ(api("GET", "me").json["credits"]->operator[]("balance")->doubleValue(), 100.0);

    // Here id picks the job, while the other members are laid over its answer, even over job_id.
    // This lets a test hand a client an answer about the wrong job.
    s().control(JSONValue::object({{"job_set", JSONValue::object({{"id", id}, {"status", "done"}, {"job_id", "other"}})}}));
    const Answer pinned = api("GET", "jobs/" + id);
    EXPECT_EQ(*pinned.json.stringMember("job_id"), "other");
    // The pinned status brings a result with it, although the job itself had failed.
    EXPECT_NE(pinned.json["result"], nullptr);
}

// An upload takes two steps: the registration hands out an upload and a file address, then the
// bytes go to the first and can be read from the second. Method and headers of the second step are
// dictated by the registration's answer.
TEST_F(PellamStandInTest, AnUploadIsRegisteredAndStoredWithTheHeadersHandedOut) {
    // The 11 bytes announced are the length of the text sent below.
    const JSONValue registration = JSONValue::object(
        {{"bytes", 11}, {"content_type", "video/mp4"}, {"filename", "clip.mp4"}, {"purpose", "video"}});
    const Answer plain = api("POST", "uploads", registration);
    ASSERT_EQ(plain.status, 200);
    // No method in the answer means PUT, which is why the POST below is turned away with 405.
    EXPECT_EQ(plain.json["method"], nullptr);
    const std::string uploadURL = *plain.json.stringMember("upload_url");
    const std::string fileURL = *plain.json.stringMember("file_url");
    EXPECT_TRUE(uploadURL.starts_with("https://")) << uploadURL;
    EXPECT_TRUE(fileURL.starts_with("https://")) << fileURL;
    const std::string bytes = "hello world";
    EXPECT_EQ(s().call("POST", uploadURL, &bytes).status, 405);
    const PellamStandIn::Reply stored = s().call("PUT", uploadURL, &bytes);
    ASSERT_EQ(stored.status, 200);
    // The answer carries the SHA-256 of the stored bytes, here that of "hello world", so an
    // uploader can compare it with its own.
    EXPECT_EQ(*JSONValue::decode(stored.body).stringMember("sha256"),
              "b94d27b9934d3e08a52e52d7da7dabfac484efe37a5380ee9088f7ace2efcde9");
    EXPECT_EQ(s().call("GET", fileURL).body, bytes);
    // The record is searched by path, so scheme, host and port are cut from the address first. The
    // refused POST is not counted, as the method must match too.
    const std::vector<JSONValue> puts = s().received("PUT", uploadURL.substr(uploadURL.find("/storage/")));
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["size"]->intValue(), 11);
    // The bytes were sent without the key, and the record must show that none was added on the
    // way.
    EXPECT_EQ(puts[0]["headers"]->operator[]("authorization"), nullptr);

    // From now on the registration names a method and a header, and the storage insists on both.
    s().control(JSONValue::object({{"upload_method", "POST"}, {"upload_headers", JSONValue::object({{"x-amz-acl", "private"}})}}));
    const Answer signed_ = api("POST", "uploads", registration);
    EXPECT_EQ(*signed_.json.stringMember("method"), "POST");
    const std::string signedURL = *signed_.json.stringMember("upload_url");
    // The same bytes are refused without the handed-out header and accepted with it.
    EXPECT_EQ(s().call("POST", signedURL, &bytes).status, 403);
    EXPECT_EQ(s().call("POST", signedURL, &bytes, {{"x-amz-acl", "private"}}).status, 200);

    // The size must be a number; here it is a string and the other members are missing.
    const Answer bad = api("POST", "uploads", JSONValue::object({{"bytes", "11"}}));
    EXPECT_EQ(bad.status, 400);
}

// A rule changes the answers on a path without touching the job or upload logic behind it. The
// rules are all set at once, so the case also shows that each one keeps to its own path and
// method.
TEST_F(PellamStandInTest, RulesFixBreakAndCutAnswersPerPath) {
    const JSONValue upgrade = JSONValue::object(
        {{"error", JSONValue::object({{"code", "upgrade_required"}, {"download_url", "https://example.com/get"}})}});
    // A path without a leading slash is taken from the API's base, one with it from the server's
    // root, and a star stands for the rest. A rule without times keeps applying; one with times is
    // used up after that many requests.
    s().control(JSONValue::object({{"rules", JSONValue::array({
        JSONValue::object({{"path", "me"}, {"status", 426}, {"body", upgrade}, {"times", 1}}),
        JSONValue::object({{"path", "models"}, {"bad_body", "not_json"}}),
        JSONValue::object({{"path", "quote"}, {"method", "POST"}, {"bad_body", "wrong_types"}}),
        JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"drop", true}}),
        JSONValue::object({{"path", "/results/*"}, {"cut_after_bytes", 100}}),
        JSONValue::object({{"path", "uploads"}, {"delay_ms", 10}, {"pause_after_bytes", 5}}),
    })}}));
    const Answer first = api("GET", "me");
    EXPECT_EQ(first.status, 426);
    EXPECT_EQ(first.json, upgrade);
    EXPECT_EQ(api("GET", "me").status, 200);  // the rule was for one request

    const Answer models = api("GET", "models");
    EXPECT_EQ(models.status, 200);
    // The status is a good 200 while the body is no JSON, so only the decoding fails.
    EXPECT_TRUE(models.json.isNull()) << models.reply.body;

    const Answer quote = api("POST", "quote", jobRequest("w"));
    EXPECT_EQ(quote.status, 200);
    ASSERT_NE(quote.json["credits"], nullptr);
    // The answer is valid JSON with the right member names, but the credits are a string where a
    // number belongs.
    EXPECT_TRUE(quote.json["credits"]->isString());

    const std::string id = *api("POST", "jobs", jobRequest("w")).json.stringMember("job_id");
    const Answer dropped = api("GET", "jobs/" + id);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_FALSE(dropped.reply.error.empty());

    // Only 100 bytes of the result get through, and the call counts as failed, not as a short
    // success.
    const PellamStandIn::Reply cut = s().call("GET", s().url("/results/" + id));
    EXPECT_EQ(cut.status, 0);

    // The delay and the pause only slow the answer down; it still arrives whole.
    const Answer paused = api("POST", "uploads", JSONValue::object(
        {{"bytes", 1}, {"content_type", "audio/wav"}, {"filename", "a.wav"}, {"purpose", "audio"}}));
    EXPECT_EQ(paused.status, 200);
    EXPECT_NE(paused.json.stringMember("upload_url"), nullptr);
}

TEST_F(PellamStandInTest, EveryRequestIsRecordedWithItsHeadersAndBody) {
    api("POST", "quote", jobRequest("rec"));
    api("GET", "me");
    const std::vector<JSONValue> all = s().received();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(*all[0].stringMember("method"), "POST");
    EXPECT_EQ(*all[0].stringMember("path"), "/api/orvik/v1/quote");
    // Header names are recorded in lower case, whatever the sender wrote. Comparing inside
    // EXPECT_TRUE keeps the header's value out of the failure message.
    EXPECT_TRUE(*all[0]["headers"]->stringMember("authorization") == std::string("Bearer ") + kKey);
    EXPECT_EQ(*all[0]["headers"]->stringMember("content-type"), "application/json");
    EXPECT_EQ(*all[0]["json"], jobRequest("rec"));
    // A request without a body has no json member at all.
    EXPECT_EQ(all[1]["json"], nullptr);
    EXPECT_EQ(s().received("GET", "/api/orvik/v1/me").size(), 1u);
    s().clearReceived();
    EXPECT_TRUE(s().received().empty());
    // Switches are read from an object; anything else throws, so a mistaken test fails at once
    // instead of running with no switch set.
    EXPECT_THROW(s().control(JSONValue("not an object")), std::runtime_error);
}

}  // namespace
