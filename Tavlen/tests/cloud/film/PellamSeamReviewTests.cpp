// The seam review and the recipe part of an official quote: strict reading, the rule that ties a
// review to the film's neighbours, and the checks a submission runs against the quote.
#include "Tavlen/cloud/film/PellamSeamReview.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "core/coding/IsoDate.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using filmtest::json;
using mcpkit::JSONValue;
using tavlen::PellamFilm;
using tavlen::PellamFilmError;
using tavlen::PellamOfficialRecipeQuote;
using tavlen::PellamSeamReview;
using namespace std::chrono;

// The expected texts are written out here instead of being taken from the code under test, so a
// change of wording shows up as a failure.
constexpr const char* fingerprintMessage = "Use the current quote's fingerprint or null.";
constexpr const char* seamsMessage =
    "Review every adjacent seam from the current quote, including both sides of a middle shot at revision 1.";
constexpr const char* recipeMessage = "The official quote must include its opaque recipe_pin, expiry and seam review.";
constexpr const char* expiredMessage = "The official quote expired. Prepare a fresh quote and review its seams again.";
constexpr const char* acknowledgementMessage = "The acknowledgements must match this exact quote's seam fingerprints.";

// The refusal of `body`, or none when it passed.
template <class Body>
std::optional<PellamFilmError> refusalOf(Body&& body) {
    // Only PellamFilmError counts as a refusal. Any other exception leaves this helper and fails
    // the test, so a wrong error type cannot pass for an expected one.
    try {
        body();
    } catch (const PellamFilmError& error) {
        return error;
    }
    return std::nullopt;
}

// The middle shot of three with the neighbours a film of that shape keeps: the seams are all
// the check looks at.
PellamFilm filmWith(bool previous, bool next) {
    // Starts from a film that has both neighbours and removes those not wanted: filmWith(false,
    // true) is a first shot, filmWith(false, false) a one-shot film.
    PellamFilm film = filmtest::middleShot();
    if (!previous) film.previous.reset();
    if (!next) film.next.reset();
    return film;
}

TEST(PellamSeamReviewReader, ReadsFingerprintsExactlyAndRefusesByFieldPath) {
    struct Case {
        const char* what;
        std::optional<std::string> text;  // none: the member is missing
        PellamSeamReview review;          // when it reads
        // Null marks a row that must read; only then is review compared. Otherwise field and
        // message are compared and review is ignored.
        const char* field;                // when it is refused
        std::string message;
    };
    const std::string incomplete = "A complete object is required.";
    // A missing member and a null one both read as no fingerprint, while an empty string is
    // refused. Text is kept as it is, with no trimming and no length limit at 5000 characters.
    // Problems with one fingerprint name that member in the path; problems with the object as a
    // whole name seam_review.
    const std::vector<Case> cases{
        {"both null", R"({"previous":null,"next":null})", {}, nullptr, ""},
        {"an empty object", "{}", {}, nullptr, ""},
        {"both named", R"({"previous":"fp-1","next":"fp-2"})", {"fp-1", "fp-2"}, nullptr, ""},
        {"spaces kept", R"({"next":"  fp-2 "})", {std::nullopt, "  fp-2 "}, nullptr, ""},
        {"an empty previous", R"({"previous":""})", {}, "seam_review.previous", fingerprintMessage},
        {"a number for next", R"({"next":7})", {}, "seam_review.next", fingerprintMessage},
        {"an object for next", R"({"previous":"fp","next":{}})", {}, "seam_review.next", fingerprintMessage},
        {"a long fingerprint, taken whole", R"({"previous":")" + std::string(5000, 'f') + R"("})",
         {std::string(5000, 'f'), std::nullopt}, nullptr, ""},
        {"a third member", R"({"previous":null,"next":null,"middle":"fp"})", {}, "seam_review",
         "Unknown fields: middle."},
        {"null", "null", {}, "seam_review", incomplete},
        {"an array", R"(["fp-1","fp-2"])", {}, "seam_review", incomplete},
        {"missing", std::nullopt, {}, "seam_review", incomplete},
    };
    for (const auto& c : cases) {
        // Keeps two inputs apart: no text becomes a null pointer for decode, while the text "null"
        // becomes a JSON null value. Both must be refused in the same way.
        const std::optional<JSONValue> value = c.text ? std::optional(json(*c.text)) : std::nullopt;
        // Filled only when decode returns, so it may be dereferenced only after the refusal has
        // been ruled out.
        std::optional<PellamSeamReview> read;
        const auto refusal = refusalOf([&] { read = PellamSeamReview::decode(value ? &*value : nullptr); });
        if (!c.field) {
            // The streamed text is evaluated only when the assertion fails, which is exactly when
            // there is a refusal to describe.
            ASSERT_FALSE(refusal) << c.what << ": " << refusal->description();
            EXPECT_EQ(*read, c.review) << c.what;
        } else {
            ASSERT_TRUE(refusal) << c.what << " was read";
            EXPECT_EQ(refusal->field, c.field) << c.what;
            EXPECT_EQ(refusal->message(), c.message) << c.what;
        }
    }
}

TEST(PellamSeamReviewForm, AlwaysBothMembersAsTextOrNullAndReadsBack) {
    // The written form is judged by jq, a separate JSON reader, so a mistake shared by this
    // library's own writer and reader would still be noticed.
    ORVIK_REQUIRE_TOOL("jq");
    const std::vector<PellamSeamReview> reviews{{}, {"fp-1", std::nullopt}, {std::nullopt, " fp/2 "}, {"a", "b"}};
    for (const PellamSeamReview& review : reviews) {
        const std::string text = review.jsonValue().encodedData();
        // jq's keys come back sorted, so the order in which the members were written does not
        // matter. This check is needed beside the next one, because there jq would print null for
        // a missing member as well as for a null one.
        EXPECT_EQ(orviktest::jqOf(text, R"(keys == ["next","previous"] and all(.[]; type == "string" or type == "null"))"),
                  "true")
            << text;
        // The values are put in a fixed order, previous then next, and compared as encoded text.
        // For the review with only "fp-1" the expected array holds "fp-1" and null.
        EXPECT_EQ(orviktest::jqOf(text, "[.previous, .next]"),
                  JSONValue::array({review.previous ? JSONValue(*review.previous) : JSONValue(),
                                    review.next ? JSONValue(*review.next) : JSONValue()})
                      .encodedData());
        // Closes the circle: what was written must read back as the same review, including spaces
        // and slashes.
        EXPECT_EQ(PellamSeamReview::decode(JSONValue::decode(text)), review) << text;
    }
}

TEST(PellamSeamReviewCheck, TheReviewNamesExactlyTheFilmsSeams) {
    struct Case {
        const char* what;
        bool previous, next;  // the film's neighbours
        PellamSeamReview review;
        bool passes;
    };
    // A fingerprint must be there exactly when the film has that neighbour; one too many is
    // refused just like one too few. An empty fingerprint counts as none: {"", "n"} passes for a
    // first shot and fails for a middle shot. The reader would refuse that empty text, but these
    // reviews are built directly and reach check without it.
    const std::vector<Case> cases{
        {"a middle shot with both", true, true, {"p", "n"}, true},
        {"a middle shot without the next", true, true, {"p", std::nullopt}, false},
        {"a middle shot without the previous", true, true, {std::nullopt, "n"}, false},
        {"a middle shot with none", true, true, {}, false},
        {"a first shot with exactly next", false, true, {std::nullopt, "n"}, true},
        {"a first shot with a previous too", false, true, {"p", "n"}, false},
        {"a last shot with exactly previous", true, false, {"p", std::nullopt}, true},
        {"a last shot with next instead", true, false, {std::nullopt, "n"}, false},
        {"a one-shot film with none", false, false, {}, true},
        {"a one-shot film with a fingerprint it has no seam for", false, false, {"p", std::nullopt}, false},
        {"an empty fingerprint names no seam", false, true, {"", "n"}, true},
        {"an empty fingerprint for a seam the film has", true, true, {"", "n"}, false},
    };
    for (const auto& c : cases) {
        const auto refusal = refusalOf([&] { PellamSeamReview::check(filmWith(c.previous, c.next), c.review); });
        // Not an ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(!refusal, c.passes) << c.what;
        if (refusal) {
            // The refusal names the review as a whole, never a single side, whichever seam is
            // wrong.
            EXPECT_EQ(refusal->field, "seam_review") << c.what;
            EXPECT_EQ(refusal->message(), seamsMessage) << c.what;
        }
    }
}

TEST(PellamOfficialRecipeQuoteReader, NeedsPinExpiryAndSeamReview) {
    struct Case {
        const char* what;
        std::string text;
        // Also decides whether message is looked at, so rows that read can leave both null.
        const char* field;  // none when it reads
        const char* message;
    };
    // A fragment without outer braces. The rows put it after their own members and add the closing
    // brace, so each row differs only in the part it tests.
    const std::string review = R"("seam_review":{"previous":"p","next":null})";
    // A missing or badly typed pin or expiry, or no seam_review at all, is reported under
    // official_recipe with one common message. A seam_review that is present but wrong, null
    // included, is reported by the review's own reader under its own path.
    const std::vector<Case> cases{
        {"fractional seconds", R"({"recipe_pin":"pin","expires_at":"2030-01-01T00:00:00.250Z",)" + review + "}",
         nullptr, nullptr},
        {"whole seconds", R"({"recipe_pin":"pin","expires_at":"2030-01-01T00:00:00Z",)" + review + "}", nullptr,
         nullptr},
        {"a long pin, taken whole",
         R"({"recipe_pin":")" + std::string(5000, 'p') + R"(","expires_at":"2030-01-01T00:00:00Z",)" + review + "}",
         nullptr, nullptr},
        {"a date without a time", R"({"recipe_pin":"pin","expires_at":"2030-01-01",)" + review + "}",
         "official_recipe", recipeMessage},
        {"an expiry as a number", R"({"recipe_pin":"pin","expires_at":1893456000,)" + review + "}", "official_recipe",
         recipeMessage},
        {"no expiry", R"({"recipe_pin":"pin",)" + review + "}", "official_recipe", recipeMessage},
        {"no pin", R"({"expires_at":"2030-01-01T00:00:00Z",)" + review + "}", "official_recipe", recipeMessage},
        {"an empty pin", R"({"recipe_pin":"","expires_at":"2030-01-01T00:00:00Z",)" + review + "}",
         "official_recipe", recipeMessage},
        {"a pin as a number", R"({"recipe_pin":5,"expires_at":"2030-01-01T00:00:00Z",)" + review + "}",
         "official_recipe", recipeMessage},
        {"no seam review", R"({"recipe_pin":"pin","expires_at":"2030-01-01T00:00:00Z"})", "official_recipe",
         recipeMessage},
        {"a null seam review", R"({"recipe_pin":"pin","expires_at":"2030-01-01T00:00:00Z","seam_review":null})",
         "seam_review", "A complete object is required."},
        {"a seam review with an empty fingerprint",
         R"({"recipe_pin":"pin","expires_at":"2030-01-01T00:00:00Z","seam_review":{"next":""}})",
         "seam_review.next", fingerprintMessage},
        {"not an object", R"(["pin"])", "official_recipe", recipeMessage},
        {"null", "null", "official_recipe", recipeMessage},
    };
    for (const auto& c : cases) {
        // The decoded quote is dropped: this loop asks only whether the text is accepted, and the
        // values are checked after it.
        const auto refusal = refusalOf([&] { PellamOfficialRecipeQuote::decode(json(c.text)); });
        if (!c.field) {
            EXPECT_FALSE(refusal) << c.what << ": " << refusal->description();
        } else {
            ASSERT_TRUE(refusal) << c.what << " was read";
            EXPECT_EQ(refusal->field, c.field) << c.what;
            EXPECT_EQ(refusal->message(), c.message) << c.what;
        }
    }

    // Unlike the seam review, which refuses a third member, the quote ignores one it does not
    // know. The pin keeps its spaces, since it is opaque and must not be changed.
    const auto quote = PellamOfficialRecipeQuote::decode(
        json(R"({"recipe_pin":" pin/1 ","expires_at":"2030-01-01T00:00:00.250Z","other":true,)" + review + "}"));
    EXPECT_EQ(quote.recipePin, " pin/1 ");
    // The fraction must survive: .250 in the text has to give the whole second plus 250
    // milliseconds.
    EXPECT_EQ(quote.expiresAt, *tavlen::coding::parseIsoDate("2030-01-01T00:00:00Z") + milliseconds(250));
    EXPECT_EQ(quote.seamReview, (PellamSeamReview{"p", std::nullopt}));
}

TEST(PellamOfficialRecipeQuoteVerify, EachRuleRefusesWithItsFieldAndMessage) {
    const auto expiry = *tavlen::coding::parseIsoDate("2030-01-01T00:00:00Z");
    const PellamSeamReview quoted{"fp-prev", "fp-next"};
    const PellamOfficialRecipeQuote quote{"pin", expiry, quoted};
    // Covers only the next seam, while the film used below has both neighbours, so the quote
    // itself falls short whatever is acknowledged.
    const PellamOfficialRecipeQuote oneSided{"pin", expiry, {std::nullopt, "fp-next"}};
    struct Case {
        const char* what;
        PellamOfficialRecipeQuote quote;
        PellamSeamReview acknowledged;
        // The time is passed in rather than read from a clock, so the rows can sit exactly on the
        // expiry.
        system_clock::time_point now;
        const char* field;  // none when it passes
        const char* message;
    };
    // Three rules run in a fixed order: expiry, then the quote's own seams against the film, then
    // the acknowledgement against the quote. Rows that break two rules pin that order. The expiry
    // is exclusive: one nanosecond before it passes, the moment itself is too late. Acknowledged
    // fingerprints must match exactly, side by side, so swapped or padded ones are refused.
    const std::vector<Case> cases{
        {"current and acknowledged", quote, quoted, expiry - seconds(1), nullptr, nullptr},
        {"one nanosecond before the expiry", quote, quoted, expiry - nanoseconds(1), nullptr, nullptr},
        {"expired at the very moment", quote, quoted, expiry, "recipe_pin", expiredMessage},
        {"expired an hour ago", quote, quoted, expiry + hours(1), "recipe_pin", expiredMessage},
        {"expired comes before a bad acknowledgement", quote, {}, expiry, "recipe_pin", expiredMessage},
        {"the quote does not cover the previous seam", oneSided, oneSided.seamReview, expiry - seconds(1),
         "seam_review", seamsMessage},
        {"seams not covered comes before the acknowledgement", oneSided, quoted, expiry - seconds(1), "seam_review",
         seamsMessage},
        {"swapped fingerprints", quote, {"fp-next", "fp-prev"}, expiry - seconds(1), "seam_review",
         acknowledgementMessage},
        {"one fingerprint changed", quote, {"fp-prev", "fp-next2"}, expiry - seconds(1), "seam_review",
         acknowledgementMessage},
        {"a fingerprint with spaces around it", quote, {" fp-prev", "fp-next"}, expiry - seconds(1), "seam_review",
         acknowledgementMessage},
        {"a seam left out", quote, {"fp-prev", std::nullopt}, expiry - seconds(1), "seam_review",
         acknowledgementMessage},
    };
    // A middle shot, so a quote must carry both fingerprints to get past the seam rule.
    const PellamFilm film = filmtest::middleShot();
    for (const auto& c : cases) {
        // The same film serves all rows, so only the quote, the acknowledgement and the time
        // decide the outcome.
        const auto refusal = refusalOf([&] { c.quote.verify(film, c.acknowledged, c.now); });
        if (!c.field) {
            EXPECT_FALSE(refusal) << c.what << ": " << refusal->description();
        } else {
            ASSERT_TRUE(refusal) << c.what << " passed";
            EXPECT_EQ(refusal->field, c.field) << c.what;
            EXPECT_EQ(refusal->message(), c.message) << c.what;
        }
    }
}

TEST(PellamOfficialRecipeQuoteStoredForm, ReadsBackToTheNanosecondAndNeedsAllThreeKeys) {
    // The three digit groups differ and none is zero, so a stored form cut to milliseconds (.123)
    // or microseconds (.123456) would not compare equal.
    const PellamOfficialRecipeQuote quote{
        "pin-1", *tavlen::coding::parseIsoDate("2030-01-01T00:00:00Z") + nanoseconds(123'456'789), {"p", std::nullopt}};
    const JSONValue stored = quote.storedValue();
    // Goes through encoded text and back, so the time has to survive as JSON and not only inside
    // the value in memory.
    EXPECT_EQ(PellamOfficialRecipeQuote::fromStored(JSONValue::decode(stored.encodedData())), quote);
    // The stored key is seamReview, not seam_review as in the quote that is read in, but the
    // review inside keeps the same form, with null for a side that has no fingerprint.
    EXPECT_EQ(*stored["seamReview"], json(R"({"previous":"p","next":null})"));
    // An unknown member in the stored form is ignored, so it does not make a stored quote
    // unreadable.
    EXPECT_EQ(PellamOfficialRecipeQuote::fromStored(filmtest::withMember(stored, "extra", JSONValue(1))), quote);

    struct Case {
        const char* what;
        JSONValue stored;
        const char* field;
    };
    // Each row breaks one member of a good stored quote: no value takes the member out, and a
    // dotted path reaches into the nested review. The outer members are reported by their stored
    // names, but a bad fingerprint comes back as seam_review.next, the path used by the review's
    // reader.
    const std::vector<Case> cases{
        {"no pin", filmtest::withMember(stored, "recipePin", std::nullopt), "recipePin"},
        {"no expiry", filmtest::withMember(stored, "expiresAt", std::nullopt), "expiresAt"},
        {"an unreadable expiry", filmtest::withMember(stored, "expiresAt", JSONValue("soon")), "expiresAt"},
        {"no seam review", filmtest::withMember(stored, "seamReview", std::nullopt), "seamReview"},
        {"a seam review that breaks its reader", filmtest::withMember(stored, "seamReview.next", JSONValue("")),
         "seam_review.next"},
    };
    for (const auto& c : cases) {
        const auto refusal = refusalOf([&] { PellamOfficialRecipeQuote::fromStored(c.stored); });
        // Stops at the first row that reads, because the next line dereferences the refusal.
        ASSERT_TRUE(refusal) << c.what << " was read";
        EXPECT_EQ(refusal->field, c.field) << c.what;
    }
}

}  // namespace
