// Planning a cloud voice-over: the model kinds, the cloning model's language table and limits,
// one request per batch with its own key, the refusals, and the stored form.
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/voice/PellamVoicePlan.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using mcpkit::JSONValue;
using tavlen::PellamModel;
using tavlen::PellamStoredFormError;
using tavlen::PellamVoiceBatch;
using tavlen::PellamVoicePlan;

// The problem texts are compared in full, so a change of wording in the planner has to be made
// here too.
const char* const kNoLines = "Give at least one non-empty voiceover line.";
const char* const kNoLimit = "Pellam did not give a character limit for this voice's language.";
const char* const kNoModel = "Pellam did not offer a voice model.";

// Throws with the JSON in the message when the fixture itself is wrong, so that a mistyped model
// is not mistaken for a planning failure.
PellamModel model(const std::string& json) {
    std::optional<PellamModel> decoded = PellamModel::decode(JSONValue::decode(json));
    if (!decoded) throw std::runtime_error("fixture model did not decode: " + json);
    return *decoded;
}

// The limits are pasted in as JSON text and must form a complete value; the last brace closes the
// model. Replacing them leaves the list of three languages alone, which is how a test gets a
// supported language that has no limit.
PellamModel cloneModel(const std::string& limits = R"({"max_characters_by_language":{"en_us":300,"cmn":300,"pt_br":300}})") {
    return model(R"({"id":"pellam-clone","kind":"voice_clone","params":{"language":["en_us","cmn","pt_br"]},"limits":)" +
                 limits + "}");
}

// A preset model has a single limit for all languages and no language list, so any language
// reaches the limit check.
PellamModel presetModel(const std::string& limits = R"({"max_characters":2500})") {
    return model(R"({"id":"pellam-voice","kind":"voice","params":{"voice":["ada","bo"]},"limits":)" + limits + "}");
}

// The prefix tells which of the two Problem types was thrown, since their messages alone would
// not. Other exceptions pass through. The text for success is not empty, so a refusal that fails
// to happen is plain in the failure output.
std::string problemOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const PellamVoicePlan::Problem& e) {
        return std::string("plan: ") + e.what();
    } catch (const PellamVoiceBatch::Problem& e) {
        return std::string("batch: ") + e.what();
    }
    return "(no problem)";
}

// 36 characters are 32 lower-case hex digits and hyphens at 8, 13, 18 and 23. The version and
// variant digits are not looked at.
bool isLowerUuid(const std::string& key) {
    if (key.size() != 36) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Letter case and the choice of "-" or "_" do not matter, and empty leading parts are skipped, so
// "__x_y" gives "x". Some tags have a code of their own; the others fall back to their first part.
// That is why "fr" becomes "fr_fr" but "fr-CA" becomes "fr", and "zh" becomes "cmn" but "zh-Hant"
// stays "zh". Whether a model offers the code is not decided here.
TEST(PellamVoicePlan, CloneLanguageCodes) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"en-GB", "en_gb"}, {"en_gb", "en_gb"}, {"en", "en_us"},   {"EN", "en_us"},     {"EN-us", "en_us"},
        {"zh-Hans", "cmn"}, {"zh", "cmn"},      {"zh_CN", "cmn"},  {"cmn", "cmn"},      {"zh-Hant", "zh"},
        {"zh-TW", "zh"},    {"fr", "fr_fr"},    {"fr-FR", "fr_fr"}, {"fr-CA", "fr"},    {"pt", "pt_br"},
        {"pt-BR", "pt_br"}, {"pt-PT", "pt"},    {"de-DE", "de"},   {"es", "es"},        {"__x_y", "x"},
        {"-", ""},          {"", ""},           {"___", ""},
    };
    for (const auto& [tag, code] : cases) EXPECT_EQ(PellamVoicePlan::cloneLanguageCode(tag), code) << tag;
}

// The two kinds batch differently. A preset model gets one request per line, however much room the
// limit leaves, while the cloning model gets lines joined into one prompt as long as they fit.
TEST(PellamVoicePlan, PlansEachModelKind) {
    const std::vector<std::string> lines = {"Hello there.", "How are you?", "Fine."};

    const PellamVoicePlan preset = PellamVoicePlan::make(lines, presetModel(), "ada", "en-US");
    EXPECT_EQ(preset.language, "en");
    EXPECT_EQ(preset.model, presetModel());
    ASSERT_EQ(preset.batches.size(), 3u);
    std::set<std::string> keys;
    for (std::size_t i = 0; i < 3; ++i) {
        const tavlen::PellamJobRequest& request = preset.batches[i].request;
        // Each part carries the index of its line in the input, counted from 0, beside the text.
        EXPECT_EQ(preset.batches[i].speech, (PellamVoiceBatch{{{static_cast<std::int64_t>(i), lines[i]}}}));
        EXPECT_EQ(request.kind, "voice");
        EXPECT_EQ(request.model, "pellam-voice");
        EXPECT_EQ(request.prompt, lines[i]);
        // Compared as encoded text, so an extra parameter fails as well as a wrong one.
        EXPECT_EQ(JSONValue(request.params).encodedData(), R"({"language_code":"en","voice":"ada"})");
        EXPECT_TRUE(request.inputs.empty());
        EXPECT_TRUE(request.references.empty());
        EXPECT_FALSE(request.film || request.recipePin || request.seamReview || request.maxCredits);
        EXPECT_TRUE(isLowerUuid(request.idempotencyKey)) << request.idempotencyKey;
        keys.insert(request.idempotencyKey);
    }
    // Each request needs its own key: with a shared idempotency key, a service could take the
    // second line for a repeat of the first.
    EXPECT_EQ(keys.size(), 3u);

    // The voice argument has no effect for a cloning model: the parameters checked below hold the
    // language and nothing else.
    const PellamVoicePlan cloned = PellamVoicePlan::make(lines, cloneModel(), "ignored", "en");
    EXPECT_EQ(cloned.language, "en_us");
    ASSERT_EQ(cloned.batches.size(), 1u);
    EXPECT_EQ(cloned.batches[0].request.kind, "voice_clone");
    // 12 + 12 + 5 characters and two line breaks make 31, far below the limit of 300, so one batch
    // holds all three lines.
    EXPECT_EQ(cloned.batches[0].request.prompt, "Hello there.\nHow are you?\nFine.");
    EXPECT_EQ(JSONValue(cloned.batches[0].request.params).encodedData(), R"({"language":"en_us"})");
    EXPECT_TRUE(isLowerUuid(cloned.batches[0].request.idempotencyKey));

    // The same script twice: equal batches, new keys.
    const PellamVoicePlan again = PellamVoicePlan::make(lines, presetModel(), "ada", "en-US");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.batches[i].speech, preset.batches[i].speech);
        EXPECT_NE(again.batches[i].request.idempotencyKey, preset.batches[i].request.idempotencyKey);
    }
}

// The rows also fix the order of the checks: lines, model kind, language, limit, and then the
// cutting into batches. "pt-PT", for example, has neither support nor a limit and is reported as
// unsupported.
TEST(PellamVoicePlan, LanguagesAndLimits) {
    struct Case {
        const char* name;
        PellamModel model;
        std::string language;
        std::vector<std::string> lines;
        // Holds the prefix from problemOf as well as the message. Refusal rows end here, and the
        // two defaults after it are then not read.
        std::string problem;         // empty: planned
        std::string code = {};       // the plan's language when planned
        std::size_t batches = 0;
    };
    // One character over the limit of 300 and without a space to cut at, so it has to be cut
    // inside the word. The next line has 341 characters and a space after the first 240.
    const std::string longLine(301, 'a');
    const std::string longWords = std::string(240, 'a') + " " + std::string(100, 'b');
    const std::vector<Case> cases = {
        {"en", cloneModel(), "en", {"Hi"}, "", "en_us", 1},
        {"EN-us", cloneModel(), "EN-us", {"Hi"}, "", "en_us", 1},
        {"zh_CN", cloneModel(), "zh_CN", {"Hi"}, "", "cmn", 1},
        {"zh-Hans", cloneModel(), "zh-Hans", {"Hi"}, "", "cmn", 1},
        {"pt-BR", cloneModel(), "pt-BR", {"Hi"}, "", "pt_br", 1},
        {"pt-PT refused by its tag", cloneModel(), "pt-PT", {"Hi"},
         "plan: Pellam's cloning model does not support pt-PT."},
        {"a long language tag is quoted cut", cloneModel(), std::string(200, 'q'), {"Hi"},
         "plan: Pellam's cloning model does not support " + std::string(31, 'q') + "\u2026" + std::string(30, 'q') + "."},
        {"the limit of the code", cloneModel(R"({"max_characters_by_language":{"cmn":300}})"), "zh", {longLine}, "", "cmn", 2},
        {"a listed code without a limit", cloneModel(R"({"max_characters_by_language":{"cmn":300}})"), "en", {"Hi"},
         std::string("plan: ") + kNoLimit},
        {"limits by language not an object", cloneModel(R"({"max_characters_by_language":[300]})"), "en", {"Hi"},
         std::string("plan: ") + kNoLimit},
        {"limit by language not a number", cloneModel(R"({"max_characters_by_language":{"en_us":"300"}})"), "en", {"Hi"},
         std::string("plan: ") + kNoLimit},
        {"no limits by language", cloneModel(R"({})"), "en", {"Hi"}, std::string("plan: ") + kNoLimit},
        {"2500.9 is 2500", presetModel(R"({"max_characters":2500.9})"), "en", {std::string(2500, 'a')}, "", "en", 1},
        {"2500.9 cuts 2501", presetModel(R"({"max_characters":2500.9})"), "en", {std::string(2501, 'a')}, "", "en", 2},
        {"0.5", presetModel(R"({"max_characters":0.5})"), "en", {"Hi"}, std::string("plan: ") + kNoLimit},
        {"a text limit", presetModel(R"({"max_characters":"2500"})"), "en", {"Hi"}, std::string("plan: ") + kNoLimit},
        {"no limit", presetModel(R"({})"), "en", {"Hi"}, std::string("plan: ") + kNoLimit},
        {"2^63", presetModel(R"({"max_characters":9223372036854775808})"), "en", {"Hi"}, std::string("plan: ") + kNoLimit},
        {"huge but below 2^63", presetModel(R"({"max_characters":9.2e18})"), "en", {"Hi", "Yo"}, "", "en", 2},
        {"a negative limit", presetModel(R"({"max_characters":-3})"), "en", {"Hi"}, std::string("plan: ") + kNoLimit},
        {"preset language cut to two", presetModel(), "DE-at", {"Hi"}, "", "de", 1},
        {"preset one-letter language", presetModel(), "x", {"Hi"}, "", "x", 1},
        {"preset empty language", presetModel(), "", {"Hi"}, "", "", 1},
        {"soft cut in a long line", presetModel(R"({"max_characters":300})"), "en", {longWords}, "", "en", 2},
        {"not a voice model", model(R"({"id":"img","kind":"image"})"), "en", {"Hi"}, std::string("plan: ") + kNoModel},
        {"kind compared exactly", model(R"({"id":"v","kind":"Voice","limits":{"max_characters":9}})"), "en", {"Hi"},
         std::string("plan: ") + kNoModel},
        {"a blank line among good ones", presetModel(), "en", {"A fine sentence.", "   "}, std::string("plan: ") + kNoLines},
        {"no lines", presetModel(), "en", {}, std::string("plan: ") + kNoLines},
        {"blank lines before the model is looked at", model(R"({"id":"img","kind":"image"})"), "en", {"\n"},
         std::string("plan: ") + kNoLines},
        {"a character larger than the limit", presetModel(R"({"max_characters":1})"), "en", {"e\u0301"},
         "batch: A character in the voiceover exceeds Pellam's character limit."},
    };
    for (const Case& c : cases) {
        if (!c.problem.empty()) {
            EXPECT_EQ(problemOf([&] { PellamVoicePlan::make(c.lines, c.model, "ada", c.language); }), c.problem) << c.name;
            continue;
        }
        // Declared outside the lambda so that the result outlives it. If planning throws, the plan
        // stays at its defaults and the checks below add their own failures.
        PellamVoicePlan plan;
        EXPECT_EQ(problemOf([&] { plan = PellamVoicePlan::make(c.lines, c.model, "ada", c.language); }), "(no problem)")
            << c.name;
        EXPECT_EQ(plan.language, c.code) << c.name;
        EXPECT_EQ(plan.batches.size(), c.batches) << c.name;
    }
}

// The reader has to restore the plan and also write the same text again. The broken forms then
// check that the message gives the full path to the key, through the nested speech and request
// too.
TEST(PellamVoicePlan, StoredFormReadsBackAndNamesTheBrokenKey) {
    const PellamVoicePlan plan =
        PellamVoicePlan::make({"One line, a second clause.", "Two"}, cloneModel(), "", "zh-Hans");
    const std::string text = plan.storedValue().encodedData();
    const PellamVoicePlan back = PellamVoicePlan::fromStored(JSONValue::decode(text));
    EXPECT_EQ(back, plan);
    EXPECT_EQ(back.storedValue().encodedData(), text);

    const JSONValue stored = plan.storedValue();
    // The two lines take 26 + 1 + 3 = 30 characters, so the cloning model's plan has just this one
    // batch.
    const JSONValue batch = (*stored["batches"]->arrayValue())[0];
    // Changes one key in a copy of the stored plan. A null value means "remove the key", so no row
    // can use this to store a null.
    auto with = [&](const char* key, JSONValue value) {
        JSONValue::Object object = *stored.objectValue();
        if (value.isNull()) object.erase(std::string(key));
        else object.insert_or_assign(key, std::move(value));
        return JSONValue(std::move(object));
    };
    // Puts an intact batch in front of the changed one. The error must then name batches[1], which
    // shows that the index is counted and that the first batch was read without complaint.
    auto batchWith = [&](const char* key, JSONValue value) {
        JSONValue::Object object = *batch.objectValue();
        if (value.isNull()) object.erase(std::string(key));
        else object.insert_or_assign(key, std::move(value));
        return with("batches", JSONValue(JSONValue::Array{batch, JSONValue(std::move(object))}));
    };
    // For model, language and batches, a missing key and a value of the wrong type are separate
    // rows, because their messages differ.
    const std::vector<std::pair<JSONValue, std::string>> broken = {
        {JSONValue("plan"), "plan: not an object"},
        {with("model", nullptr), "plan.model: missing"},
        {with("model", JSONValue::object({{"id", "x"}})), "plan.model: not a coded model"},
        {with("language", nullptr), "plan.language: missing"},
        {with("language", 3), "plan.language: not a string"},
        {with("batches", nullptr), "plan.batches: missing"},
        {with("batches", JSONValue::object({})), "plan.batches: not an array"},
        {with("batches", JSONValue::array({1})), "plan.batches[0]: not an object"},
        {batchWith("speech", nullptr), "plan.batches[1].speech: missing"},
        {batchWith("request", nullptr), "plan.batches[1].request: missing"},
        {batchWith("speech", JSONValue::object({{"parts", 1}})), "plan.batches[1].speech.parts: not an array"},
        {batchWith("request", JSONValue::object({{"kind", "voice"}})), "plan.batches[1].request.model: missing"},
    };
    for (const auto& [value, message] : broken) {
        try {
            PellamVoicePlan::fromStored(value);
            // Reached only when the broken form was accepted. It records a failure without ending
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << message << " was read";
        } catch (const PellamStoredFormError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // Other keys are ignored.
    EXPECT_EQ(PellamVoicePlan::fromStored(with("later", true)), plan);
}

}  // namespace
