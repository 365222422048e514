// A job request as the service receives it for a quote and a submission, its stored form, the
// official film checks, and the HTTP request of each job operation.
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamJobCalls.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>

namespace {

using mcpkit::JSONValue;
using tavlen::PellamAPI;
using tavlen::PellamFailure;
using tavlen::PellamFilm;
using tavlen::PellamFilmError;
using tavlen::PellamJobRequest;
using tavlen::PellamSeamReview;
namespace calls = tavlen::PellamJobCalls;

// Starts from two sample requests, one with only the basic fields and one with prompt, inputs,
// references and a credit limit, and checks each form a request takes: quote body, submission
// body, stored form and HTTP call. Tests that need a film add it to a copy. Refusals are checked
// by error type and, where it matters, by the field and message they name. The call tests close
// the circle: quote and submit must carry exactly jsonValue and submissionValue, and must throw
// for a request that fails its checks.
JSONValue json(std::string_view text) { return JSONValue::decode(text); }

// The optional fields stay unset, so an exact comparison with its output also proves that unset
// fields are left out and not written as null.
PellamJobRequest plain() {
    PellamJobRequest request;
    request.kind = "text_to_video";
    request.model = "veo-fast";
    request.params = *json(R"({"duration":5,"resolution":"720p"})").objectValue();
    request.idempotencyKey = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    return request;
}

PellamJobRequest withReferences() {
    PellamJobRequest request = plain();
    request.prompt = "A heron lifts off the water";
    // The input named references clashes with the reference list on purpose. In a body that
    // carries inputs the list must win, so the word "replaced" may not show up there.
    request.inputs = {{"image", "https://files.example.com/a.png"}, {"references", "replaced"}};
    request.references = {json(R"({"url":"https://files.example.com/r1.png","role":"style"})"), JSONValue("r2")};
    request.maxCredits = 40;
    return request;
}

// Inputs, references, the credit limit and the idempotency key all stay out of a quote without a
// film, even when the request holds them.
TEST(PellamJobRequestBodies, AQuoteCarriesNoInputsWithoutAFilm) {
    EXPECT_EQ(plain().jsonValue(),
              json(R"({"kind":"text_to_video","model":"veo-fast","params":{"duration":5,"resolution":"720p"}})"));
    PellamJobRequest noParams = plain();
    // Empty params are still written as an empty object, unlike a missing prompt, which leaves no
    // key.
    noParams.params.clear();
    EXPECT_EQ(noParams.jsonValue(), json(R"({"kind":"text_to_video","model":"veo-fast","params":{}})"));
    EXPECT_EQ(withReferences().jsonValue(),
              json(R"({"kind":"text_to_video","model":"veo-fast","prompt":"A heron lifts off the water",
                       "params":{"duration":5,"resolution":"720p"}})"));
}

TEST(PellamJobRequestBodies, AFilmQuoteCarriesTheFilmAndItsInputs) {
    PellamJobRequest film = withReferences();
    film.film = filmtest::middleShot();
    // The pin and the review are set here so that the exact comparison proves a quote leaves them
    // out, film or not.
    film.recipePin = "pin";
    film.seamReview = PellamSeamReview{std::nullopt, "s3"};
    EXPECT_EQ(film.jsonValue(),
              filmtest::withMember(
                  json(R"({"kind":"text_to_video","model":"veo-fast","prompt":"A heron lifts off the water",
                       "params":{"duration":5,"resolution":"720p"},
                       "inputs":{"image":"https://files.example.com/a.png",
                                 "references":[{"url":"https://files.example.com/r1.png","role":"style"},"r2"]}})"),
                  "film", filmtest::middleShot().jsonValue()));
}

// Unlike a quote, a submission writes inputs even when there are none, as an empty object.
// max_credits appears only when a limit is set: the plain request has no such key, the other one
// sends 40.
TEST(PellamJobRequestBodies, ASubmissionAlwaysCarriesInputsAndTheIdempotencyKey) {
    EXPECT_EQ(plain().submissionValue(),
              json(R"({"kind":"text_to_video","model":"veo-fast","params":{"duration":5,"resolution":"720p"},"inputs":{},
                       "idempotency_key":"3F2504E0-4F89-41D3-9A0C-0305E82C3301"})"));
    EXPECT_EQ(withReferences().submissionValue(),
              json(R"({"kind":"text_to_video","model":"veo-fast","prompt":"A heron lifts off the water",
                       "params":{"duration":5,"resolution":"720p"},
                       "inputs":{"image":"https://files.example.com/a.png",
                                 "references":[{"url":"https://files.example.com/r1.png","role":"style"},"r2"]},
                       "idempotency_key":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","max_credits":40})"));
    PellamJobRequest inputsOnly = plain();
    // With an empty reference list nothing replaces the input of that name, so it goes out as
    // given. An empty list must not overwrite it with an empty array.
    inputsOnly.inputs = {{"references", "kept without references"}};
    EXPECT_EQ(*inputsOnly.submissionValue()["inputs"], json(R"({"references":"kept without references"})"));
    PellamJobRequest film = plain();
    film.film = filmtest::middleShot();
    film.recipePin = "pin-7";
    film.seamReview = PellamSeamReview{"s0", std::nullopt};
    // The pin and the review that the quote left out travel here, and the unset side of the review
    // is written as null.
    const JSONValue body = film.submissionValue();
    EXPECT_EQ(*body.stringMember("recipe_pin"), "pin-7");
    EXPECT_EQ(*body["seam_review"], json(R"({"previous":"s0","next":null})"));
    EXPECT_EQ(*body["film"], filmtest::middleShot().jsonValue());
}

TEST(PellamJobRequestStoredForm, WritesAndReadsEveryField) {
    PellamJobRequest full = withReferences();
    full.film = filmtest::middleShot();
    full.recipePin = "pin";
    full.seamReview = PellamSeamReview{"s1", std::nullopt};
    // The three requests hold no optional field, some of them and all of them. Each goes through
    // encoded text and back, so a value that survives only in memory would fail.
    for (const PellamJobRequest& request : {plain(), withReferences(), full}) {
        const JSONValue stored = request.storedValue();
        EXPECT_EQ(PellamJobRequest::fromStored(JSONValue::decode(stored.encodedData())), request) << stored.encodedString();
    }
    // The stored form keeps inputs and references as separate keys and writes both even when
    // empty. Its names differ from the service's: idempotencyKey here, idempotency_key in a
    // submission.
    EXPECT_EQ(plain().storedValue(),
              json(R"({"kind":"text_to_video","model":"veo-fast","inputs":{},"references":[],
                       "params":{"duration":5,"resolution":"720p"},"idempotencyKey":"3F2504E0-4F89-41D3-9A0C-0305E82C3301"})"));
    EXPECT_EQ(*full.storedValue().stringMember("recipePin"), "pin");
    EXPECT_EQ(*full.storedValue()["seamReview"], json(R"({"previous":"s1","next":null})"));

    // A null optional field reads the same as a missing one. The required keys are all present, so
    // only the nulls are under test.
    const auto nulls = PellamJobRequest::fromStored(
        json(R"({"kind":"k","model":"m","inputs":{},"references":[],"params":{},"idempotencyKey":"i","prompt":null,
                 "film":null,"recipePin":null,"seamReview":null,"maxCredits":null})"));
    EXPECT_FALSE(nulls.prompt || nulls.film || nulls.recipePin || nulls.seamReview || nulls.maxCredits);

    // A stored film that no longer keeps the rules fails to read with the film reader's refusal.
    const JSONValue broken = filmtest::withMember(full.storedValue(), "film.shot.revision", JSONValue(0));
    try {
        PellamJobRequest::fromStored(broken);
        ADD_FAILURE() << "a broken stored film was read";
    } catch (const PellamFilmError& error) {
        // The film reader's own path comes through without a "request." in front, unlike the
        // errors for missing or mistyped keys.
        EXPECT_EQ(error.description(), "film.shot.revision: An integer in 1...10000 is required.");
    }
    // So does a stored seam review, with the review reader's.
    const JSONValue brokenReview = filmtest::withMember(full.storedValue(), "seamReview.previous", JSONValue(""));
    try {
        PellamJobRequest::fromStored(brokenReview);
        ADD_FAILURE() << "a broken stored seam review was read";
    } catch (const PellamFilmError& error) {
        EXPECT_EQ(error.description(), "seam_review.previous: Use the current quote's fingerprint or null.");
    }

    PellamJobRequest infinite = plain();
    // Encoding throws on a number JSON cannot hold, as the quote test with NaN in the params
    // shows, so storedValue has to keep an infinite limit out of what it returns. What takes its
    // place is not fixed here.
    infinite.maxCredits = INFINITY;
    EXPECT_NO_THROW(infinite.storedValue().encodedData()) << "a number JSON cannot hold reached the stored form";
}

TEST(PellamJobRequestStoredForm, RefusesAMissingOrMistypedKeyByName) {
    // Holds every required key with a valid value, so the cases built on it can fail only for the
    // optional key they add.
    const std::string base = R"("kind":"k","model":"m","inputs":{},"references":[],"params":{},"idempotencyKey":"i")";
    // Each text has one fault, and the path says how deep it lies: a number under inputs.a gives
    // request.inputs.a, inputs given as an array gives request.inputs, and a stored value that is
    // no object gives just request.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"model":"m","inputs":{},"references":[],"params":{},"idempotencyKey":"i"})", "request.kind"},
        {R"({"kind":"k","model":"m","references":[],"params":{},"idempotencyKey":"i"})", "request.inputs"},
        {R"({"kind":"k","model":"m","inputs":{},"params":{},"idempotencyKey":"i"})", "request.references"},
        {R"({"kind":"k","model":"m","inputs":{},"references":[],"idempotencyKey":"i"})", "request.params"},
        {R"({"kind":"k","model":"m","inputs":{},"references":[],"params":{}})", "request.idempotencyKey"},
        {R"({"kind":"k","model":"m","inputs":{"a":1},"references":[],"params":{},"idempotencyKey":"i"})", "request.inputs.a"},
        {"{" + base + R"(,"maxCredits":"40"})", "request.maxCredits"},
        {"{" + base + R"(,"prompt":3})", "request.prompt"},
        {"{" + base + R"(,"recipePin":false})", "request.recipePin"},
        {R"({"kind":"k","model":"m","inputs":[],"references":[],"params":{},"idempotencyKey":"i"})", "request.inputs"},
        {"[]", "request"},
    };
    for (const auto& [stored, path] : cases) {
        try {
            PellamJobRequest::fromStored(json(stored));
            ADD_FAILURE() << "read " << stored;
        } catch (const tavlen::PellamStoredFormError& error) {
            // The colon belongs to the check. Without it, an error at request.inputs.a would also
            // pass for the case that expects request.inputs.
            EXPECT_TRUE(std::string(error.what()).starts_with(path + ":")) << error.what() << " for " << stored;
        }
    }
}

TEST(PellamJobRequestOfficialFields, PinsAndReviewsNeedAFilm) {
    const std::string noFilm = "Recipe pins and seam reviews require an official film declaration.";
    const std::string stale = "Use the current official quote and explicitly review its seams before submitting.";
    const std::string seams =
        "Review every adjacent seam from the current quote, including both sides of a middle shot at revision 1.";
    // An empty field means that the request must pass. emptyPin puts an empty string in place of
    // the pin, which is a different case from no pin at all.
    struct Case {
        const char* name;
        bool film, pin, emptyPin;
        std::optional<PellamSeamReview> review;
        bool requirePin;
        std::optional<std::string> field;
        std::string message;
    };
    const PellamSeamReview both{"s0", "s2"};
    // A review with both sides unset still counts as a review, unlike a missing one. That is why
    // it is refused without a film, and why a film submission carrying it fails on seam_review and
    // not on recipe_pin.
    const PellamSeamReview none{};
    // A quote may lack the pin and leave seams unreviewed, but a submission may not. Its pin and
    // the presence of a review are judged first, and both failures are reported under recipe_pin;
    // only then are the sides of the review checked. The sample is a middle shot, so one reviewed
    // side is not enough.
    const std::vector<Case> cases{
        {"plain quote", false, false, false, std::nullopt, false, std::nullopt, ""},
        {"plain submission", false, false, false, std::nullopt, true, std::nullopt, ""},
        {"pin without film", false, true, false, std::nullopt, false, "film", noFilm},
        {"review without film", false, false, false, none, true, "film", noFilm},
        {"film quote without pin", true, false, false, std::nullopt, false, std::nullopt, ""},
        {"film quote with a review of no seams", true, true, false, none, false, std::nullopt, ""},
        {"film submission without pin", true, false, false, both, true, "recipe_pin", stale},
        {"film submission with an empty pin", true, false, true, both, true, "recipe_pin", stale},
        {"film submission without review", true, true, false, std::nullopt, true, "recipe_pin", stale},
        {"film submission reviewing no seam", true, true, false, none, true, "seam_review", seams},
        {"film submission reviewing one side only", true, true, false, PellamSeamReview{"s0", std::nullopt}, true,
         "seam_review", seams},
        {"film submission complete", true, true, false, both, true, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        PellamJobRequest request = plain();
        if (c.film) request.film = filmtest::middleShot();
        if (c.pin) request.recipePin = "pin-1";
        if (c.emptyPin) request.recipePin = "";
        request.seamReview = c.review;
        try {
            request.validateOfficialFields(c.requirePin);
            // Reached only when validation did not throw, so a case that expects a refusal fails
            // here.
            EXPECT_FALSE(c.field) << c.name << " passed";
        } catch (const PellamFilmError& error) {
            // ASSERT ends the test before the next line would dereference an empty optional. The
            // cases after it are then not run.
            ASSERT_TRUE(c.field) << c.name << ": " << error.description();
            EXPECT_EQ(error.field, *c.field) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
    }
}

TEST(PellamJobRequestOfficialFields, TheFilmReadsBackAndTheRenderKeepsTheOfficialRules) {
    struct Case {
        const char* name;
        std::function<void(PellamJobRequest&)> change;
        const char* field;
        const char* message;
    };
    // One rule is broken per case. The film's revision is set directly on the struct, which does
    // not stop it, so validation has to check the film again. The last case uses an upload address
    // of the accepted form, so what is refused is a first frame under text_to_video.
    const std::vector<Case> cases{
        {"a film put together out of bounds",
         [](PellamJobRequest& r) { r.film->shot.revision = 0; }, "film.shot.revision",
         "An integer in 1...10000 is required."},
        {"an input the official render does not take",
         [](PellamJobRequest& r) { r.inputs = {{"video_url", "https://files.example.com/v.mp4"}}; }, "inputs",
         "Unknown fields: video_url."},
        {"a kind without official shots", [](PellamJobRequest& r) { r.kind = "music"; }, "kind",
         "Official shots accept image, text_to_video or image_to_video."},
        {"a first frame that is no upload of this account",
         [](PellamJobRequest& r) {
             // The kind has to change as well: under text_to_video a first frame is refused for
             // another reason, and the check of its address would not be the one tested.
             r.kind = "image_to_video";
             r.inputs = {{"image_url", "https://files.example.com/a.png"}};
         },
         "inputs.image_url",
         "Use a durable original image file_url from this account's /uploads, without credentials, queries or "
         "fragments."},
        {"a first frame for text to video",
         [](PellamJobRequest& r) { r.inputs = {{"image_url", "https://files.pellam.app/originals/acct/frame.png"}}; },
         "inputs",
         "Use image_to_video with its first frame; last frame requires first and reference arrays require "
         "multimodal mode."},
    };
    for (const auto& c : cases) {
        // These rules hold for a quote and a submission alike, so each case runs in both modes and
        // must give the same field and message.
        for (const bool requirePin : {false, true}) {
            PellamJobRequest request = plain();
            // A valid film, pin and review come first, so that in submission mode only the change
            // made afterwards can cause the refusal.
            request.film = filmtest::middleShot();
            request.recipePin = "pin-1";
            request.seamReview = PellamSeamReview{"s0", "s2"};
            c.change(request);
            try {
                request.validateOfficialFields(requirePin);
                ADD_FAILURE() << c.name << " passed";
            } catch (const PellamFilmError& error) {
                EXPECT_EQ(error.field, c.field) << c.name;
                EXPECT_EQ(error.message(), c.message) << c.name;
            }
        }
    }
}

// Every expected URL below is this base followed by the path of the operation. The tests only look
// at the built requests and send none.
PellamAPI api() {
    PellamAPI value;
    value.base = "https://127.0.0.1:9/api/orvik/v1";
    value.version = "1.0.0";
    return value;
}

TEST(PellamJobCalls, PathsBodiesAndTimeOuts) {
    const auto quote = calls::quote(api(), withReferences(), "k");
    EXPECT_EQ(quote.url, "https://127.0.0.1:9/api/orvik/v1/quote");
    EXPECT_EQ(quote.method, "POST");
    EXPECT_EQ(quote.timeout, std::chrono::seconds(20));
    // The body is decoded before comparing, so the test fixes its content and not its key order.
    EXPECT_EQ(json(*quote.body), withReferences().jsonValue());

    const auto submit = calls::submit(api(), withReferences(), "k");
    EXPECT_EQ(submit.url, "https://127.0.0.1:9/api/orvik/v1/jobs");
    EXPECT_EQ(submit.method, "POST");
    // A submission gets 120 seconds, six times the limit of the other three calls.
    EXPECT_EQ(submit.timeout, std::chrono::seconds(120));
    EXPECT_EQ(json(*submit.body), withReferences().submissionValue());
    // Following a redirect could repeat the POST elsewhere or turn it into a GET, so a submission
    // must not do it.
    EXPECT_FALSE(submit.followRedirects);

    const auto status = calls::jobStatus(api(), "job_42", "k");
    EXPECT_EQ(status.url, "https://127.0.0.1:9/api/orvik/v1/jobs/job_42");
    EXPECT_EQ(status.method, "GET");
    EXPECT_EQ(status.timeout, std::chrono::seconds(20));
    EXPECT_FALSE(status.body);
    // The status request is a GET without a body, so it must not announce a content type either.
    for (const auto& [name, value] : status.headers) EXPECT_NE(name, "Content-Type");

    const auto cancel = calls::cancelJob(api(), "job_42", "k");
    EXPECT_EQ(cancel.url, "https://127.0.0.1:9/api/orvik/v1/jobs/job_42/cancel");
    EXPECT_EQ(cancel.method, "POST");
    EXPECT_EQ(cancel.timeout, std::chrono::seconds(20));
    // A cancel has nothing to say but still sends an empty JSON object, which is why it carries a
    // content type.
    EXPECT_EQ(cancel.body, "{}");
    // This looks at the last header only, so the content type must be added after all the others.
    EXPECT_EQ(cancel.headers.back(), (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
}

TEST(PellamJobCalls, NothingIsBuiltForARefusedRequest) {
    // Each id would change the path it is put into: an empty one leaves the segment blank, a slash
    // adds a segment, and a question mark or hash ends the path early. Two dots are refused even
    // in the middle of an id.
    for (const char* id : {"", "a/b", "x..y", "a?b", "a#b"}) {
        EXPECT_THROW(calls::jobStatus(api(), id, "k"), PellamFailure) << id;
        EXPECT_THROW(calls::cancelJob(api(), id, "k"), PellamFailure) << id;
    }
    PellamJobRequest pinned = plain();
    // A pin without a film breaks the official rules, so this proves that both builders run those
    // checks themselves and do not rely on the caller.
    pinned.recipePin = "pin";
    EXPECT_THROW(calls::quote(api(), pinned, "k"), PellamFilmError);
    EXPECT_THROW(calls::submit(api(), pinned, "k"), PellamFilmError);
    PellamJobRequest notFinite = plain();
    // The official checks have no complaint about this request; it fails when the body is encoded,
    // because JSON has no NaN. The error is therefore the encoder's and not a film error.
    notFinite.params.insert_or_assign("seed", JSONValue(NAN));
    EXPECT_THROW(calls::quote(api(), notFinite, "k"), mcpkit::JSONError);
}

}  // namespace
