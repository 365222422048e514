// The failure record read from whatever object came with a failure, its tool JSON as jq reads
// it, and the two tests on refusals.
#include "Tavlen/cloud/jobs/PellamJobFailure.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using Object = JSONValue::Object;

// Accepts only text that decodes to an object, as the pointer or optional behind it is not
// checked. The copy outlives the temporary it is taken from.
Object objectOf(const std::string& json) { return *JSONValue::decode(json).objectValue(); }

// The message is the same for each record, so two records from this helper differ only by what
// their objects and fallback ids gave them.
PellamJobFailure read(const std::string& json, std::optional<std::string> jobID = std::nullopt) {
    return PellamJobFailure("went wrong", objectOf(json), std::move(jobID));
}

// Members are read independently: charged is false while the billing says charged, and both are
// kept as they came. The unknown member "other" is ignored.
TEST(PellamJobFailure, ReadsEveryMemberOfItsKind) {
    const PellamJobFailure failure = read(
        R"({"code":"insufficient_credits","provider_code":"P1","reason":"","refunded":true,"charged":false,)"
        R"("job_id":"job-7","billing":{"status":"charged","credits_charged":4},"balance":1.5,"needed":12,)"
        R"("recharge_url":"https://pellam.app/recharge?x=1","other":3})");
    EXPECT_EQ(failure.message, "went wrong");
    EXPECT_EQ(failure.code, "insufficient_credits");
    EXPECT_EQ(failure.providerCode, "P1");
    EXPECT_EQ(failure.reason, "");  // an empty string is kept
    EXPECT_EQ(failure.refunded, true);
    EXPECT_EQ(failure.charged, false);
    EXPECT_EQ(failure.jobID, "job-7");
    // Guards the -> on the next line.
    ASSERT_TRUE(failure.billing);
    // The billing keeps its whole object, and the comparison is between decoded values, so spacing
    // in the text plays no part.
    EXPECT_EQ(failure.billing->json, JSONValue::decode(R"({"status":"charged","credits_charged":4})"));
    EXPECT_EQ(failure.balance, 1.5);
    EXPECT_EQ(failure.needed, 12.0);
    EXPECT_EQ(failure.rechargeURL, "https://pellam.app/recharge?x=1");
}

TEST(PellamJobFailure, OnlyAMessageFromAnEmptyObject) {
    const PellamJobFailure failure = read("{}");
    EXPECT_EQ(failure, PellamJobFailure("went wrong", {}));
    // Each operand is an optional, so this asks whether a value is present, not what it is: a
    // refunded of false would also fail the check.
    EXPECT_FALSE(failure.code || failure.providerCode || failure.reason || failure.refunded || failure.charged ||
                 failure.jobID || failure.billing || failure.balance || failure.needed || failure.rechargeURL);
}

// Each member given as a kind it must not have leaves its field empty.
TEST(PellamJobFailure, MistypedMembersCountAsAbsent) {
    struct Case {
        const char* json;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        // Each one looks at the single field its row is about.
        bool (*empty)(const PellamJobFailure&);
    };
    // Nothing is converted between kinds: "true" and 1 are no booleans, "3" and true are no
    // numbers, and an array holding a proper billing object is still no billing.
    const Case cases[] = {
        {R"({"code":7})", [](const PellamJobFailure& f) { return !f.code; }},
        {R"({"code":null})", [](const PellamJobFailure& f) { return !f.code; }},
        {R"({"provider_code":["REAL_PERSON_REFERENCE"]})", [](const PellamJobFailure& f) { return !f.providerCode; }},
        {R"({"reason":false})", [](const PellamJobFailure& f) { return !f.reason; }},
        {R"({"refunded":"true"})", [](const PellamJobFailure& f) { return !f.refunded; }},
        {R"({"refunded":1})", [](const PellamJobFailure& f) { return !f.refunded; }},
        {R"({"charged":"false"})", [](const PellamJobFailure& f) { return !f.charged; }},
        {R"({"job_id":42})", [](const PellamJobFailure& f) { return !f.jobID; }},
        {R"({"billing":"charged"})", [](const PellamJobFailure& f) { return !f.billing; }},
        {R"({"billing":[{"status":"charged"}]})", [](const PellamJobFailure& f) { return !f.billing; }},
        {R"({"balance":"3"})", [](const PellamJobFailure& f) { return !f.balance; }},
        {R"({"needed":true})", [](const PellamJobFailure& f) { return !f.needed; }},
        {R"({"recharge_url":{"href":"https://pellam.app"}})", [](const PellamJobFailure& f) { return !f.rechargeURL; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const PellamJobFailure failure = read(c.json);
        EXPECT_TRUE(c.empty(failure));
        // Comparing the whole record also shows that the mistyped member did not end up in another
        // field or change the message.
        EXPECT_EQ(failure, read("{}"));
    }
}

// The id in the object wins over the given one, but only if it is a string: with 9 in the object
// the result is "given", and with null and no given id there is none.
TEST(PellamJobFailure, JobIDFromTheObjectElseTheGivenOne) {
    EXPECT_EQ(read(R"({"job_id":"from-object"})", "given").jobID, "from-object");
    EXPECT_EQ(read("{}", "given").jobID, "given");
    EXPECT_EQ(read(R"({"job_id":9})", "given").jobID, "given");
    EXPECT_EQ(read(R"({"job_id":null})").jobID, std::nullopt);
}

TEST(PellamJobFailure, RechargeLinkOnlyWhenSafe) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://pellam.app/buy", "https://pellam.app/buy"},
        {"http://pellam.app/buy", std::nullopt},
        {"http://127.0.0.1:8443/buy", "http://127.0.0.1:8443/buy"},
        {"https:///nohost", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [link, expected] : cases) {
        SCOPED_TRACE(link);
        Object object{{"recharge_url", link}};
        EXPECT_EQ(PellamJobFailure("m", object).rechargeURL, expected);
    }
}

TEST(PellamJobFailure, RealPersonReferenceOnlyByTheExactWords) {
    // Each word counts only in its own member and in its own case: upper case in provider_code,
    // lower case in reason. Swapping the cases, or putting the word in code, gives false.
    const std::pair<const char*, bool> cases[] = {
        {R"({"provider_code":"REAL_PERSON_REFERENCE"})", true},
        {R"({"reason":"real_person_reference"})", true},
        {R"({"provider_code":"real_person_reference"})", false},
        {R"({"reason":"REAL_PERSON_REFERENCE"})", false},
        {R"({"code":"REAL_PERSON_REFERENCE"})", false},
        {"{}", false},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(read(json).isRealPersonReference(), expected);
    }
}

// The limit is recognised by status, code and fields together. An answer with the right code but
// an unexpected member could be about a particular job, so it does not count as the limit.
TEST(PellamJobFailure, RunningJobsLimitOnlyFor429WithWholeCounts) {
    struct Case {
        int status;
        const char* code;
        const char* fields;
        bool expected;
    };
    // Both counts may be missing, and 0 is a valid count, but one that is present must be a whole
    // number that is not negative: 2.5, -1 and "3" are refused. Any further member is refused too,
    // even an empty billing object.
    const Case cases[] = {
        {429, "too_many_jobs", R"({"limit":3,"running":3})", true},
        {429, "too_many_jobs", "{}", true},
        {429, "too_many_jobs", R"({"running":0})", true},
        {429, "too_many_jobs", R"({"limit":3,"running":2.5})", false},
        {429, "too_many_jobs", R"({"limit":3,"running":-1})", false},
        {429, "too_many_jobs", R"({"limit":"3"})", false},
        {429, "too_many_jobs", R"({"limit":3,"running":3,"job_id":"j"})", false},
        {429, "too_many_jobs", R"({"limit":3,"running":3,"billing":{}})", false},
        {503, "too_many_jobs", R"({"limit":3,"running":3})", false},
        {429, "rate_limited", R"({"limit":3,"running":3})", false},
        {429, "TOO_MANY_JOBS", "{}", false},
    };
    for (const Case& c : cases) {
        // The code alone would not identify a row, as most rows share it, so the trace names all
        // three inputs.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.code + " " + c.fields);
        EXPECT_EQ(PellamJobFailure::isRunningJobsLimit(c.status, c.code, objectOf(c.fields)), c.expected);
    }
    // JSON has no way to write infinity, so the object is built directly. Infinity is not
    // negative, so a check of the sign alone would let it through.
    Object infinite{{"running", std::numeric_limits<double>::infinity()}};
    EXPECT_FALSE(PellamJobFailure::isRunningJobsLimit(429, "too_many_jobs", infinite));
}

TEST(PellamJobFailure, PreChargeCodesAreTheSeven) {
    const auto& codes = PellamJobFailure::preChargeCodes();
    EXPECT_EQ(codes, (std::set<std::string, std::less<>>{"invalid_key", "upgrade_required", "invalid_request",
                                                          "insufficient_credits", "price_changed", "too_many_jobs",
                                                          "recipe_unavailable"}));
    // Compares addresses: each call must return a reference to the same set, so callers can hold
    // on to it without a copy.
    EXPECT_EQ(&codes, &PellamJobFailure::preChargeCodes());
}

// Encodes the record and lets jq read it, so the output is judged by an independent JSON reader
// instead of by the decoder of the same library. The flag -c asks for compact output on one line;
// -r prints a string without its quotes.
std::string jq(const PellamJobFailure& failure, const std::string& filter, const std::string& flags = "-c") {
    return orviktest::jqOf(failure.jsonValue().encodedString(), filter, flags);
}

TEST(PellamJobFailureJSON, OnlyTheMessageWhenNothingElseIsKnown) {
    ORVIK_REQUIRE_TOOL("jq");
    // An unknown field is left out of the JSON altogether; it is not written as null.
    EXPECT_EQ(jq(read(R"({"code":1,"billing":"x","job_id":2})"), "."), R"({"message":"went wrong"})");
}

TEST(PellamJobFailureJSON, EveryFieldUnderItsMemberAndKind) {
    ORVIK_REQUIRE_TOOL("jq");
    const PellamJobFailure failure = read(
        R"({"code":"c","provider_code":"p","reason":"r","refunded":false,"charged":true,"job_id":"job-1",)"
        R"("billing":{"status":"refunded","credits_charged":1,"extra":[1,{"a":null}]},"balance":0.25,"needed":3,)"
        R"("recharge_url":"https://pellam.app/recharge?from=orvik&n=2"})");
    // The filter keys lists the names sorted, so this one comparison catches both a missing member
    // and one too many. The id is read from job_id but written as pellam_job_id.
    EXPECT_EQ(jq(failure, "keys"),
              R"(["balance","billing","charged","code","message","needed","pellam_job_id","provider_code",)"
              R"("reason","recharge_url","refunded"])");
    EXPECT_EQ(jq(failure, "[.message, .code, .provider_code, .reason, .pellam_job_id, .recharge_url]"),
              R"(["went wrong","c","p","r","job-1","https://pellam.app/recharge?from=orvik&n=2"])");
    EXPECT_EQ(jq(failure, "[.refunded, .charged, .balance, .needed] | map(type)"),
              R"(["boolean","boolean","number","number"])");
    // A refunded of false must be written as false: a writer that tested the value instead of its
    // presence would drop it.
    EXPECT_EQ(jq(failure, "[.refunded, .charged, .balance, .needed]"), "[false,true,0.25,3]");
    // Billing members the reader does not know, nested ones and nulls included, pass through. They
    // come out in key order, not in the order they were read.
    EXPECT_EQ(jq(failure, ".billing"), R"({"credits_charged":1,"extra":[1,{"a":null}],"status":"refunded"})");
    EXPECT_EQ(jq(failure, "has(\"job_id\")"), "false");
}

TEST(PellamJobFailureJSON, TextsAreEscapedForAJSONReader) {
    ORVIK_REQUIRE_TOOL("jq");
    // Covers the characters a JSON string must escape (quote, backslash, newline, tab) and one
    // outside ASCII.
    const PellamJobFailure failure("quote \" back \\ line\nend é", Object{{"reason", "tab\there"}});
    // With -r jq prints the decoded text, so it can be compared with the original without undoing
    // any escapes.
    EXPECT_EQ(jq(failure, ".message", "-r"), "quote \" back \\ line\nend é");
    EXPECT_EQ(jq(failure, ".reason", "-r"), "tab\there");
}

// A polled status carries the failure with its job id and its own billing.
TEST(PellamJobStatusFailure, BuiltFromTheAnswer) {
    // The answer holds two billings that contradict each other: not_charged on the status and
    // charged inside the error. The one on the status must reach the failure, since it decides
    // whether the job counts as charged.
    const auto status = PellamJobStatus::from(JSONValue::decode(
        R"({"job_id":"job-9","status":"failed","billing":{"status":"not_charged"},)"
        R"("error":{"message":"provider refused","provider_code":"REAL_PERSON_REFERENCE",)"
        R"("billing":{"status":"charged","credits_charged":5}}})"));
    ASSERT_TRUE(status);
    const auto failure = status->failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "provider refused");
    EXPECT_EQ(failure->jobID, "job-9");
    EXPECT_TRUE(failure->isRealPersonReference());
    ASSERT_TRUE(failure->billing);
    EXPECT_EQ(failure->billing->json, JSONValue::decode(R"({"status":"not_charged"})"));
}

TEST(PellamJobStatusFailure, StateWithoutErrorAndStatusWithoutBilling) {
    // With error null there is no text to take, so the message comes from the state, and the id
    // comes from the status.
    const auto cancelled = PellamJobStatus::from(JSONValue::decode(
        R"({"job_id":"job-3","status":"cancelled","error":null})"));
    ASSERT_TRUE(cancelled);
    ASSERT_TRUE(cancelled->failure());
    EXPECT_EQ(*cancelled->failure(), PellamJobFailure("Pellam job cancelled.", {}, "job-3"));

    // The details' billing gives way to the status's, also when the status has none.
    const auto noBilling = PellamJobStatus::from(JSONValue::decode(
        R"({"job_id":"job-4","status":"failed","error":{"message":"m","billing":{"status":"charged"}}})"));
    ASSERT_TRUE(noBilling && noBilling->failure());
    // The error said charged, but the status itself has no billing, so the failure reports none
    // instead of passing on the inner one.
    EXPECT_FALSE(noBilling->failure()->billing);

    // A job that is still running and has no error yields no failure at all.
    const auto running = PellamJobStatus::from(JSONValue::decode(R"({"job_id":"job-5","status":"running"})"));
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->failure());
}

}  // namespace
}  // namespace tavlen
