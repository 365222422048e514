// The canonical text that confirmation tokens and receipts are bound to, judged by jq: what it
// holds, that it is compact and key-sorted JSON, and which changes give another text.
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"

#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Builds one fixed request and one fixed context, turns them into digest text with
// argumentsDigest, and judges that text by jq filters or by comparing whole digests. digestRequest
// and digestContext return fresh values on each call, so a test can change its own copy and still
// compare with an untouched base. digestBody takes the prefix off before the text reaches jq.
// Together the tests settle what the text holds, how it is written, and which changes to request,
// context or price must give another text.
JSONValue digestJSON(std::string_view text) { return JSONValue::decode(text); }

PellamJobRequest digestRequest() {
    PellamJobRequest request;
    request.kind = "image_to_video";
    request.model = "veo-fast";
    // The solidus and the é are here for the writing test, which checks that neither is escaped.
    request.prompt = "A heron lifts off the water / at dawn, caf\u00e9 lights";
    request.inputs = {{"image", "https://files.example.com/frame.png"}, {"audio", "https://files.example.com/a.wav"}};
    // The first reference gives url before role, so sorted output has to swap them; the second is
    // a bare string, so both forms pass through the digest.
    request.references = {digestJSON(R"({"url":"https://files.example.com/r1.png","role":"style"})"),
                          JSONValue("r2")};
    request.params = *digestJSON(R"({"duration":5,"resolution":"720p","seed":7})").objectValue();
    request.maxCredits = 40;
    request.idempotencyKey = "9b2c2d4e-0000-4000-8000-000000000001";
    return request;
}

// The keys are deliberately unsorted here, at the top and inside frame, so a digest that kept the
// given order would fail the comparison with jq's sorted writing.
JSONValue digestContext() {
    return digestJSON(R"({"project":"1A2B3C4D-3","frame":{"path":"/m/frame.png","inode":"12","bytes":"3"},)"
                      R"("output":"/m/Orvik/Generated","name":"Heron"})");
}

// Setting the film is the only difference from the base request, and it is enough to bring the
// pin, the seam review and the inputs inside the request into the digest.
PellamJobRequest digestFilmRequest() {
    PellamJobRequest request = digestRequest();
    request.film = filmtest::middleShot();
    return request;
}

// The JSON after the prefix; the test fails when the prefix is missing.
std::string digestBody(const std::string& digest) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_EQ(digest.substr(0, 7), "pellam:");
    // substr(7) throws on a text shorter than seven characters, so a short digest gives an empty
    // body instead.
    return digest.size() > 7 ? digest.substr(7) : std::string();
}

class RequestDigest : public ::testing::Test {
protected:
    void SetUp() override { ORVIK_REQUIRE_TOOL("jq"); }
    // Takes the whole digest with its prefix; a body that is already stripped must go to jqOf
    // directly.
    static std::string jq(const std::string& digest, const std::string& filter) {
        return orviktest::jqOf(digestBody(digest), filter);
    }
};

TEST_F(RequestDigest, HoldsTheRequestItsInputsReferencesCreditsAndContext) {
    const std::string digest = digestRequest().argumentsDigest(digestContext(), 12);
    // jq's keys sorts its answer, so this proves which five keys exist and not their order. It
    // also shows that a request without a film has no recipe_pin or seam_review key.
    EXPECT_EQ(jq(digest, "keys"), R"(["context","credits","inputs","references","request"])");
    EXPECT_EQ(jq(digest, ".request | keys"), R"(["kind","model","params","prompt"])");
    EXPECT_EQ(jq(digest, ".request.params"), R"({"duration":5,"resolution":"720p","seed":7})");
    EXPECT_EQ(jq(digest, ".request.prompt"), R"("A heron lifts off the water / at dawn, café lights")");
    // Every input as a string, and the references on their own, exactly as the request holds them.
    EXPECT_EQ(jq(digest, ".inputs | map_values(type) | to_entries | map(.value) | unique"), R"(["string"])");
    EXPECT_EQ(jq(digest, ".inputs.image"), R"("https://files.example.com/frame.png")");
    EXPECT_EQ(jq(digest, ".inputs | has(\"references\")"), "false");
    EXPECT_EQ(jq(digest, ".references"), R"([{"role":"style","url":"https://files.example.com/r1.png"},"r2"])");
    EXPECT_EQ(jq(digest, ".credits"), "12");
    // The context is pasted into the filter as a literal, so jq compares values here and key order
    // plays no part.
    EXPECT_EQ(jq(digest, ".context == " + digestContext().encodedData()), "true");
    // What only the submission carries is not part of what was priced.
    EXPECT_EQ(jq(digest, "[.. | objects | has(\"idempotency_key\", \"max_credits\")] | any"), "false");
}

TEST_F(RequestDigest, IsCompactKeySortedJSONWithTheSolidusAsIs) {
    // Binary floating point holds 12.5 exactly, so a fractional price can be compared as text with
    // jq's own writing.
    const std::string digest = digestRequest().argumentsDigest(digestContext(), 12.5);
    const std::string body = digestBody(digest);
    // jq's own compact, sorted writing of the same value is the same text.
    EXPECT_EQ(orviktest::jqOf(body, ".", "-S -c"), body);
    EXPECT_NE(body.find("water / at dawn"), std::string::npos);
    // The C++ literal is two characters, a backslash and a solidus, which is the optional JSON
    // escape that must not appear.
    EXPECT_EQ(body.find("\\/"), std::string::npos);
    EXPECT_NE(body.find("caf\u00e9"), std::string::npos) << "non-ASCII text stays as it is";
    EXPECT_EQ(jq(digest, ".credits"), "12.5");
}

TEST_F(RequestDigest, TheOrderInWhichValuesWereGivenDoesNotCount) {
    PellamJobRequest first = digestRequest();
    PellamJobRequest second = digestRequest();
    second.params.clear();
    for (const char* key : {"seed", "resolution", "duration"}) second.params.insert_or_assign(key, first.params.at(key));
    second.inputs.clear();
    second.inputs.emplace("audio", first.inputs.at("audio"));
    second.inputs.emplace("image", first.inputs.at("image"));
    // The outer keys come in another order than in digestContext, while frame is taken over
    // unchanged.
    const JSONValue context = JSONValue::object(
        {{"name", "Heron"}, {"output", "/m/Orvik/Generated"}, {"frame", *digestContext()["frame"]}, {"project", "1A2B3C4D-3"}});
    EXPECT_EQ(first.argumentsDigest(digestContext(), 12), second.argumentsDigest(context, 12));
}

TEST_F(RequestDigest, EverythingPricedOrApprovedChangesIt) {
    struct Change {
        const char* what;
        std::function<void(PellamJobRequest&, JSONValue&, double&)> apply;
    };
    // Each entry changes one part. The price moves only from 12 to 12.0001, so rounding to cents
    // would make the digests equal and fail. Swapped references must count, because array order
    // has meaning where object key order has none.
    const Change changes[] = {
        {"credits", [](PellamJobRequest&, JSONValue&, double& credits) { credits = 12.0001; }},
        {"a reference", [](PellamJobRequest& r, JSONValue&, double&) { r.references[1] = JSONValue("r3"); }},
        {"a reference's order",
         [](PellamJobRequest& r, JSONValue&, double&) { std::swap(r.references[0], r.references[1]); }},
        {"an input value", [](PellamJobRequest& r, JSONValue&, double&) { r.inputs["image"] += "?v=2"; }},
        {"another input", [](PellamJobRequest& r, JSONValue&, double&) { r.inputs["mask"] = "m"; }},
        {"a context value",
         [](PellamJobRequest&, JSONValue& c, double&) {
             JSONValue::Object o = *c.objectValue();
             o["name"] = "Heron 2";
             c = JSONValue(std::move(o));
         }},
        {"a context key",
         [](PellamJobRequest&, JSONValue& c, double&) {
             JSONValue::Object o = *c.objectValue();
             // A key whose value is null must still be written; dropping it would give the base
             // text again.
             o["extra"] = nullptr;
             c = JSONValue(std::move(o));
         }},
        {"a file identity in the context",
         [](PellamJobRequest&, JSONValue& c, double&) {
             JSONValue::Object o = *c.objectValue();
             // Only the inode differs, 12 against 13, so another file at the same path with the
             // same size still changes the digest.
             o["frame"] = digestJSON(R"({"path":"/m/frame.png","inode":"13","bytes":"3"})");
             c = JSONValue(std::move(o));
         }},
        {"a parameter", [](PellamJobRequest& r, JSONValue&, double&) { r.params["duration"] = 6; }},
        {"the seed", [](PellamJobRequest& r, JSONValue&, double&) { r.params["seed"] = 8; }},
        {"the prompt", [](PellamJobRequest& r, JSONValue&, double&) { r.prompt = "A heron lands"; }},
        {"no prompt", [](PellamJobRequest& r, JSONValue&, double&) { r.prompt.reset(); }},
        {"the model", [](PellamJobRequest& r, JSONValue&, double&) { r.model = "veo-pro"; }},
        {"the kind", [](PellamJobRequest& r, JSONValue&, double&) { r.kind = "text_to_video"; }},
        {"a film record",
         [](PellamJobRequest& r, JSONValue&, double&) { r.film = filmtest::middleShot(); }},
    };
    const std::string base = digestRequest().argumentsDigest(digestContext(), 12);
    for (const Change& change : changes) {
        // Everything is rebuilt for each change; otherwise changes would add up and an earlier one
        // could hide a later one that has no effect.
        PellamJobRequest request = digestRequest();
        JSONValue context = digestContext();
        double credits = 12;
        change.apply(request, context, credits);
        EXPECT_NE(request.argumentsDigest(context, credits), base) << change.what;
    }
    // What only the submission carries is not priced: the same digest.
    PellamJobRequest resubmitted = digestRequest();
    resubmitted.idempotencyKey = "another-key";
    resubmitted.maxCredits = 99;
    EXPECT_EQ(resubmitted.argumentsDigest(digestContext(), 12), base);
}

TEST_F(RequestDigest, OnlyAFilmRequestCarriesThePinAndTheSeamReview) {
    struct Case {
        const char* what;
        PellamJobRequest request;
        const char* pin;     // jq's view of .recipe_pin, or "absent"
        const char* review;  // jq's view of .seam_review, or "absent"
    };
    // Holds a pin and a review but no film, to show that the film alone decides whether they are
    // written.
    PellamJobRequest plainWithPin = digestRequest();
    plainWithPin.recipePin = "pin-1";
    plainWithPin.seamReview = PellamSeamReview{"a", "b"};
    PellamJobRequest filmPinned = digestFilmRequest();
    filmPinned.recipePin = "pin-1";
    // The next side is left unset and must appear as null, not as a missing key.
    filmPinned.seamReview = PellamSeamReview{"a", std::nullopt};
    const Case cases[] = {
        {"no film", digestRequest(), "absent", "absent"},
        {"no film, pin and review held", plainWithPin, "absent", "absent"},
        {"film without pin or review", digestFilmRequest(), "null", "null"},
        {"film with both", filmPinned, R"("pin-1")", R"({"next":null,"previous":"a"})"},
    };
    // tojson keeps a missing key apart from a null one: a missing key gives the text "absent" with
    // its quotes, a null gives the bare text null.
    const std::string filter = R"([(if has("recipe_pin") then .recipe_pin else "absent" end),)"
                               R"( (if has("seam_review") then .seam_review else "absent" end)] | map(tojson))";
    for (const Case& c : cases) {
        const std::string digest = c.request.argumentsDigest(digestContext(), 12);
        // Writes the expected text as jq prints it after tojson. The value null becomes "null",
        // while pin-1, already quoted in the table, gets its inner quotes escaped.
        const auto quoted = [](const char* value) {
            return std::string(value) == "absent" ? std::string(R"("\"absent\"")")
                                                  : JSONValue(std::string(value)).encodedData();
        };
        EXPECT_EQ(jq(digest, filter), "[" + quoted(c.pin) + "," + quoted(c.review) + "]") << c.what;
    }
    // A film request's digest holds the film and the inputs in its request too.
    const std::string film = filmPinned.argumentsDigest(digestContext(), 12);
    EXPECT_EQ(jq(film, ".request | keys"), R"(["film","inputs","kind","model","params","prompt"])");
    EXPECT_EQ(jq(film, ".request.inputs.references | length"), "2");
    // This compares text, so encodedString must write the film's keys in the same order as the
    // digest.
    EXPECT_EQ(jq(film, ".request.film"), filmtest::middleShot().jsonValue().encodedString());
}

// JSON has no NaN or infinity. If such a price spoiled the whole value, unrelated requests would
// share one digest; here only the credits become null and the rest still tells requests apart.
TEST_F(RequestDigest, APriceThatIsNotANumberNeverSharesTheWholeText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string one = digestRequest().argumentsDigest(digestContext(), nan);
    PellamJobRequest other = digestRequest();
    other.model = "veo-pro";
    const std::string two = other.argumentsDigest(digestContext(), std::numeric_limits<double>::infinity());
    EXPECT_NE(one, "pellam:null");
    // The models differ as well, so the digests must differ even if both prices are written alike.
    EXPECT_NE(one, two);
    EXPECT_EQ(jq(one, ".credits"), "null");
    EXPECT_EQ(jq(one, ".request.model"), R"("veo-fast")");
    // A finite price is never written as null.
    EXPECT_EQ(jq(digestRequest().argumentsDigest(digestContext(), 0), ".credits"), "0");
}

}  // namespace
}  // namespace tavlen
