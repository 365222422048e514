// The four job operations against the service's stand-in over HTTPS: what they send (judged by
// the stand-in's record, and the headers beside what curl sends for the same request), how the
// answers, refusals and error bodies come back, the job id guard and cancellation.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamCancel.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cloudtest::PellamStandIn;
using mcpkit::JSONValue;
using tavlen::PellamAPI;
using tavlen::PellamCancel;
using tavlen::PellamCancelled;
using tavlen::PellamFailure;
using tavlen::PellamJobRequest;
using tavlen::PellamJobStatus;
using tavlen::PellamQuote;
using State = PellamJobStatus::State;

constexpr const char* kKey = cloudtest::kStandInKey;

// Header values as a failure may print them: the key never shows.
std::map<std::string, std::string> masked(const JSONValue& headers) {
    // Stays empty when the headers are not a JSON object.
    std::map<std::string, std::string> out;
    if (const auto* members = headers.objectValue())
        for (const auto& [name, value] : *members) {
            // A value that is not a text is shown in its JSON form, so no header is lost from the
            // comparison.
            std::string text = value.stringValue() ? *value.stringValue() : value.encodedString();
            // Each search starts again from the front until no copy of the key is left. This ends
            // only because the replacement does not itself contain the key.
            for (std::size_t at = text.find(kKey); at != std::string::npos; at = text.find(kKey))
                text.replace(at, std::string_view(kKey).size(), "<key>");
            out.emplace(name, text);
        }
    return out;
}

// The client is built once for the suite and shared by its tests through a static pointer, which
// is null before the suite's set-up and again after its tear-down.
class PellamJobsStandIn : public cloudtest::StandInSuite {
protected:
    static void SetUpTestSuite() {
        StandInSuite::SetUpTestSuite();
        if (!standIn_) return;
        // The client as the application builds it, pointed at the stand-in by the developer override.
        for (const auto& [name, value] : standIn_->environment()) ::setenv(name.c_str(), value.c_str(), 1);
        // The variables are set only around this call and cleared after it, so the rest of the
        // process does not run under the override.
        api_ = new PellamAPI(PellamAPI::standard());
        for (const auto& [name, value] : standIn_->environment()) ::unsetenv(name.c_str());
    }
    static void TearDownTestSuite() {
        delete api_;
        api_ = nullptr;
        StandInSuite::TearDownTestSuite();
    }
    static const PellamAPI& api() { return *api_; }
    // The same key gives an equal request each time, so a test can compare a recorded body with a
    // request built anew.
    static PellamJobRequest request(std::string key) {
        PellamJobRequest r;
        r.kind = "text_to_video";
        r.model = "veo-fast";
        r.prompt = "Waves on a pebble beach";
        r.params = *JSONValue::decode(R"({"duration":6})").objectValue();
        r.inputs = {{"image", "https://files.example.com/a.png"}};
        r.idempotencyKey = std::move(key);
        return r;
    }
    // Sends a list holding just this rule. The loops below set one rule per case for the same path
    // and rely on the newest one deciding the next answer.
    static void rule(const JSONValue& rule) { s().control(JSONValue::object({{"rules", JSONValue::array({rule})}})); }
    // Returns the client's failure for the caller to compare. An exception of another type is not
    // caught here and fails the test by itself.
    template <class F>
    static PellamFailure failureOf(F&& operation) {
        try {
            operation();
        } catch (const PellamFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        // Stands in for the missing failure with a status that no test here expects, so the
        // caller's comparison fails too.
        return PellamFailure::badAnswer(-1);
    }
    std::string path(std::string_view relative) const { return "/api/orvik/v1/" + std::string(relative); }

    static inline PellamAPI* api_ = nullptr;
};

TEST_F(PellamJobsStandIn, QuoteSendsTheQuoteBodyWithTheHeaders) {
    // The figures are set here so that the checks below can only pass on what the answer carried.
    s().control(JSONValue::object({{"quote", JSONValue::object({{"credits", 7.5}, {"typical_seconds", 40}})}}));
    const auto quote = api().quote(request("k1"), kKey);
    EXPECT_EQ(quote.credits, 7.5);
    EXPECT_EQ(quote.typicalSeconds, 40.0);

    const auto sent = s().received("POST", path("quote"));
    ASSERT_EQ(sent.size(), 1u);
    // A quote sends jsonValue(), while a submission sends submissionValue(), as the submit test
    // checks.
    EXPECT_EQ(*sent[0]["json"], request("k1").jsonValue());
    const auto headers = masked(*sent[0]["headers"]);
    EXPECT_EQ(headers.at("authorization"), "Bearer <key>");
    // The expected value comes from the client's own functions, so this checks that the header
    // carries the version, not which version it is.
    EXPECT_EQ(headers.at("x-orvik-version"), PellamAPI::normalizedVersion(PellamAPI::appVersion()));
    EXPECT_EQ(headers.at("accept"), "application/json");
    EXPECT_EQ(headers.at("content-type"), "application/json");
    // With no machine value the header must be left out, not sent empty.
    if (api().machine) EXPECT_EQ(headers.at("x-orvik-machine"), *api().machine);
    else EXPECT_EQ(headers.count("x-orvik-machine"), 0u);
}

// An image-to-video request for the middle shot of a film, as the official road quotes it.
PellamJobRequest middleShotRequest() {
    PellamJobRequest film;
    film.kind = "image_to_video";
    film.model = "pellam-film-1";
    film.prompt = "A pilot turns a valve.";
    film.params = *JSONValue::decode(R"({"mode":"frames"})").objectValue();
    film.inputs = {{"image_url", "https://files.pellam.app/originals/acct/frame.png"}};
    // The film is what brings a recipe into the quote; a request without one gets none.
    film.film = filmtest::middleShot();
    return film;
}

// A film quote comes back with its official recipe, which must name exactly the film's seams;
// a recipe that breaks a rule refuses the whole quote with the field to blame.
TEST_F(PellamJobsStandIn, AFilmQuoteCarriesARecipeForExactlyTheFilmsSeams) {
    const PellamJobRequest film = middleShotRequest();

    // Taken before the request, so the expiry is compared with a moment that surely precedes the
    // answer.
    const auto before = std::chrono::system_clock::now();
    const auto quote = api().quote(film, kKey);
    ASSERT_TRUE(quote.officialRecipe);
    EXPECT_FALSE(quote.officialRecipe->recipePin.empty());
    EXPECT_GT(quote.officialRecipe->expiresAt, before);
    // A middle shot has a neighbour on each side, so both seams are needed; the check also guards
    // the two dereferences below.
    ASSERT_TRUE(quote.officialRecipe->seamReview.previous && quote.officialRecipe->seamReview.next);
    EXPECT_NE(*quote.officialRecipe->seamReview.previous, *quote.officialRecipe->seamReview.next);
    const auto sent = s().received("POST", path("quote"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(*(*sent[0]["json"])["film"], filmtest::middleShot().jsonValue());
    EXPECT_FALSE(api().quote(request("plain"), kKey).officialRecipe) << "a request without a film has no recipe";

    struct Case {
        const char* what;
        const char* recipe;
        const char* field;
        const char* message;
    };
    // The recipe here reads well, with a pin, a date and one seam, but leaves the previous seam
    // null, which a middle shot does not allow. That brings the film error and not the unreadable
    // answer of the next test.
    const std::vector<Case> cases{
        {"a recipe without the previous seam",
         R"({"recipe_pin":"pin","expires_at":"2030-01-01T00:00:00Z","seam_review":{"previous":null,"next":"fp"}})",
         "seam_review",
         "Review every adjacent seam from the current quote, including both sides of a middle shot at revision 1."},
    };
    for (const auto& c : cases) {
        s().control(JSONValue::object({{"official_recipe", JSONValue::decode(c.recipe)}}));
        try {
            api().quote(film, kKey);
            // An accepted recipe is recorded as a failure and the loop goes on to the next case.
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const tavlen::PellamFilmError& error) {
            EXPECT_EQ(error.field, c.field) << c.what;
            EXPECT_EQ(error.message(), c.message) << c.what;
        }
    }
}

// A quote answer whose recipe does not read is no quote: the client's failure for an unreadable
// answer, not the recipe's own refusal.
TEST_F(PellamJobsStandIn, AQuoteWhoseRecipeDoesNotReadIsAnUnreadableAnswer) {
    const PellamJobRequest film = middleShotRequest();
    // The four recipes lack the pin, are a text and not an object, give a date without a time, and
    // have null for the seam review.
    for (const char* recipe : {R"({"expires_at":"2030-01-01T00:00:00Z","seam_review":{}})", R"("pin")",
                               R"({"recipe_pin":"pin","expires_at":"2030-01-01","seam_review":{}})",
                               R"({"recipe_pin":"pin","expires_at":"2030-01-01T00:00:00Z","seam_review":null})"}) {
        s().control(JSONValue::object({{"official_recipe", JSONValue::decode(recipe)}}));
        try {
            api().quote(film, kKey);
            ADD_FAILURE() << recipe << " was accepted";
        } catch (const PellamFailure& failure) {
            EXPECT_EQ(failure, PellamFailure::badAnswer(200)) << recipe;
        } catch (const std::exception& other) {
            // Another standard exception is reported beside the recipe that caused it, and the
            // remaining recipes still run.
            ADD_FAILURE() << recipe << ": " << other.what();
        }
    }
}

TEST_F(PellamJobsStandIn, SubmitOnceByIdempotencyKeyAndPollToTheResult) {
    const PellamJobStatus first = api().submit(request("key-A"), kKey);
    EXPECT_EQ(first.state, State::queued);
    EXPECT_EQ(first.queuePosition, 2);
    EXPECT_EQ(first.creditsReserved, 5.0);
    const PellamJobStatus again = api().submit(request("key-A"), kKey);
    EXPECT_EQ(again.jobID, first.jobID) << "the same idempotency key made a second job";
    EXPECT_NE(api().submit(request("key-B"), kKey).jobID, first.jobID);

    const auto submissions = s().received("POST", path("jobs"));
    // Three requests for two jobs: the client sends the repeated submission too, and it is the
    // service that recognises the key.
    ASSERT_EQ(submissions.size(), 3u);
    EXPECT_EQ(*submissions[0]["json"], request("key-A").submissionValue());
    EXPECT_EQ(*submissions[1]["json"]->stringMember("idempotency_key"), "key-A");

    // The first poll still finds the job queued, the second running and the third done.
    EXPECT_EQ(api().jobStatus(first.jobID, kKey).state, State::queued);
    const auto running = api().jobStatus(first.jobID, kKey);
    EXPECT_EQ(running.state, State::running);
    EXPECT_EQ(running.phase, "processing");
    const auto done = api().jobStatus(first.jobID, kKey);
    EXPECT_EQ(done.state, State::done);
    // The result is dereferenced below, so a missing one has to end the test here; the billing is
    // guarded the same way.
    ASSERT_TRUE(done.result);
    EXPECT_EQ(done.result->url, s().url("/results/" + first.jobID));
    EXPECT_EQ(done.result->contentType, "video/mp4");
    ASSERT_TRUE(done.billing);
    // The confirmed charge equals the 5 credits reserved at submission.
    EXPECT_EQ(tavlen::PellamBilling::confirmedCharge(*done.billing), 5.0);
    EXPECT_FALSE(done.failureMessage);
    // One request for each of the three calls: the client does not poll again by itself.
    EXPECT_EQ(s().received("GET", path("jobs/" + first.jobID)).size(), 3u);
}

TEST_F(PellamJobsStandIn, AFailedJobCarriesItsError) {
    // The script has a single step, so the first poll already finds the job failed.
    s().control(JSONValue::object({{"job_script", JSONValue::array({JSONValue::object({{"status", "failed"}})})}}));
    const auto job = api().submit(request("f1"), kKey);
    const auto failed = api().jobStatus(job.jobID, kKey);
    EXPECT_EQ(failed.state, State::failed);
    EXPECT_EQ(failed.error, "The job failed.");
    // The sentence is found both in `error` and in the failure message, while the code is only in
    // the details below.
    EXPECT_EQ(failed.failureMessage, "The job failed.");
    EXPECT_EQ(JSONValue(failed.failureDetails), JSONValue::decode(R"({"code":"generation_failed","message":"The job failed."})"));
}

TEST_F(PellamJobsStandIn, RefusalsArriveWithTheirFieldsAndBilling) {
    // The three refused submissions below each carry this same billing part.
    const JSONValue notCharged = JSONValue::object({{"status", "not_charged"}});
    s().control(JSONValue::object({{"too_many_jobs", JSONValue::object({{"running", 2}, {"limit", 2}})}}));
    const auto busy = failureOf([&] { api().submit(request("t1"), kKey); });
    // The kind is asserted first because the lines below read the server's error, which belongs to
    // a failure of this kind.
    ASSERT_EQ(busy.kind(), PellamFailure::Kind::server) << busy.what();
    EXPECT_EQ(busy.serverError().status, 429);
    EXPECT_EQ(busy.serverError().code, "too_many_jobs");
    EXPECT_EQ(busy.serverError().message, "The account runs its maximum of jobs.");
    // The whole field object is compared, so a field too many fails as well as a missing one. The
    // code and the message are kept apart and do not appear in it.
    EXPECT_EQ(JSONValue(busy.serverError().fields),
              JSONValue::object({{"running", 2}, {"limit", 2}, {"billing", notCharged}}));

    // Clears the job limit, so that the next refusal comes from the balance alone.
    s().reset();
    // The job needs 5 credits, so a balance of 1 does not cover it; both numbers return in the
    // fields.
    s().control(JSONValue::object({{"balance", 1}}));
    const auto poor = failureOf([&] { api().submit(request("p1"), kKey); });
    ASSERT_EQ(poor.kind(), PellamFailure::Kind::server) << poor.what();
    EXPECT_EQ(poor.status(), 402);
    EXPECT_EQ(poor.serverError().code, "insufficient_credits");
    EXPECT_EQ(JSONValue(poor.serverError().fields),
              JSONValue::object({{"recharge_url", s().url("/recharge")}, {"balance", 1}, {"needed", 5}, {"billing", notCharged}}));

    s().reset();
    PellamJobRequest capped = request("c1");
    // The cap of 3 lies below the price of 5, so the submission is refused and both amounts are
    // reported.
    capped.maxCredits = 3;
    const auto priced = failureOf([&] { api().submit(capped, kKey); });
    EXPECT_EQ(priced.serverError().code, "price_changed");
    EXPECT_EQ(JSONValue(priced.serverError().fields),
              JSONValue::object({{"credits", 5}, {"max_credits", 3}, {"billing", notCharged}}));

    const auto wrongKey = failureOf([&] { api().quote(request("w"), "pk_other"); });
    // Compared as a whole with empty fields: unlike the refusals above, this one has no billing
    // part.
    EXPECT_EQ(wrongKey, PellamFailure::server({401, "invalid_key", "The API key is not valid.", {}}));
}

TEST_F(PellamJobsStandIn, AnswersTheClientCannotUse) {
    struct Case {
        const char* name;
        JSONValue rule;
        PellamFailure expected;
    };
    // A success the client cannot use is reported as 200, even when the answer was 204. An error
    // status whose body does not read as the service's error keeps its own number, here 500.
    const std::vector<Case> cases{
        {"204 to a quote", JSONValue::object({{"path", "quote"}, {"status", 204}, {"text", ""}}), PellamFailure::badAnswer(200)},
        {"a quote that is not JSON", JSONValue::object({{"path", "quote"}, {"bad_body", "not_json"}}), PellamFailure::badAnswer(200)},
        {"a quote of the wrong types", JSONValue::object({{"path", "quote"}, {"bad_body", "wrong_types"}}), PellamFailure::badAnswer(200)},
        {"500 that is not JSON", JSONValue::object({{"path", "quote"}, {"status", 500}, {"text", "oops"}}), PellamFailure::badAnswer(500)},
        {"500 with a string error", JSONValue::object({{"path", "quote"}, {"status", 500}, {"body", JSONValue::object({{"error", "x"}})}}),
         PellamFailure::badAnswer(500)},
    };
    for (const auto& c : cases) {
        rule(c.rule);
        EXPECT_EQ(failureOf([&] { api().quote(request("q"), kKey); }), c.expected) << c.name;
    }
    // A status of another job, or one that hands over a plain-http result, is no answer.
    const auto job = api().submit(request("s1"), kKey);
    s().control(JSONValue::object({{"job_set", JSONValue::object({{"id", job.jobID}, {"job_id", "job-other"}})}}));
    EXPECT_EQ(failureOf([&] { api().jobStatus(job.jobID, kKey); }), PellamFailure::badAnswer(200));
    s().control(JSONValue::object({{"job_set", JSONValue::object({{"id", job.jobID}, {"status", "done"},
                                                                   {"result", JSONValue::object({{"url", "http://127.0.0.1/x.mp4"}})}})}}));
    // The plain-http link makes the whole status unusable; the job is not returned as done without
    // a result.
    EXPECT_EQ(failureOf([&] { api().jobStatus(job.jobID, kKey); }), PellamFailure::badAnswer(200));
}

// For a caller that refuses every price that is none in one sentence, an answer object without a
// numeric "credits" is a price that is not a number, the rest of the quote read as ever; an
// answer that is no quote object stays an answer the client cannot use.
TEST_F(PellamJobsStandIn, AQuoteOfAnyPriceHandsOnAPriceThatIsNone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e999 lies past the largest double, about 1.8e308, and arrives as infinity. That is still a
    // number, so it is expected as the price and not as NaN.
    const struct {
        const char* name;
        const char* text;
        double credits;
        std::optional<double> typical;
    } priced[] = {
        {"a number", R"({"credits": 4.5, "typical_seconds": 30})", 4.5, 30.0},
        {"below zero", R"({"credits": -1})", -1, std::nullopt},
        {"past what a number holds", R"({"credits": 1e999})", std::numeric_limits<double>::infinity(), std::nullopt},
        {"a text", R"({"credits": "five", "typical_seconds": 30})", nan, 30.0},
        {"null", R"({"credits": null})", nan, std::nullopt},
        {"no credits", R"({"typical_seconds": 30})", nan, 30.0},
    };
    for (const auto& c : priced) {
        SCOPED_TRACE(c.name);
        rule(JSONValue::object({{"path", "quote"}, {"status", 200}, {"text", c.text}}));
        const PellamQuote quote = api().quoteAnyPrice(request("q"), kKey);
        // Checked for each case, so a price that is none must not cost the rest of the quote.
        EXPECT_EQ(quote.typicalSeconds, c.typical);
        // NaN is unequal even to itself, so it needs isnan, while the numeric prices are compared
        // directly.
        if (!std::isnan(c.credits)) {
            EXPECT_EQ(quote.credits, c.credits);
            continue;
        }
        EXPECT_TRUE(std::isnan(quote.credits)) << quote.credits;
        // The plain quote keeps such an answer unusable.
        EXPECT_EQ(failureOf([&] { api().quote(request("q"), kKey); }), PellamFailure::badAnswer(200));
    }
    // None of these is an object that could lack its credits, so even the lenient quote refuses
    // them.
    const struct {
        const char* name;
        JSONValue rule;
    } unusable[] = {
        {"an array", JSONValue::object({{"path", "quote"}, {"status", 200}, {"text", "[5]"}})},
        {"a bare number", JSONValue::object({{"path", "quote"}, {"status", 200}, {"text", "5"}})},
        {"not JSON", JSONValue::object({{"path", "quote"}, {"bad_body", "not_json"}})},
        {"204", JSONValue::object({{"path", "quote"}, {"status", 204}, {"text", ""}})},
    };
    for (const auto& c : unusable) {
        SCOPED_TRACE(c.name);
        rule(c.rule);
        EXPECT_EQ(failureOf([&] { api().quoteAnyPrice(request("q"), kKey); }), PellamFailure::badAnswer(200));
    }
}

TEST_F(PellamJobsStandIn, ARefusedJobIdSendsNothing) {
    // Each id is empty or holds a slash, a double dot, a query or a fragment, which would change
    // the address the request goes to.
    for (const char* id : {"", "job-1/cancel", "..", "a..b", "job?x=1", "job#1"}) {
        // The failure reads like an unusable answer of 200 although there was no answer, so a
        // caller cannot tell the two apart by it.
        EXPECT_EQ(failureOf([&] { api().jobStatus(id, kKey); }), PellamFailure::badAnswer(200)) << id;
        EXPECT_EQ(failureOf([&] { api().cancelJob(id, kKey); }), PellamFailure::badAnswer(200)) << id;
    }
    EXPECT_TRUE(s().received().empty()) << s().received().size() << " requests were sent";
}

TEST_F(PellamJobsStandIn, CancelOutcomes) {
    const auto job = api().submit(request("x1"), kKey);
    api().jobStatus(job.jobID, kKey);
    // One poll leaves the job unfinished, so it can be cancelled, and the 5 credits it reserved
    // come back as the refund.
    EXPECT_EQ(api().cancelJob(job.jobID, kKey), PellamCancel::cancelled(5.0));
    const auto sent = s().received("POST", path("jobs/" + job.jobID + "/cancel"));
    ASSERT_EQ(sent.size(), 1u);
    // The cancel has nothing to say but still sends an empty JSON object, which goes with its
    // content type.
    EXPECT_EQ(*sent[0].stringMember("body"), "{}");
    EXPECT_EQ(masked(*sent[0]["headers"]).at("content-type"), "application/json");
    // A second cancel is an outcome and not a failure: it returns the state that stands in the
    // way.
    EXPECT_EQ(api().cancelJob(job.jobID, kKey), PellamCancel::notCancellable("cancelled"));

    const auto finished = api().submit(request("x2"), kKey);
    // Three polls take a job to done, as in the submit test.
    for (int poll = 0; poll < 3; ++poll) api().jobStatus(finished.jobID, kKey);
    EXPECT_EQ(api().cancelJob(finished.jobID, kKey), PellamCancel::notCancellable("done"));

    struct Case {
        const char* name;
        JSONValue rule;
        PellamCancel expected;
    };
    // A refund that is missing or is a text counts as unknown, and "3.5" is not converted. In the
    // same way a refusal without a text status is still a refusal, with no state given.
    const std::vector<Case> cases{
        {"refund amount", JSONValue::object({{"status", 200}, {"body", JSONValue::object({{"credits_refunded", 3.5}})}}),
         PellamCancel::cancelled(3.5)},
        {"empty object", JSONValue::object({{"status", 200}, {"body", JSONValue::Object{}}}), PellamCancel::cancelled(std::nullopt)},
        {"refund as a string", JSONValue::object({{"status", 200}, {"body", JSONValue::object({{"credits_refunded", "3.5"}})}}),
         PellamCancel::cancelled(std::nullopt)},
        {"not cancellable without status",
         JSONValue::object({{"status", 409}, {"body", JSONValue::object({{"error", JSONValue::object({{"code", "not_cancellable"}})}})}}),
         PellamCancel::notCancellable(std::nullopt)},
        {"not cancellable with a numeric status",
         JSONValue::object({{"status", 409}, {"body", JSONValue::object({{"error", JSONValue::object({{"code", "not_cancellable"}, {"status", 3}})}})}}),
         PellamCancel::notCancellable(std::nullopt)},
    };
    for (const auto& c : cases) {
        // The case is copied so that the path can be added; the table itself is const.
        JSONValue::Object r = *c.rule.objectValue();
        r.emplace("path", "jobs/*/cancel");
        rule(JSONValue(r));
        // No job of this id was submitted: the wildcard rule answers for whatever id is asked.
        EXPECT_EQ(api().cancelJob("job-9", kKey), c.expected) << c.name;
    }
    rule(JSONValue::object({{"path", "jobs/*/cancel"}, {"status", 200}, {"text", "cancelled!"}}));
    EXPECT_EQ(failureOf([&] { api().cancelJob("job-9", kKey); }), PellamFailure::badAnswer(200));
    s().reset();
    EXPECT_EQ(failureOf([&] { api().cancelJob("job-404", kKey); }),
              PellamFailure::server({404, "not_found", "No such job.", {}}));
}

TEST_F(PellamJobsStandIn, AStopEndsASlowAnswerAsCancellation) {
    // The delay of 20 seconds is far longer than the stop needs, so the request is still open when
    // the stop comes.
    rule(JSONValue::object({{"path", "quote"}, {"delay_ms", 20000}}));
    // Declared before the thread that uses it, so it is destroyed after that thread has been
    // joined.
    std::stop_source stop;
    // Stops once the stand-in holds the request: the client is then waiting on the answer.
    std::jthread stopper([&](std::stop_token done) {
        while (!done.stop_requested() && s().received("POST", path("quote")).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    EXPECT_THROW(api().quote(request("slow"), kKey, stop.get_token()), PellamCancelled);
    // Ends the polling even when the quote came back before a request was recorded.
    stopper.request_stop();

    std::stop_source already;
    already.request_stop();
    // The slow quote is in the record, so it is cleared for the last check to speak of the status
    // call alone.
    s().clearReceived();
    EXPECT_THROW(api().jobStatus("job-1", kKey, already.get_token()), PellamCancelled);
    EXPECT_TRUE(s().received().empty());
}

TEST_F(PellamJobsStandIn, ATransportFailureIsANetworkFailureWithoutTheKey) {
    rule(JSONValue::object({{"path", "jobs/*"}, {"drop", true}}));
    const auto dropped = failureOf([&] { api().jobStatus("job-1", kKey); });
    EXPECT_EQ(dropped.kind(), PellamFailure::Kind::network);
    EXPECT_FALSE(dropped.networkText().empty());
    // A key the transport refuses to send (a line break in it) fails before the network; the
    // failure does not quote it.
    const std::string broken = std::string(kKey) + "\r\nX-Injected: 1";
    const auto refused = failureOf([&] { api().jobStatus("job-1", broken); });
    EXPECT_EQ(refused.kind(), PellamFailure::Kind::network);
    // The search is for the key without the line break and what follows it, so a message quoting
    // just the key would be found too.
    EXPECT_EQ(std::string(refused.what()).find(kKey), std::string::npos);
}

// Runs curl -v with these arguments; its standard error.
std::string curlVerbose(const std::vector<std::string>& arguments, const fs::path& folder) {
    const fs::path err = folder / "curl.err";
    // curl writes its -v text to standard error. With a file in place of a pipe the child cannot
    // block on unread output, so the wait may come first.
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    const int rc = platform::spawnChild("/usr/bin/curl", arguments, std::nullopt, nullFd, errFd, pid);
    ::close(errFd);
    ::close(nullFd);
    // With no curl started the text is empty, so no headers are found in it and the caller's
    // comparison fails.
    if (rc != 0) return {};
    int status = 0;
    // A signal can interrupt the wait, so it is repeated. The file is read only after the child
    // has ended and its text is complete.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PellamJobsStandIn, TheHeadersAreWhatCurlSendsForTheSameRequest) {
    ORVIK_REQUIRE_JUDGE(orviktest::toolOnPath("curl") && fs::exists("/usr/bin/curl"), "curl");
    api().quote(request("h1"), kKey);
    // Built from the same key as the request just sent, so both programs send the same bytes.
    const std::string body = request("h1").jsonValue().encodedData();
    // The request as the protocol writes it, sent by curl.
    std::vector<std::string> arguments{"-sS", "-v", "--cacert", s().caFile().string(), "-X", "POST",
                                       s().baseURL() + "/quote", "-H", "Authorization: Bearer " + std::string(kKey),
                                       "-H", "X-Orvik-Version: " + PellamAPI::normalizedVersion(PellamAPI::appVersion())};
    // Added under the same condition the client's header depends on, so the two header sets can
    // match with or without a machine value.
    if (api().machine) arguments.insert(arguments.end(), {"-H", "X-Orvik-Machine: " + *api().machine});
    arguments.insert(arguments.end(), {"-H", "Accept: application/json", "-H", "Content-Type: application/json",
                                       "--data-binary", body, "-o", "/dev/null"});
    const std::string verbose = curlVerbose(arguments, folder_);

    const auto sent = s().received("POST", path("quote"));
    // The client's request was sent first and curl's second, which the two indexes below rely on.
    ASSERT_EQ(sent.size(), 2u);
    auto ours = masked(*sent[0]["headers"]);
    auto curls = masked(*sent[1]["headers"]);
    EXPECT_EQ(*sent[0].stringMember("body"), *sent[1].stringMember("body"));
    // What curl -v says it sent is what the stand-in recorded of it.
    std::istringstream lines(verbose);
    std::map<std::string, std::string> printed;
    for (std::string line; std::getline(lines, line);) {
        // curl marks what it sends with "> ". The request line has that mark too but no ": " in
        // it, so it is left out.
        if (!line.starts_with("> ") || line.find(": ") == std::string::npos) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(": ");
        // The name starts after the two marking characters: in "> Accept: x" the colon is at 8,
        // and 8 - 2 = 6 characters give "Accept".
        std::string name = line.substr(2, colon - 2);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        printed[name] = line.substr(colon + 2);
    }
    JSONValue::Object printedJSON;
    for (const auto& [name, value] : printed) printedJSON.emplace(name, value);
    // Has to come before the user agent is erased from curl's record, because curl prints that
    // header too.
    EXPECT_EQ(masked(JSONValue(printedJSON)), curls);
    // The two agree on every header but the program's name.
    ours.erase("user-agent");
    curls.erase("user-agent");
    EXPECT_EQ(ours, curls);
}

}  // namespace
