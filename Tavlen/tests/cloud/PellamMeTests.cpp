// The account answer as the service sends it and as the account stores it: the snake_case
// reading, required and optional members, types, dates and the stored form's round trip.
#include "Tavlen/cloud/account/PellamDateCoding.h"
#include "Tavlen/cloud/account/PellamMe.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using mcpkit::JSONValue;
using tavlen::PellamDecodingError;
using tavlen::PellamMe;
using tavlen::PellamStoredAnswer;

// "plan" and "extra" have no counterpart in the checks below: members the reader does not know
// must not make it fail. The date has a fraction and an offset so that both get exercised.
const char* const kFull = R"({
  "account": {"id": "acct_1", "email": "ann@example.com", "plan": "pro"},
  "credits": {"balance": 12.75},
  "orvik": {"min_version": "1.2.0", "max_running_jobs": 3, "recharge_url": "https://pellam.example/buy"},
  "server_time": "2024-02-29T12:34:56.250+01:00",
  "extra": [1, 2]
})";

JSONValue parsed(const std::string& text) { return JSONValue::decode(text); }

// The full answer with one member of the path set to `value` (JSON text), or removed when
// `value` is null.
JSONValue with(const std::vector<std::string>& path, const char* value) {
    // A std::function, because the lambda has to call itself by name. Each level edits a copy of
    // its object and returns it, so the change travels back up to a new top object.
    std::function<JSONValue(const JSONValue&, std::size_t)> edit = [&](const JSONValue& node, std::size_t depth) {
        JSONValue::Object object = *node.objectValue();
        if (depth + 1 == path.size()) {
            if (value) {
                // Assignment through the index replaces the member or adds it when it is absent.
                // The text "null" stores a JSON null, which is a different case from removing the
                // member.
                object[path[depth]] = parsed(value);
            } else {
                object.erase(path[depth]);
            }
        } else {
            // Every step before the last must name an existing object, as the lookup is
            // dereferenced. For {"orvik", "max_running_jobs"} depth 0 rebuilds the top object
            // around a new "orvik", and depth 1 changes the number in it.
            object[path[depth]] = edit(*node[path[depth]], depth + 1);
        }
        return JSONValue(std::move(object));
    };
    return edit(parsed(kFull), 0);
}

TEST(PellamMe, ReadsTheFullAnswer) {
    const PellamMe me = PellamMe::decode(parsed(kFull));
    EXPECT_EQ(me.account.id, "acct_1");
    EXPECT_EQ(me.account.email, "ann@example.com");
    EXPECT_EQ(me.credits.balance, 12.75);
    EXPECT_EQ(me.orvik.minVersion, "1.2.0");
    EXPECT_EQ(me.orvik.maxRunningJobs, 3);
    EXPECT_EQ(me.orvik.rechargeUrl, "https://pellam.example/buy");
    // The offset is taken off to get UTC: 12:34:56.250 at +01:00 is 11:34:56.250.
    EXPECT_EQ(me.serverTime, sys_days(2024y / 2 / 29) + 11h + 34min + 56s + 250ms);
}

TEST(PellamMe, RequiredOptionalAndMistypedMembers) {
    struct Case {
        std::vector<std::string> path;
        const char* value;         // JSON text; nullptr removes the member
        const char* failsAt;       // the coding path of the failure; nullptr: it reads
    };
    // Paths are given in the service's snake_case, but failures are expected in camelCase, as
    // "orvik.maxRunningJobs". An optional member may be absent or null yet still fails on a wrong
    // type, while the required "orvik" fails on null. For the integer, 3.0 reads as it has no
    // fraction and 3.5 does not.
    const Case cases[] = {
        {{"orvik"}, "{}", nullptr},
        {{"orvik"}, nullptr, "orvik"},
        {{"orvik"}, "null", "orvik"},
        {{"orvik"}, "[]", "orvik"},
        {{"account"}, nullptr, "account"},
        {{"account", "id"}, nullptr, "account.id"},
        {{"account", "id"}, "7", "account.id"},
        {{"account", "email"}, "null", nullptr},
        {{"account", "email"}, nullptr, nullptr},
        {{"account", "email"}, "false", "account.email"},
        {{"credits"}, nullptr, "credits"},
        {{"credits", "balance"}, nullptr, "credits.balance"},
        {{"credits", "balance"}, "\"12\"", "credits.balance"},
        {{"credits", "balance"}, "0", nullptr},
        {{"orvik", "max_running_jobs"}, "3.0", nullptr},
        {{"orvik", "max_running_jobs"}, "3.5", "orvik.maxRunningJobs"},
        {{"orvik", "max_running_jobs"}, "\"3\"", "orvik.maxRunningJobs"},
        {{"orvik", "max_running_jobs"}, "null", nullptr},
        {{"orvik", "min_version"}, "1.2", "orvik.minVersion"},
        {{"orvik", "recharge_url"}, "{}", "orvik.rechargeUrl"},
        {{"server_time"}, nullptr, "serverTime"},
        {{"server_time"}, "1709206496", "serverTime"},
        {{"server_time"}, "\"2024-02-29T12:34:56Z\"", nullptr},
        {{"server_time"}, "\"2024-02-29\"", "serverTime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.back() + " = " + (c.value ? c.value : "(removed)"));
        const JSONValue answer = with(c.path, c.value);
        if (!c.failsAt) {
            EXPECT_NO_THROW(PellamMe::decode(answer));
            continue;
        }
        try {
            PellamMe::decode(answer);
            ADD_FAILURE() << "it read";
        } catch (const PellamDecodingError& e) {
            // The failure must point at the exact member: a missing id is "account.id", a missing
            // account just "account".
            EXPECT_EQ(e.codingPath(), c.failsAt) << e.what();
        }
    }
    const PellamMe bare = PellamMe::decode(with({"orvik"}, "{}"));
    // "orvik" itself is required but nothing in it is, so an empty object equals a default
    // AppInfo.
    EXPECT_EQ(bare.orvik, PellamMe::AppInfo{});
    EXPECT_EQ(PellamMe::decode(with({"account", "email"}, "null")).account.email, std::nullopt);
    EXPECT_THROW(PellamMe::decode(parsed("[]")), PellamDecodingError);
}

TEST(PellamMe, ABadDateSaysSoWithTheTextAsReceived) {
    for (const char* text : {"2024-02-29 12:34:56Z", "2024-02-29", "yesterday", ""}) {
        try {
            // Encoding the text as JSON adds the quotes that with() needs to parse it. The
            // temporary string behind c_str() lives until the end of the full expression, so the
            // pointer holds during the call.
            PellamMe::decode(with({"server_time"}, JSONValue(text).encodedData().c_str()));
            ADD_FAILURE() << text;
        } catch (const PellamDecodingError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Not an ISO 8601 date: ") + text);
        }
    }
    // A long text is quoted elided, never whole.
    const std::string longText(5000, '9');
    try {
        // Calls the date reader directly; the limit of 300 covers the whole message, its fixed
        // wording included.
        tavlen::decodeISO8601Date(JSONValue(longText));
        ADD_FAILURE();
    } catch (const PellamDecodingError& e) {
        EXPECT_LT(std::string(e.what()).size(), 300u);
    }
}

TEST(PellamMe, KeysAreMatchedByTheSnakeCaseRule) {
    // Underscores at either end are kept, and a run of them inside counts as one break:
    // "min__version" gives "minVersion". With a break the words are re-cased, so "Server_TIME"
    // gives "serverTime"; without one the key stays as it is. A key of underscores alone is
    // unchanged.
    const std::pair<const char*, const char*> keys[] = {
        {"server_time", "serverTime"},      {"max_running_jobs", "maxRunningJobs"},
        {"recharge_url", "rechargeUrl"},    {"account", "account"},
        {"serverTime", "serverTime"},       {"Server_TIME", "serverTime"},
        {"_private_key_", "_privateKey_"},  {"min__version", "minVersion"},
        {"___", "___"},                     {"", ""},
    };
    for (const auto& [snake, camel] : keys) EXPECT_EQ(tavlen::camelCaseKey(snake), camel) << snake;
    // So an answer that already writes camelCase reads the same.
    const JSONValue camel = parsed(R"({"account": {"id": "a"}, "credits": {"balance": 1}, "orvik": {"maxRunningJobs": 2},
                                       "serverTime": "2024-01-01T00:00:00Z"})");
    EXPECT_EQ(PellamMe::decode(camel).orvik.maxRunningJobs, 2);
}

TEST(PellamStoredAnswer, WritesSnakeCaseAndReadsBackExactly) {
    // 1709210096 seconds is 2024-02-29T12:34:56Z, and the remaining 123456789 nanoseconds must
    // survive in the written text. The construction needs a system_clock that ticks in
    // nanoseconds, as libstdc++'s does.
    PellamStoredAnswer stored{PellamMe::decode(parsed(kFull)),
                              system_clock::time_point(nanoseconds(1'709'210'096'123'456'789LL))};
    const JSONValue written = stored.jsonValue();
    ASSERT_NE(written["me"], nullptr);
    EXPECT_NE(written["me"]->stringMember("server_time"), nullptr);
    EXPECT_EQ(*written.stringMember("received_at"), "2024-02-29T12:34:56.123456789Z");
    EXPECT_EQ(*written["me"]->operator[]("orvik"),
              parsed(R"({"min_version": "1.2.0", "max_running_jobs": 3, "recharge_url": "https://pellam.example/buy"})"));
    // Compares every member operator== looks at, so a digit lost in either date would show here.
    EXPECT_EQ(PellamStoredAnswer::fromData(stored.encodedData()), stored);

    // Absent members stay absent: nothing is written for them and they read back absent.
    stored.me.account.email.reset();
    stored.me.orvik = {};
    const JSONValue sparse = stored.jsonValue();
    EXPECT_EQ(*sparse["me"]->operator[]("account"), parsed(R"({"id": "acct_1"})"));
    // The object is still written when all its members are absent, since reading requires "orvik"
    // to be there.
    EXPECT_EQ(*sparse["me"]->operator[]("orvik"), parsed("{}"));
    EXPECT_EQ(PellamStoredAnswer::fromData(stored.encodedData()), stored);

    EXPECT_EQ(PellamStoredAnswer::kDefaultsKey, "Tavlen.pellam.me.v1");
    // Text that is no JSON at all has to surface as the same error type as a missing member, so a
    // reader of stored data has one type to catch.
    EXPECT_THROW(PellamStoredAnswer::fromData("not json"), PellamDecodingError);
    // An object that lacks required members and one without "me" both fail; no half-filled answer
    // comes back.
    EXPECT_THROW(PellamStoredAnswer::fromData(R"({"me": {}})"), PellamDecodingError);
    EXPECT_THROW(PellamStoredAnswer::fromData(R"({"received_at": "2024-01-01T00:00:00Z"})"), PellamDecodingError);
}

}  // namespace
