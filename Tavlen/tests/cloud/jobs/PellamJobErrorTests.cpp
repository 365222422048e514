// The job runner's errors: the text each kind shows, the failure it carries, and the rules that
// decide whether an error proves that no credits were charged.
#include "Tavlen/cloud/jobs/PellamJobError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using Object = JSONValue::Object;
using Stop = PellamJobError::Stop;

// The text must be a JSON object, because the result of objectValue() is dereferenced without a
// check. The object is returned by value, since the decoded value it belongs to is a temporary
// that is gone once this statement ends.
Object objectOf(const std::string& json) { return *JSONValue::decode(json).objectValue(); }

// Wraps a refusal in the three layers the tests need: PellamServerError, then
// PellamFailure::server, then PellamJobError::request. The defaults are an answer without extra
// fields and a fixed message, so a case spells out only the parts it varies.
PellamJobError serverError(int status, std::string code, const std::string& fields = "{}",
                           std::string message = "refused") {
    return PellamJobError::request(
        PellamFailure::server(PellamServerError{status, std::move(code), std::move(message), objectOf(fields)}));
}

// The sentence that follows a failed job's own message when its billing confirms nothing; a
// billing of not_charged puts a different sentence in the same place.
const std::string notConfirmed = "Billing is not confirmed; query the original job and do not regenerate automatically.";

// Pins the complete wording, so any change to a sentence in the error class has to be repeated
// here.
TEST(PellamJobError, MessagePerKind) {
    // An error made by request() words itself by the failure inside: a server answer shows the
    // server's message alone, a network failure gets a prefix, and an unreadable answer shows its
    // HTTP status, even when that is 0. PellamJobError::badAnswer uses the same sentence but puts
    // its own text in the brackets instead of a status.
    const std::vector<std::pair<PellamJobError, std::string>> cases = {
        {PellamJobError::failed(PellamJobFailure("Provider error.", objectOf(R"({"billing":{"status":"not_charged"}})"))),
         "Pellam job: Provider error. Pellam confirms no charge."},
        {PellamJobError::failed(PellamJobFailure("Provider error.", {})), "Pellam job: Provider error. " + notConfirmed},
        {PellamJobError::stopped(Stop::nothingCharged), "Stopped before Pellam started it; no credits were spent."},
        {PellamJobError::stopped(Stop::alreadyStarted),
         "Pellam had already started it, so it could not be cancelled. Keep querying the original job's billing; a "
         "successful result is saved to the user's Pellam library."},
        {PellamJobError::stopped(Stop::unknown),
         "Orvik could not reach Pellam to cancel it; it may still finish and appear in the user's Pellam library."},
        {PellamJobError::notSubmitted("Cancelled while waiting for a slot; Pellam did not accept the operation."),
         "Cancelled while waiting for a slot; Pellam did not accept the operation."},
        {serverError(402, "insufficient_credits", "{}", "Not enough credits."), "Not enough credits."},
        {PellamJobError::request(PellamFailure::network("Connection refused")),
         "Could not reach Pellam: Connection refused"},
        {PellamJobError::request(PellamFailure::badAnswer(502)), "Pellam's answer was not what Orvik expected (HTTP 502)."},
        {PellamJobError::request(PellamFailure::badAnswer(0)), "Pellam's answer was not what Orvik expected (HTTP 0)."},
        {PellamJobError::badAnswer("a finished job without a result"),
         "Pellam's answer was not what Orvik expected (a finished job without a result)."},
        {PellamJobError::timedOut(),
         "Pellam has not finished it after 5 hours, so Orvik stopped waiting; it may still finish and appear in the "
         "user's Pellam library."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.message(), text);
        // A handler that reads what() must show the same text as one that reads message().
        EXPECT_EQ(std::string(error.what()), text);
    }
}

// Equality needs the same kind and the same payload. Later tests compare whole errors and
// failures, so a field left out of the comparison would let them pass wrongly.
TEST(PellamJobError, EqualByKindAndPayload) {
    EXPECT_EQ(PellamJobError::stopped(Stop::unknown), PellamJobError::stopped(Stop::unknown));
    EXPECT_NE(PellamJobError::stopped(Stop::unknown), PellamJobError::stopped(Stop::alreadyStarted));
    // Both errors hold the text "t", so only the kind can tell them apart.
    EXPECT_NE(PellamJobError::notSubmitted("t"), PellamJobError::badAnswer("t"));
    EXPECT_EQ(PellamJobError::timedOut(), PellamJobError::timedOut());
    // Status, code and message are equal here; the job_id among the fields alone makes the two
    // differ, so the comparison reaches down into the server's fields.
    EXPECT_NE(serverError(402, "insufficient_credits"), serverError(402, "insufficient_credits", R"({"job_id":"j"})"));
    EXPECT_EQ(PellamJobError::stopped(Stop::alreadyStarted).stop(), Stop::alreadyStarted);
    EXPECT_EQ(PellamJobError::badAnswer("x").text(), "x");
    EXPECT_EQ(PellamJobError::timedOut().kind(), PellamJobError::Kind::timedOut);
}

// failure() gives a record for a failed job and for a server's answer, and nothing for the other
// kinds.
TEST(PellamJobError, CarriedFailure) {
    // The object has no job_id, so the third argument becomes the record's id. The next line shows
    // that failed() hands the record back unchanged.
    const PellamJobFailure own("m", objectOf(R"({"code":"x"})"), "job-1");
    EXPECT_EQ(PellamJobError::failed(own).failure(), own);

    // A server answer: its fields plus its code, a code among the fields winning, no fallback id.
    const auto fromServer = serverError(402, "insufficient_credits", R"({"balance":2,"needed":5})", "Top up.").failure();
    // Stops the test here if there is no record, because the next line dereferences it.
    ASSERT_TRUE(fromServer);
    EXPECT_EQ(*fromServer, PellamJobFailure("Top up.", objectOf(R"({"code":"insufficient_credits","balance":2,"needed":5})")));
    EXPECT_EQ(serverError(400, "invalid_request", R"({"code":"inner"})").failure()->code, "inner");
    // The field's code wins even when it is not a string: the merged object holds 3, the record's
    // reader drops it as mistyped, and the code ends up empty instead of falling back to
    // "invalid_request".
    EXPECT_EQ(serverError(400, "invalid_request", R"({"code":3})").failure()->code, std::nullopt);
    EXPECT_EQ(serverError(409, "conflict", R"({"job_id":"job-2"})").failure()->jobID, "job-2");
    EXPECT_EQ(serverError(409, "conflict").failure()->jobID, std::nullopt);

    // These two are made by request() as well, but no server object came with them, so there is
    // nothing to build a record from.
    EXPECT_FALSE(PellamJobError::request(PellamFailure::network("down")).failure());
    EXPECT_FALSE(PellamJobError::request(PellamFailure::badAnswer(200)).failure());
    EXPECT_FALSE(PellamJobError::stopped(Stop::nothingCharged).failure());
    EXPECT_FALSE(PellamJobError::notSubmitted("t").failure());
    EXPECT_FALSE(PellamJobError::badAnswer("t").failure());
    EXPECT_FALSE(PellamJobError::timedOut().failure());
}

// One error with the three answers expected of it. The proof is asked twice because some errors
// prove something only as long as no job id is known.
struct ProofCase {
    const char* name;
    PellamJobError error;
    bool ifNotSubmitted;  // the proof when the owner knows no job id
    bool ifSubmitted;     // the proof when it does
    // May be empty although the proof holds: a stop before the start, or a billing that confirms
    // no charge, proves it without naming a code.
    std::optional<std::string> noChargeCode;
};

// The rows pin an order of evidence. A billing that confirms no charge is proof in both columns.
// Without it, a pre-charge code is proof only while the owner knows no job id, and a job_id in the
// answer, a real-person marker or a charged billing takes that proof away. Whatever leaves the
// outcome open, such as a network failure or a timeout, proves nothing.
TEST(PellamJobError, ProofOfNoCharge) {
    // The argument is JSON text and is pasted in as the value of "billing", so it must be a
    // complete object of its own.
    const auto failedWith = [](const char* billing) {
        return PellamJobError::failed(PellamJobFailure("m", objectOf(std::string(R"({"billing":)") + billing + "}")));
    };
    // Traced on insufficient_credits with 402: alone it gives true, false and its code; with
    // "job_id":"j" added it gives false, false and no code. The mere presence of job_id counts, as
    // the row with null shows. For too_many_jobs the status must be 429 and the fields no others
    // than running and limit. A not_charged billing next to a job_id keeps the proof but not the
    // code, and review_required cancels a not_charged billing.
    const std::vector<ProofCase> cases = {
        {"not submitted", PellamJobError::notSubmitted("t"), true, false, "local_not_sent"},
        {"stopped, nothing charged", PellamJobError::stopped(Stop::nothingCharged), true, true, std::nullopt},
        {"stopped, already started", PellamJobError::stopped(Stop::alreadyStarted), false, false, std::nullopt},
        {"stopped, unknown", PellamJobError::stopped(Stop::unknown), false, false, std::nullopt},
        {"failed without billing", PellamJobError::failed(PellamJobFailure("m", {})), false, false, std::nullopt},
        {"failed, billing not charged", failedWith(R"({"status":"not_charged"})"), true, true, std::nullopt},
        {"failed, refunded to zero", failedWith(R"({"status":"refunded","credits_charged":0})"), true, true,
         std::nullopt},
        {"failed, charged", failedWith(R"({"status":"charged","credits_charged":4})"), false, false, std::nullopt},
        {"failed, review", failedWith(R"({"status":"not_charged","review_required":true})"), false, false,
         std::nullopt},
        {"failed, billing confirms nothing", failedWith(R"({"status":"pending"})"), false, false, std::nullopt},
        {"network", PellamJobError::request(PellamFailure::network("down")), false, false, std::nullopt},
        {"unreadable answer", PellamJobError::request(PellamFailure::badAnswer(502)), false, false, std::nullopt},
        {"bad answer", PellamJobError::badAnswer("a job status Orvik does not know"), false, false, std::nullopt},
        {"timed out", PellamJobError::timedOut(), false, false, std::nullopt},
        {"insufficient credits", serverError(402, "insufficient_credits"), true, false, "insufficient_credits"},
        {"insufficient credits with a job", serverError(402, "insufficient_credits", R"({"job_id":"j"})"), false,
         false, std::nullopt},
        {"pre-charge code with a job id of another kind", serverError(400, "invalid_key", R"({"job_id":null})"),
         false, false, std::nullopt},
        {"every pre-charge code: invalid_key", serverError(401, "invalid_key"), true, false, "invalid_key"},
        {"upgrade_required", serverError(426, "upgrade_required"), true, false, "upgrade_required"},
        {"invalid_request", serverError(400, "invalid_request"), true, false, "invalid_request"},
        {"price_changed", serverError(409, "price_changed"), true, false, "price_changed"},
        {"recipe_unavailable", serverError(409, "recipe_unavailable"), true, false, "recipe_unavailable"},
        {"another code", serverError(500, "internal_error"), false, false, std::nullopt},
        {"slot limit", serverError(429, "too_many_jobs", R"({"running":2,"limit":2})"), true, false, "too_many_jobs"},
        {"too many jobs, 503", serverError(503, "too_many_jobs", R"({"running":2,"limit":2})"), false, false,
         std::nullopt},
        {"too many jobs, odd fields", serverError(429, "too_many_jobs", R"({"running":2,"limit":2,"x":1})"), false,
         false, std::nullopt},
        {"real person by provider code",
         serverError(400, "invalid_request", R"({"provider_code":"REAL_PERSON_REFERENCE"})"), false, false,
         std::nullopt},
        {"real person by reason", serverError(400, "invalid_request", R"({"reason":"real_person_reference"})"), false,
         false, std::nullopt},
        {"pre-charge code, charged billing",
         serverError(402, "insufficient_credits", R"({"billing":{"status":"charged","credits_charged":4}})"), false,
         false, std::nullopt},
        {"any code, billing not charged", serverError(500, "internal_error", R"({"billing":{"status":"not_charged"}})"),
         true, true, std::nullopt},
        {"pre-charge code, billing not charged",
         serverError(402, "insufficient_credits", R"({"billing":{"status":"not_charged"}})"), true, true,
         "insufficient_credits"},
        {"not charged billing beats a job id",
         serverError(409, "price_changed", R"({"job_id":"j","billing":{"status":"not_charged"}})"), true, true,
         std::nullopt},
    };
    for (const ProofCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument says whether the owner knows of no job: true means no id was ever received,
        // false means the job was submitted.
        EXPECT_EQ(c.error.provesNothingCharged(true), c.ifNotSubmitted);
        EXPECT_EQ(c.error.provesNothingCharged(false), c.ifSubmitted);
        EXPECT_EQ(c.error.noChargeCode(), c.noChargeCode);
    }
}

}  // namespace
}  // namespace tavlen
