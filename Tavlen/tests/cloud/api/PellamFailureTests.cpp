// The service's error answers as the client reads them, and what a failure says of itself.
#include "Tavlen/cloud/api/PellamFailure.h"

#include <gtest/gtest.h>

namespace {

using mcpkit::JSONValue;
using tavlen::PellamFailure;
using tavlen::PellamServerError;

// The dereference is unchecked, so the text must be a JSON object. The result is returned by value
// and outlives the decoded temporary.
JSONValue::Object object(std::string_view json) { return *JSONValue::decode(json).objectValue(); }

TEST(PellamFailureFrom, ReadsTheErrorObjectOfAnAnswer) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        PellamFailure expected;
    };
    // The code and the message have places of their own; what else the error object holds becomes
    // the fields, joined by the billing of the body. In the 402 case needed and balance come from
    // the error, billing from beside it. Without a non-empty string as code the answer is a
    // badAnswer that keeps just the status.
    const std::vector<Case> cases{
        {"a rejected key", 401, R"({"error":{"code":"invalid_key","message":"The key was revoked."}})",
         PellamFailure::server({401, "invalid_key", "The key was revoked.", {}})},
        {"no message: the code stands in, fields and the body's billing kept", 402,
         R"({"error":{"code":"insufficient_credits","needed":12,"balance":3},"billing":{"status":"not_charged"}})",
         PellamFailure::server({402, "insufficient_credits", "insufficient_credits",
                                object(R"({"needed":12,"balance":3,"billing":{"status":"not_charged"}})")})},
        {"a message that is no string", 400, R"({"error":{"code":"invalid_request","message":7}})",
         PellamFailure::server({400, "invalid_request", "invalid_request", {}})},
        {"the body's billing wins over the error's", 409,
         R"({"error":{"code":"price_changed","billing":{"status":"reserved"}},"billing":{"status":"charged"}})",
         PellamFailure::server({409, "price_changed", "price_changed", object(R"({"billing":{"status":"charged"}})")})},
        {"a null billing is kept", 429,
         R"({"error":{"code":"too_many_jobs","running":2,"limit":2},"billing":null})",
         PellamFailure::server({429, "too_many_jobs", "too_many_jobs", object(R"({"running":2,"limit":2,"billing":null})")})},
        {"not HTTP", 0, R"({"error":{"code":"x"}})", PellamFailure::server({0, "x", "x", {}})},
        {"not JSON", 500, "<html>Bad gateway</html>", PellamFailure::badAnswer(500)},
        {"empty body", 502, "", PellamFailure::badAnswer(502)},
        {"error is a string", 500, R"({"error":"boom"})", PellamFailure::badAnswer(500)},
        {"no error member", 404, R"({"message":"missing"})", PellamFailure::badAnswer(404)},
        {"empty code", 500, R"({"error":{"code":"","message":"x"}})", PellamFailure::badAnswer(500)},
        {"code is a number", 500, R"({"error":{"code":5}})", PellamFailure::badAnswer(500)},
        {"body is an array", 500, R"([{"error":{"code":"x"}}])", PellamFailure::badAnswer(500)},
    };
    for (const auto& c : cases) EXPECT_EQ(PellamFailure::from(c.status, c.body), c.expected) << c.name;
}

TEST(PellamFailure, EqualWhenKindAndPayloadAre) {
    EXPECT_EQ(PellamFailure::network("timed out"), PellamFailure::network("timed out"));
    EXPECT_NE(PellamFailure::network("timed out"), PellamFailure::network("refused"));
    EXPECT_NE(PellamFailure::badAnswer(200), PellamFailure::badAnswer(500));
    // Zero and an empty text are both blank payloads, so the kind alone has to keep these two
    // apart.
    EXPECT_NE(PellamFailure::badAnswer(0), PellamFailure::network(""));
    EXPECT_NE(PellamFailure::server({401, "invalid_key", "a", {}}), PellamFailure::server({401, "invalid_key", "b", {}}));
    // Here the status is the same and the kind differs: a 401 with a readable error is not equal
    // to an unreadable 401.
    EXPECT_NE(PellamFailure::server({401, "x", "x", {}}), PellamFailure::badAnswer(401));
}

TEST(PellamFailure, SaysItsKindAndPayload) {
    EXPECT_STREQ(PellamFailure::badAnswer(200).what(), "badAnswer 200");
    EXPECT_STREQ(PellamFailure::network("connection refused").what(), "network: connection refused");
    // Made through from() so that limit ends up among the fields. The description prints those as
    // JSON after the message, without repeating the code and message in them.
    const auto server = PellamFailure::from(429, R"({"error":{"code":"too_many_jobs","message":"Two jobs run.","limit":2}})");
    EXPECT_STREQ(server.what(), R"(server 429 too_many_jobs: Two jobs run. {"limit":2})");
    EXPECT_EQ(server.status(), 429);
    // A long answer is cut in the description, never in the failure.
    const std::string huge(5000, 'x');
    // The raw literal stops inside the message string; the closing quote and the two braces after
    // the 5000 characters complete the JSON.
    const auto big = PellamFailure::from(500, R"({"error":{"code":"c","message":")" + huge + "\"}}");
    EXPECT_LT(std::string(big.what()).size(), 1000u);
    // Code that needs the full message has to take it from serverError(), because what() holds a
    // shortened one.
    EXPECT_EQ(big.serverError().message, huge);
}

}  // namespace
