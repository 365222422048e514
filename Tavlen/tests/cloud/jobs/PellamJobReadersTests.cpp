// The readers of the service's job answers: lenient about types, strict about what a record
// requires, and never keeping a link that is not https.
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "core/coding/IsoDate.h"

#include <gtest/gtest.h>

namespace {

using mcpkit::JSONValue;
using tavlen::PellamJobResult;
using tavlen::PellamJobStatus;
using tavlen::PellamQuote;
using State = PellamJobStatus::State;
using namespace std::chrono;

// The text may hold any JSON value, not only an object, so tests can also feed the readers arrays,
// strings and bare numbers.
JSONValue json(std::string_view text) { return JSONValue::decode(text); }

// Two things can cost the whole quote: credits that are not a number, and an official_recipe that
// is present but does not read. A faulty recipe is not dropped on its own, since the quote would
// then look like an ordinary one.
TEST(PellamQuoteReader, NeedsNumericCreditsAndAReadableRecipe) {
    struct Case {
        const char* name;
        const char* answer;
        bool read;
    };
    // The reader never throws: an answer whose recipe does not read is no quote at all.
    const std::vector<Case> cases{
        {"credits alone", R"({"credits":4})", true},
        {"credits as a numeral string", R"({"credits":"4"})", false},
        {"no credits", R"({"typical_seconds":30})", false},
        {"credits null", R"({"credits":null})", false},
        {"not an object", R"([4])", false},
        {"official recipe null", R"({"credits":4,"official_recipe":null})", false},
        {"official recipe without pin", R"({"credits":4,"official_recipe":{"expires_at":"2026-12-20T10:00:00Z","seam_review":{}}})", false},
        {"official recipe with empty pin", R"({"credits":4,"official_recipe":{"recipe_pin":"","expires_at":"2026-12-20T10:00:00Z","seam_review":{}}})", false},
        {"official recipe with a date without time", R"({"credits":4,"official_recipe":{"recipe_pin":"p","expires_at":"2026-12-20","seam_review":{}}})", false},
        {"official recipe without seam review", R"({"credits":4,"official_recipe":{"recipe_pin":"p","expires_at":"2026-12-20T10:00:00Z"}})", false},
        {"official recipe with a null seam review", R"({"credits":4,"official_recipe":{"recipe_pin":"p","expires_at":"2026-12-20T10:00:00Z","seam_review":null}})", false},
        {"official recipe complete", R"({"credits":4,"official_recipe":{"recipe_pin":"p","expires_at":"2026-12-20T10:00:00Z","seam_review":{"previous":null,"next":"s2"}}})", true},
    };
    for (const auto& c : cases) {
        // Declared outside the macro, because EXPECT_NO_THROW runs its statement in a block of its
        // own and the result is needed after it.
        std::optional<PellamQuote> quote;
        EXPECT_NO_THROW(quote = PellamQuote::decode(json(c.answer))) << c.name;
        EXPECT_EQ(quote.has_value(), c.read) << c.name;
    }

    const auto plain = PellamQuote::decode(json(R"({"credits":4.5})"));
    ASSERT_TRUE(plain);
    // Fractional credits are kept as they are. A missing plan reads as an empty object, while the
    // other missing parts read as no value.
    EXPECT_EQ(*plain, (PellamQuote{4.5, std::nullopt, {}, std::nullopt}));
    // The optional parts are lenient: "30" is no number and [1] is no object, so both are dropped
    // and the quote still stands.
    const auto full = PellamQuote::decode(json(R"({"credits":4,"typical_seconds":"30","plan":[1],"extra":true})"));
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->typicalSeconds);
    EXPECT_TRUE(full->plan.empty());
    const auto planned = PellamQuote::decode(json(R"({"credits":4,"typical_seconds":30,"plan":{"shots":[1,2]}})"));
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->typicalSeconds, 30.0);
    EXPECT_EQ(JSONValue(planned->plan), json(R"({"shots":[1,2]})"));

    const auto official = PellamQuote::decode(json(
        R"({"credits":4,"official_recipe":{"recipe_pin":"pin-1","expires_at":"2026-12-20T10:00:00.250+01:00","seam_review":{"next":"s2"}}})"));
    ASSERT_TRUE(official && official->officialRecipe);
    EXPECT_EQ(official->officialRecipe->recipePin, "pin-1");
    // The offset is applied and the fraction kept: 10:00:00.250 at +01:00 is 09:00:00 UTC plus 250
    // ms.
    EXPECT_EQ(official->officialRecipe->expiresAt, *tavlen::coding::parseIsoDate("2026-12-20T09:00:00Z") + milliseconds(250));
    // A seam_review without "previous" still reads; the missing side simply has no value.
    EXPECT_EQ(official->officialRecipe->seamReview, (tavlen::PellamSeamReview{std::nullopt, "s2"}));
}

// The job id is the one requirement: an empty string, a number, a missing member and an answer
// that is not an object each give no status.
TEST(PellamStatusReader, NeedsAJobIdAndReadsTheRestLeniently) {
    EXPECT_FALSE(PellamJobStatus::from(json(R"({"job_id":""})")));
    EXPECT_FALSE(PellamJobStatus::from(json(R"({"job_id":7})")));
    EXPECT_FALSE(PellamJobStatus::from(json(R"({"status":"done"})")));
    EXPECT_FALSE(PellamJobStatus::from(json(R"("job_1")")));

    const auto bare = PellamJobStatus::from(json(R"({"job_id":"job_1"})"));
    ASSERT_TRUE(bare);
    // A status with nothing but its id set. Comparing against it checks the remaining fields at
    // once, and it serves again for the mistyped answer below.
    PellamJobStatus empty;
    empty.jobID = "job_1";
    EXPECT_EQ(*bare, empty);

    // Each known member has a wrong type, or for the state an unknown word. Each is dropped by
    // itself, so the result equals the bare status and polling can go on with the job id.
    const auto wrongTypes = PellamJobStatus::from(json(
        R"({"job_id":"job_1","status":"finished","phase":3,"queue_position":"3","phase_seconds":"5","typical_seconds":true,
            "poll_after_seconds":null,"credits_reserved":"2","credits_charged":[1],"billing":"charged",
            "generation_status":1,"delivery_status":false,"unknown":{"a":1}})"));
    ASSERT_TRUE(wrongTypes);
    EXPECT_EQ(*wrongTypes, empty);

    const auto full = PellamJobStatus::from(json(
        R"({"job_id":"job_1","status":"running","phase":"rendering","queue_position":3.0,"phase_seconds":12.5,
            "typical_seconds":90,"poll_after_seconds":2,"credits_reserved":8,"credits_charged":0,
            "billing":{"status":"reserved"},"generation_status":"rendering","delivery_status":"pending"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->state, State::running);
    EXPECT_EQ(full->phase, "rendering");
    // A whole number written as 3.0 is accepted and stored as an integer.
    EXPECT_EQ(full->queuePosition, 3);
    EXPECT_EQ(full->phaseSeconds, 12.5);
    EXPECT_EQ(full->typicalSeconds, 90.0);
    EXPECT_EQ(full->pollAfterSeconds, 2.0);
    EXPECT_EQ(full->creditsReserved, 8.0);
    // A charge of 0 is a value of its own and must not be confused with a charge that is not
    // known.
    EXPECT_EQ(full->creditsCharged, 0.0);
    ASSERT_TRUE(full->billing);
    EXPECT_EQ(full->billing->json, json(R"({"status":"reserved"})"));
    EXPECT_EQ(full->generationStatus, "rendering");
    EXPECT_EQ(full->deliveryStatus, "pending");
    EXPECT_FALSE(full->failureMessage);
}

TEST(PellamStatusReader, StatesAndQueuePositions) {
    // The words include their JSON quotes, so that the bare 2 can stand for a state of the wrong
    // type. Matching is exact: "Done" and "canceled" give no state, yet the status itself still
    // reads.
    const std::vector<std::pair<std::string, std::optional<State>>> states{
        {R"("queued")", State::queued}, {R"("running")", State::running}, {R"("done")", State::done},
        {R"("failed")", State::failed}, {R"("cancelled")", State::cancelled}, {R"("Done")", std::nullopt},
        {R"("canceled")", std::nullopt}, {"2", std::nullopt}};
    for (const auto& [word, state] : states)
        EXPECT_EQ(PellamJobStatus::from(json(R"({"job_id":"j","status":)" + word + "}"))->state, state) << word;

    // Only whole numbers are taken, without rounding: 3.0 gives 3, but 3.5 gives nothing.
    // 9007199254740992 is 2 to the power of 53, where doubles stop telling neighbouring integers
    // apart, and it is refused. A negative position such as -2 is passed on as it is.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> positions{
        {"3", 3}, {"3.0", 3}, {"0", 0}, {"3.5", std::nullopt}, {R"("3")", std::nullopt},
        {"9007199254740992", std::nullopt}, {"-2", -2}};
    for (const auto& [number, position] : positions)
        EXPECT_EQ(PellamJobStatus::from(json(R"({"job_id":"j","queue_position":)" + number + "}"))->queuePosition,
                  position)
            << number;
}

TEST(PellamStatusReader, FailuresFromTheErrorOrTheState) {
    // members is pasted in after the job id and its comma, so it must hold at least one member.
    // error is the text found in the answer, failureMessage the text to show, and details the
    // error object as it came.
    struct Case {
        const char* name;
        std::string members;
        std::optional<std::string> error;
        std::optional<std::string> failureMessage;
        std::string details;
    };
    // An error's text goes before the sentence made from the state, and an error alone is enough
    // for a failure message, even without a status. A null or empty error counts as absent, so the
    // state's sentence steps in; an error object with an empty message, however, yields the empty
    // text. Only an error that is an object fills the details, while a text or a number leaves
    // them empty.
    const std::vector<Case> cases{
        {"failed without error", R"("status":"failed")", std::nullopt, "Pellam job failed.", "{}"},
        {"cancelled without error", R"("status":"cancelled")", std::nullopt, "Pellam job cancelled.", "{}"},
        {"failed with an empty error", R"("status":"failed","error":"")", std::nullopt, "Pellam job failed.", "{}"},
        {"failed with error null", R"("status":"failed","error":null)", std::nullopt, "Pellam job failed.", "{}"},
        {"error text", R"("status":"failed","error":"Provider refused the prompt.")", "Provider refused the prompt.",
         "Provider refused the prompt.", "{}"},
        {"error object with only a code", R"("error":{"code":"provider_error"})", "provider_error", "provider_error",
         R"({"code":"provider_error"})"},
        {"error object with a message", R"("error":{"code":"c","message":"Out of time.","refunded":true})", "Out of time.",
         "Out of time.", R"({"code":"c","message":"Out of time.","refunded":true})"},
        {"error object with an empty message", R"("error":{"code":"c","message":""})", "", "",
         R"({"code":"c","message":""})"},
        {"error object without message or code", R"("error":{"reason":5})", R"({"reason":5})", R"({"reason":5})",
         R"({"reason":5})"},
        {"error number", R"("error":42)", "42", "42", "{}"},
        {"running without error", R"("status":"running")", std::nullopt, std::nullopt, "{}"},
        {"done without error", R"("status":"done")", std::nullopt, std::nullopt, "{}"},
    };
    for (const auto& c : cases) {
        const auto status = PellamJobStatus::from(json(R"({"job_id":"j",)" + c.members + "}"));
        ASSERT_TRUE(status) << c.name;
        EXPECT_EQ(status->error, c.error) << c.name;
        EXPECT_EQ(status->failureMessage, c.failureMessage) << c.name;
        EXPECT_EQ(JSONValue(status->failureDetails), json(c.details)) << c.name;
    }
}

TEST(PellamStatusReader, ErrorMessageOfAnyValue) {
    // The argument is a pointer so that a missing member can be told from one that holds null;
    // both give no message.
    EXPECT_EQ(PellamJobStatus::errorMessage(nullptr), std::nullopt);
    // For an object the order is message, then code, then the object's own JSON text, and the
    // first two count only as strings. With message 1 and code "c" the result is therefore "c".
    // Numbers, booleans and arrays are shown as their JSON text.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"null", std::nullopt}, {R"("")", std::nullopt}, {R"("boom")", "boom"}, {"42", "42"}, {"true", "true"},
        {R"({"message":"m","code":"c"})", "m"}, {R"({"message":1,"code":"c"})", "c"},
        {R"({"message":null})", R"({"message":null})"}, {"[1,2]", "[1,2]"}};
    for (const auto& [value, message] : cases) {
        const JSONValue error = json(value);
        EXPECT_EQ(PellamJobStatus::errorMessage(&error), message) << value;
    }
}

// As in the status reader, one mistyped member costs only itself: the height given as a string is
// left empty while the width beside it is read.
TEST(PellamResultReader, ReadsAFinishedJobsOutput) {
    const auto result = PellamJobResult::decode(json(
        R"({"url":"https://cdn.example.com/out.mp4","generation_id":"g1","content_type":"video/mp4","width":1920,
            "height":"1080","duration":5.04,"fps":24,"expires_at":"2026-12-21T08:30:00.123456Z","words":[{"w":"hi"}],
            "caption_file":{"url":"https://cdn.example.com/out.vtt"},"caption_status":"ready",
            "caption_retry_after_seconds":30,"extra":{"kept":true}})"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->url, "https://cdn.example.com/out.mp4");
    EXPECT_EQ(result->generationID, "g1");
    EXPECT_EQ(result->contentType, "video/mp4");
    EXPECT_EQ(result->width, 1920.0);
    EXPECT_FALSE(result->height);
    EXPECT_EQ(result->duration, 5.04);
    EXPECT_EQ(result->fps, 24.0);
    // All six digits of the fraction survive: .123456 is 123456 microseconds.
    EXPECT_EQ(result->expiresAt, *tavlen::coding::parseIsoDate("2026-12-21T08:30:00Z") + microseconds(123456));
    EXPECT_EQ(result->words, json(R"([{"w":"hi"}])"));
    // caption_file came as an object, and only its url is kept here.
    EXPECT_EQ(result->captionFile, "https://cdn.example.com/out.vtt");
    EXPECT_EQ(result->captionStatus, "ready");
    EXPECT_EQ(result->captionRetryAfterSeconds, 30.0);
    // The metadata keeps the answer's 13 top-level members, including the mistyped height and the
    // unknown "extra", so nothing the service sent is lost by reading it.
    EXPECT_EQ(result->metadata.size(), 13u);
    EXPECT_EQ(result->metadata.at("extra"), json(R"({"kept":true})"));
}

TEST(PellamResultReader, DatesCaptionsAndLinks) {
    // The argument is a raw JSON value, so a date brings its own quotes and a bare number can be
    // tried too. The link must stay readable, because the result is used without a check.
    const auto expires = [](const char* text) {
        return PellamJobResult::decode(json(std::string(R"({"url":"https://h/o","expires_at":)") + text + "}"))->expiresAt;
    };
    const auto at = *tavlen::coding::parseIsoDate("2026-12-21T08:30:00Z");
    EXPECT_EQ(expires(R"("2026-12-21T08:30:00Z")"), at);
    EXPECT_EQ(expires(R"("2026-12-21T08:30:00.5Z")"), at + milliseconds(500));
    // Offsets are converted to UTC: 10:30 at +02:00 and, on the next line, 03:00 at -05:30 are
    // both 08:30.
    EXPECT_EQ(expires(R"("2026-12-21T10:30:00+02:00")"), at);
    EXPECT_EQ(expires(R"("2026-12-21T03:00:00-05:30")"), at);
    // A date needs a time with seconds, an explicit zone and, after a dot, at least one digit.
    // Without them the expiry alone is missing and the result still reads, unlike in a quote,
    // where such a date in the recipe costs the quote.
    EXPECT_EQ(expires(R"("2026-12-21")"), std::nullopt);
    EXPECT_EQ(expires(R"("2026-12-21T08:30Z")"), std::nullopt);
    EXPECT_EQ(expires(R"("2026-12-21T08:30:00")"), std::nullopt);
    EXPECT_EQ(expires(R"("2026-12-21T08:30:00.Z")"), std::nullopt);
    EXPECT_EQ(expires("1766305800"), std::nullopt);

    // The caption link may be a plain string or an object with a url; an object with only href, or
    // a number, gives no caption but keeps the result.
    const auto caption = [](const char* value) {
        return PellamJobResult::decode(json(std::string(R"({"url":"https://h/o","caption_file":)") + value + "}"))
            ->captionFile;
    };
    EXPECT_EQ(caption(R"("https://h/c.vtt")"), "https://h/c.vtt");
    EXPECT_EQ(caption(R"({"url":"https://h/c.vtt"})"), "https://h/c.vtt");
    EXPECT_EQ(caption(R"({"href":"https://h/c.vtt"})"), std::nullopt);
    EXPECT_EQ(caption("3"), std::nullopt);

    EXPECT_FALSE(PellamJobResult::decode(json(R"({"url":"cdn.example.com/out.mp4"})"))) << "a link without a scheme";
    EXPECT_FALSE(PellamJobResult::decode(json(R"({"url":7})")));
    // A result needs a link that is a string with a scheme; without one there is nothing to fetch,
    // so no record is made.
    EXPECT_FALSE(PellamJobResult::decode(json(R"({"content_type":"video/mp4"})")));
}

TEST(PellamResultReader, AResultLinkOfAnotherSchemeIsReadWithTheStatusACaptionLinkIsDropped) {
    // A result without a usable link leaves the status readable...
    const auto schemeless = PellamJobStatus::from(json(R"({"job_id":"j","status":"done","result":{"url":"out.mp4"}})"));
    ASSERT_TRUE(schemeless);
    // The job stays known as done although its result could not be read; losing the status as well
    // would also lose its state and billing.
    EXPECT_FALSE(schemeless->result);
    const auto unreadable = PellamJobStatus::from(json(R"({"job_id":"j","status":"done","result":{"width":3}})"));
    ASSERT_TRUE(unreadable);
    EXPECT_FALSE(unreadable->result);
    // ...and one whose link has another scheme is a result: the status and its charge are read (only
    // the download refuses a link that is not https).
    for (const char* link : {"http://127.0.0.1:8080/files/music.mp3", "ftp://cdn.example.com/o", "file:///etc/passwd"}) {
        // The link is pasted into JSON text unescaped, which works because none of these links
        // holds a quote or a backslash.
        const std::string answer = std::string(R"({"job_id":"j","status":"done","result":{"url":")") + link +
                                   R"("},"billing":{"status":"charged","credits_charged":2}})";
        const auto status = PellamJobStatus::from(json(answer));
        ASSERT_TRUE(status) << link;
        EXPECT_EQ(status->state, PellamJobStatus::State::done) << link;
        ASSERT_TRUE(status->result) << link;
        EXPECT_EQ(status->result->url, link);
        ASSERT_TRUE(status->billing) << link;
        // The charge of 2 credits must be readable whatever the link's scheme, as it was made by
        // the time the link is looked at.
        EXPECT_EQ(PellamBilling::confirmedCharge(*status->billing), 2.0) << link;
    }
    // A caption link that is not https drops the caption alone: the paid result stands.
    for (const char* result : {R"({"url":"https://cdn.example.com/o","caption_file":"http://cdn.example.com/c.vtt"})",
                               R"({"url":"https://cdn.example.com/o","caption_file":{"url":"file:///tmp/c.vtt"}})"}) {
        // Here the whole result object is pasted in, so that both forms of a caption link, the
        // string and the object, go through the same path.
        const auto status =
            PellamJobStatus::from(json(std::string(R"({"job_id":"j","status":"done","result":)") + result + "}"));
        ASSERT_TRUE(status && status->result) << result;
        EXPECT_EQ(status->result->url, "https://cdn.example.com/o");
        EXPECT_EQ(status->result->captionFile, std::nullopt);
        // An empty captionFile alone could also mean that no caption was sent; this flag tells
        // that one was there and was refused.
        EXPECT_TRUE(status->result->captionRefused);
    }
    const auto done = PellamJobStatus::from(json(R"({"job_id":"j","status":"done","result":{"url":"https://h/o.mp4"}})"));
    ASSERT_TRUE(done && done->result);
    EXPECT_EQ(done->result->url, "https://h/o.mp4");
    // A null result is treated like a missing one, and the status needs neither a result nor a
    // state to be read.
    EXPECT_TRUE(PellamJobStatus::from(json(R"({"job_id":"j","result":null})")));
}

}  // namespace
