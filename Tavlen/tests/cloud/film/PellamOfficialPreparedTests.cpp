// The run's store of prepared reference sets and official quotes: its tokens, the expiry and
// scope of each entry, the binding of a quote to one operation, and the digests that bind keys
// and arguments, judged by coreutils' sha256sum.
#include "Tavlen/cloud/film/PellamOfficialPrepared.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/coding/IsoDate.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using filmtest::json;
using mcpkit::JSONValue;
using tavlen::PellamOfficialPrepared;
using tavlen::PellamOfficialPreparedError;
using Scope = PellamOfficialPrepared::Scope;
using Assets = PellamOfficialPrepared::Assets;
using Quote = PellamOfficialPrepared::Quote;
using namespace std::chrono;

// The text is passed as the shell's first positional parameter, so quotes and dollar signs in it
// are not interpreted; the "sh" before it only fills $0. printf '%s' adds no newline, which would
// change the digest.
std::string sha256sumOf(const std::string& text) {
    const auto judged = mediatest::runTool({"/bin/sh", "-c", "printf '%s' \"$1\" | sha256sum", "sh", text});
    // sha256sum prints the 64 hex digits first and the file name after them. The failure text can
    // never equal a digest, so a failed run shows up as a mismatch.
    return judged.exitCode == 0 && judged.out.size() >= 64 ? judged.out.substr(0, 64) : "sha256sum failed";
}

// The common starting point of the tests. Each call returns a new value, so a test can change one
// member and compare it with an untouched copy.
Scope scope() { return Scope{"acct-1", PellamOfficialPrepared::digest(JSONValue("key-1")), "/films/heron.orvik", 7}; }

// An array with one source, which is why the changes below address its members by paths such as
// "0.file.bytes".
JSONValue sources() {
    return json(R"([{"role":"first_frame","type":"image",
                     "file":{"path":"/films/frame.png","device":"64768","inode":"1201","bytes":"5120","modified":1.75e9}}])");
}

// A fixed time takes the place of the clock: the store is asked with a time argument, so expiry
// can be tested to the nanosecond without waiting.
const system_clock::time_point prepared = *tavlen::coding::parseIsoDate("2026-12-20T10:00:00Z");

// Builds an equal set on every call, so a stored entry can be compared with a freshly built one.
Assets assetsSet() {
    Assets set;
    set.scope = scope();
    set.sources = sources();
    set.inputs = {{"image_url", "https://files.pellam.app/originals/acct-1/frame.png"}};
    set.expiresAt = prepared + PellamOfficialPrepared::assetsLifetime;
    return set;
}

// Like assetsSet, gives an equal entry on every call. The identity is what a later call has to
// repeat for the quote to match.
Quote quoteEntry() {
    Quote entry;
    entry.scope = scope();
    entry.identity = json(R"({"request":{"kind":"image_to_video"},"arguments_digest":"abc"})");
    entry.request.kind = "image_to_video";
    entry.request.model = "pellam-film-1";
    entry.request.film = filmtest::middleShot();
    entry.quote.credits = 12;
    // The recipe quote carries its own expiry, 10:30 on the same day. The matching tests below
    // pass no time for a quote, unlike for a reference set.
    entry.quote.officialRecipe =
        tavlen::PellamOfficialRecipeQuote{"pin-1", prepared + minutes(30), {"fp-prev", "fp-next"}};
    return entry;
}

// Checks the encoded text and its digest separately, so a failure shows whether the encoding or
// the hashing went wrong.
TEST(PellamOfficialPreparedDigest, IsTheSHA256OfTheEncodedTextAsSha256sumComputesIt) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    struct Case {
        const char* what;
        JSONValue value;
        std::string text;  // the encoded text that is digested
    };
    // The digest covers the JSON text: the key acctk1 is hashed as eight characters, quotes
    // included. NaN has no JSON form and is encoded as null, so it shares the digest of null.
    const std::vector<Case> cases{
        {"a key as a JSON string, quotes included", JSONValue("acctk1"), R"("acctk1")"},
        {"members sorted by name, the slash not escaped", json(R"({"b":2,"a":"x/y"})"), R"({"a":"x/y","b":2})"},
        {"nested arrays and objects", json(R"({"z":[true,null,{"y":1,"x":0}]})"), R"({"z":[true,null,{"x":0,"y":1}]})"},
        {"text beyond ASCII", JSONValue("Flügel 飛"), "\"Flügel 飛\""},
        {"null", JSONValue(), "null"},
        {"a number JSON cannot hold", JSONValue(NAN), "null"},
        {"an empty object", JSONValue(JSONValue::Object{}), "{}"},
    };
    // sha256sum prints lower-case digits, and digests are compared as plain text, so upper-case
    // ones would not match.
    const std::regex lowerHex("^[0-9a-f]{64}$");
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.encodedString(), c.text) << c.what;
        const std::string digest = PellamOfficialPrepared::digest(c.value);
        EXPECT_TRUE(std::regex_match(digest, lowerHex)) << c.what << ": " << digest;
        EXPECT_EQ(digest, sha256sumOf(c.text)) << c.what;
    }
    // Guards against hashing the raw string, which would give a different digest for the same key.
    EXPECT_NE(PellamOfficialPrepared::digest(JSONValue("acctk1")), sha256sumOf("acctk1"))
        << "the key digest is of the JSON text, not of the bare key";
}

TEST(PellamOfficialPreparedDigest, ArgumentsDigestLeavesOutOnlyTheMembersThatSteerTheCalls) {
    // Members without the outer braces, so the same shot can be joined with further members below.
    const std::string shot = R"("kind":"image_to_video","prompt":"A heron lifts off","film":{"shot":{"id":"s2"}})";
    const JSONValue bare = json("{" + shot + "}");
    const std::string base = PellamOfficialPrepared::argumentsDigest(bare);
    // With nothing to leave out, the arguments digest is the plain digest of the object.
    EXPECT_EQ(base, PellamOfficialPrepared::digest(bare));

    // Adds all eight members that are left out at once. The digest must stay the same, because the
    // calls that prepare, quote and submit one shot differ in these and still have to be
    // recognised as the same request.
    const JSONValue steered = json("{" + shot + R"(,"project":"heron","idempotency_key":"k-1","confirm_token":"c",
        "prepare_references":true,"prepared_references":"refs-1","quote_only":true,"quote_token":"quote-1",
        "seam_review":{"previous":"p","next":"n"}})");
    EXPECT_EQ(PellamOfficialPrepared::argumentsDigest(steered), base) << "the preparation, quote and submission differ";
    EXPECT_EQ(PellamOfficialPrepared::argumentsDigest(json(R"({"film":{"shot":{"id":"s2"}},"prompt":"A heron lifts off",)"
                                                           R"("kind":"image_to_video"})")),
              base)
        << "the order of members counts";

    // Changing or adding any of these must change the digest. "Project" with a capital shows that
    // names are left out by exact case: it is an unknown member and therefore counts.
    for (const char* member : {"kind", "prompt", "model", "params", "film", "Project"}) {
        JSONValue changed = filmtest::withMember(bare, member, JSONValue("other"));
        EXPECT_NE(PellamOfficialPrepared::argumentsDigest(changed), base) << member;
    }

    // Anything that is not an object is digested as if it were {}, so null, text, arrays and
    // numbers share one digest and none of them throws.
    const std::string empty = PellamOfficialPrepared::digest(JSONValue(JSONValue::Object{}));
    for (const JSONValue& notObject : {JSONValue(), JSONValue("args"), json("[1,2]"), JSONValue(3)})
        EXPECT_EQ(PellamOfficialPrepared::argumentsDigest(notObject), empty) << notObject.encodedString();
}

TEST(PellamOfficialPreparedTokens, EachEntryGetsANewLowerCaseTokenOfItsKind) {
    PellamOfficialPrepared store;
    // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    const std::regex refs("^refs-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const std::regex quotes("^quote-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    // Both kinds of token go into one set, so a repeat among all 40 would be noticed.
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
        // The content is the same in every round, yet each insertion must give a new token:
        // inserting does not look for an equal entry. Finding one is the task of reusableAssets.
        const std::string set = store.insertAssets(assetsSet());
        const std::string quote = store.insertQuote(quoteEntry());
        EXPECT_TRUE(std::regex_match(set, refs)) << set;
        EXPECT_TRUE(std::regex_match(quote, quotes)) << quote;
        EXPECT_TRUE(tokens.insert(set).second) << "reused " << set;
        EXPECT_TRUE(tokens.insert(quote).second) << "reused " << quote;
        // Stops the test before the next line dereferences a null pointer.
        ASSERT_NE(store.assets(set), nullptr);
        EXPECT_EQ(*store.assets(set), assetsSet());
        ASSERT_NE(store.quote(quote), nullptr);
        EXPECT_EQ(*store.quote(quote), quoteEntry());
        EXPECT_EQ(store.assets(quote), nullptr) << "a quote token is no prepared-references token";
        EXPECT_EQ(store.quote(set), nullptr) << "a prepared-references token is no quote token";
    }

    // A later run starts with an empty store: nothing of this one is known there.
    PellamOfficialPrepared nextRun;
    for (const std::string& token : tokens) {
        EXPECT_EQ(nextRun.assets(token), nullptr) << token;
        EXPECT_EQ(nextRun.quote(token), nullptr) << token;
    }
    // A bare prefix or an upper-case one finds nothing and gives a null pointer, not an exception.
    for (const char* unknown : {"", "refs-", "quote-", "REFS-00000000-0000-4000-8000-000000000000"})
        EXPECT_EQ(store.assets(unknown), nullptr) << unknown;
    // shared() must return the same object on each call, or a token inserted through one call
    // would be unknown to the next.
    EXPECT_EQ(&PellamOfficialPrepared::shared(), &PellamOfficialPrepared::shared());
}

// Each row changes one thing and asks twice, through matches on the known entry and through
// reusableAssets, which has to find it. Both must give the same answer.
TEST(PellamOfficialPreparedAssets, UsableUntilTheExpiryForTheSameScopeAndSourcesOnly) {
    struct Case {
        const char* what;
        std::function<void(Scope&, JSONValue&)> change;
        system_clock::time_point now;
        bool matches;
    };
    // Written as a number instead of assetsLifetime, so that a changed lifetime fails here. From
    // 10:00 on 20 December it gives 10:00 on the 21st, and that moment itself already counts as
    // expired.
    const auto expiry = prepared + seconds(86'400);
    const auto unchanged = [](Scope&, JSONValue&) {};
    const std::vector<Case> cases{
        {"just prepared", unchanged, prepared, true},
        {"one nanosecond before the expiry", unchanged, expiry - nanoseconds(1), true},
        {"at the expiry", unchanged, expiry, false},
        {"after the expiry", unchanged, expiry + hours(1), false},
        {"another account", [](Scope& s, JSONValue&) { s.accountID = "acct-2"; }, prepared, false},
        {"another key",
         [](Scope& s, JSONValue&) { s.keyDigest = PellamOfficialPrepared::digest(JSONValue("key-2")); }, prepared,
         false},
        {"the project saved under another name",
         [](Scope& s, JSONValue&) { s.projectPath = "/films/heron copy.orvik"; }, prepared, false},
        {"the document generation changed", [](Scope& s, JSONValue&) { s.projectGeneration = 8; }, prepared, false},
        {"the file changed on disk",
         [](Scope&, JSONValue& j) { j = filmtest::withMember(j, "0.file.bytes", JSONValue("5121")); }, prepared,
         false},
        {"another role", [](Scope&, JSONValue& j) { j = filmtest::withMember(j, "0.role", JSONValue("last_frame")); },
         prepared, false},
    };
    for (const auto& c : cases) {
        // A new store for each row, so the search can only find the entry of this row.
        PellamOfficialPrepared store;
        const std::string token = store.insertAssets(assetsSet());
        Scope asked = scope();
        JSONValue askedSources = sources();
        c.change(asked, askedSources);
        EXPECT_EQ(store.assets(token)->matches(asked, askedSources, c.now), c.matches) << c.what;
        const auto reused = store.reusableAssets(asked, askedSources, c.now);
        EXPECT_EQ(reused.has_value(), c.matches) << c.what;
        if (reused) {
            EXPECT_EQ(reused->first, token) << c.what;
            EXPECT_EQ(reused->second, assetsSet()) << c.what;
        }
        // Neither a mismatch nor the expiry removes the entry; it can still be looked up by its
        // token.
        EXPECT_NE(store.assets(token), nullptr) << c.what << ": an entry stays for the whole run";
    }
}

TEST(PellamOfficialPreparedAssets, ReusesAnUnexpiredSetBesideExpiredAndForeignOnes) {
    PellamOfficialPrepared store;
    Assets old = assetsSet();
    // Expires at the very time used in the queries below, so it is already unusable.
    old.expiresAt = prepared;
    Assets foreign = assetsSet();
    foreign.scope.projectGeneration = 3;
    store.insertAssets(old);
    store.insertAssets(foreign);
    // Two entries are stored but neither fits: one is expired, the other has generation 3 where 7
    // is asked for. The search must then pass over both to reach the third.
    EXPECT_FALSE(store.reusableAssets(scope(), sources(), prepared));
    const std::string current = store.insertAssets(assetsSet());
    const auto reused = store.reusableAssets(scope(), sources(), prepared);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->first, current);
}

// Without references the member is missing altogether, not an empty array; validateRender refuses
// an empty array in multimodal mode. The second half checks that the references keep their order.
TEST(PellamOfficialPreparedAssets, TheInputsObjectCarriesReferencesOnlyWhenThereAreAny) {
    Assets set = assetsSet();
    EXPECT_EQ(set.inputsJSON(), json(R"({"image_url":"https://files.pellam.app/originals/acct-1/frame.png"})"));
    set.inputs.emplace("last_frame_url", "https://files.pellam.app/originals/acct-1/last.png");
    set.references = {json(R"({"type":"image","url":"https://files.pellam.app/originals/acct-1/r1.png"})"),
                      json(R"({"type":"image","url":"https://files.pellam.app/originals/acct-1/r2.png"})")};
    EXPECT_EQ(set.inputsJSON(), json(R"({"image_url":"https://files.pellam.app/originals/acct-1/frame.png",
        "last_frame_url":"https://files.pellam.app/originals/acct-1/last.png",
        "references":[{"type":"image","url":"https://files.pellam.app/originals/acct-1/r1.png"},
                      {"type":"image","url":"https://files.pellam.app/originals/acct-1/r2.png"}]})"));
}

TEST(PellamOfficialPreparedQuotes, HonouredForTheSameScopeAndIdentityOnly) {
    // Matching is a question to the entry itself, so no store is needed here.
    const Quote entry = quoteEntry();
    struct Case {
        const char* what;
        std::function<void(Scope&, JSONValue&)> change;
        bool matches;
    };
    const std::vector<Case> cases{
        {"the same call", [](Scope&, JSONValue&) {}, true},
        {"another account", [](Scope& s, JSONValue&) { s.accountID = "acct-2"; }, false},
        {"another key", [](Scope& s, JSONValue&) { s.keyDigest = PellamOfficialPrepared::digest(JSONValue("k")); },
         false},
        {"another project file", [](Scope& s, JSONValue&) { s.projectPath = "/films/other.orvik"; }, false},
        {"an edited project", [](Scope& s, JSONValue&) { s.projectGeneration += 1; }, false},
        {"other arguments", [](Scope&, JSONValue& i) { i = filmtest::withMember(i, "arguments_digest", JSONValue("abd")); },
         false},
    };
    for (const auto& c : cases) {
        // Fresh copies for each row, so that one change does not carry over into the next.
        Scope asked = scope();
        JSONValue identity = entry.identity;
        c.change(asked, identity);
        EXPECT_EQ(entry.matches(asked, identity), c.matches) << c.what;
    }
}

TEST(PellamOfficialPreparedQuotes, AQuoteStartsOneOperationOnly) {
    PellamOfficialPrepared store;
    const std::string token = store.insertQuote(quoteEntry());
    EXPECT_FALSE(store.quote(token)->submittedKey);

    // The steps run in order on one store, and each relies on the key left by those before it.
    struct Step {
        const char* what;
        std::string token, key;
        const char* refusal;  // none when it passes
        std::optional<std::string> bound;  // the key the quote holds afterwards
    };
    // The first submission binds k-1 to the quote. Sending k-1 again passes, so a retry is
    // possible, while k-2 is refused and leaves k-1 in place, as the last step confirms.
    const std::vector<Step> steps{
        {"an unknown token", "quote-00000000-0000-4000-8000-000000000000", "k-1",
         "The official quote is no longer available.", std::nullopt},
        {"the first submission", token, "k-1", nullptr, "k-1"},
        {"the same operation retried", token, "k-1", nullptr, "k-1"},
        {"another operation", token, "k-2",
         "This quote already started another operation. Query its original job; a new paid operation needs a new "
         "quote and review.", "k-1"},
        {"the first operation once more", token, "k-1", nullptr, "k-1"},
    };
    for (const auto& step : steps) {
        try {
            store.markSubmitted(step.token, step.key);
            // Reached only when markSubmitted returned, so a row that expects a refusal fails
            // here.
            EXPECT_EQ(step.refusal, nullptr) << step.what << " passed";
        } catch (const PellamOfficialPreparedError& error) {
            ASSERT_NE(step.refusal, nullptr) << step.what << ": " << error.what();
            EXPECT_STREQ(error.what(), step.refusal) << step.what;
        }
        // Looks up the inserted token, not the one of the step, because the first step uses an
        // unknown one. It also checks that a refused call changed nothing.
        EXPECT_EQ(store.quote(token)->submittedKey, step.bound) << step.what;
    }
}

}  // namespace
