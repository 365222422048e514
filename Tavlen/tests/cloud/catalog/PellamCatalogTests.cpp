// Reading the catalogue, its two queries and the automatic choice of a model.
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace tavlen {
namespace {

using catalogtest::catalog;
using catalogtest::modeOnly;
using catalogtest::json;
using mcpkit::JSONValue;

TEST(PellamCatalogReading, KeepsTheReadableModelsInTheirOrder) {
    // Of the six entries, three are skipped: the one with an empty id, the one whose kind is a
    // number, and the bare 7. One bad entry does not spoil the rest, and the repeated "nano2" is
    // kept as an entry of its own.
    const PellamCatalog read = catalog(R"({"models":[
        {"id":"nano2","kind":"image"},{"id":"","kind":"image"},{"id":"x","kind":2},7,
        {"id":"veo-fast","kind":"image_to_video"},{"id":"nano2","kind":"image","title":"again"}],
        "billing_policy":{"refunds":"failures"},"other":1})");
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(read.models.size(), 3u);
    EXPECT_EQ(read.models[0].id, "nano2");
    EXPECT_EQ(read.models[1].id, "veo-fast");
    EXPECT_EQ(read.models[2].title, "again");
    EXPECT_EQ(read.billingPolicy, json(R"({"refunds":"failures"})"));
}

TEST(PellamCatalogReading, NeedsAModelsArray) {
    for (const char* answer : {R"({})", R"({"models":{}})", R"({"models":"nano2"})", R"([])", R"(null)"})
        EXPECT_FALSE(PellamCatalog::decode(json(answer))) << answer;
    // An empty list is a valid catalogue, unlike a missing or mistyped one, which gives none at
    // all.
    const auto empty = PellamCatalog::decode(json(R"({"models":[]})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->models.empty());
    EXPECT_FALSE(empty->billingPolicy);
}

TEST(PellamCatalogReading, ABillingPolicyOfAnyTypeIsKept) {
    // A null policy is present with the value null, which differs from the absent policy of a
    // catalogue without the field.
    EXPECT_EQ(catalog(R"({"models":[],"billing_policy":null})").billingPolicy, JSONValue());
    EXPECT_EQ(catalog(R"({"models":[],"billing_policy":"see site"})").billingPolicy, JSONValue("see site"));
}

TEST(PellamCatalogQueries, ModelsOfAKindAndTheModelOfAnIdAndKind) {
    const PellamCatalog read = catalog(R"({"models":[{"id":"a","kind":"image","title":"first"},
        {"id":"b","kind":"music"},{"id":"a","kind":"music"},{"id":"a","kind":"image","title":"second"}]})");
    std::vector<std::string> images;
    // Titles tell the two entries with id "a" and kind "image" apart; ids alone could not show
    // that both came back in catalogue order.
    for (const PellamModel& model : read.modelsOfKind("image")) images.push_back(model.title);
    EXPECT_EQ(images, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(read.modelsOfKind("lipsync").empty());
    ASSERT_TRUE(read.model("a", "image"));
    // With a repeated id and kind, the first entry wins.
    EXPECT_EQ(read.model("a", "image")->title, "first");
    ASSERT_TRUE(read.model("a", "music"));
    EXPECT_EQ(read.model("a", "music")->kind, "music");
    // Both the id and the kind exist, but not together, so the answer is a null pointer.
    EXPECT_EQ(read.model("b", "image"), nullptr);
}

// Every kind's models, some outside the preferred lists, one id twice.
constexpr const char* kOffer = R"({"models":[
    {"id":"flux","kind":"image"},
    {"id":"seedream5-flash","kind":"image"},
    {"id":"nano2","kind":"image"},
    {"id":"cutout","kind":"image","operation":"remove_background"},
    {"id":"cutout-2","kind":"image","operation":"remove_background"},
    {"id":"wan","kind":"text_to_video"},
    {"id":"veo-pro","kind":"text_to_video"},
    {"id":"minimax-h3","kind":"text_to_video","title":"first minimax"},
    {"id":"minimax-h3","kind":"text_to_video","title":"second minimax"},
    {"id":"gemini-omni-1.1-flash","kind":"text_to_video","params":{"duration":[4,8]}},
    {"id":"veo-fast","kind":"text_to_video"},
    {"id":"seedance-2-5","kind":"text_to_video"},
    {"id":"seedance-2-5","kind":"image_to_video"},
    {"id":"minimax-h3","kind":"image_to_video"},
    {"id":"tune","kind":"music"},{"id":"tune-2","kind":"music"},
    {"id":"boom","kind":"sound_effect"},
    {"id":"lips","kind":"lipsync"}]})";

struct ChoiceCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    const char* kind;
    // Empty asks for the automatic choice; a value restricts the choice to that id.
    std::optional<std::string> requested;
    const char* imageContext;
    const char* quality;
    std::optional<double> duration;
    // Titles rather than ids, so that a row can refuse one of the two "minimax-h3" entries. A
    // model without a title in the JSON is expected to go by its id.
    std::set<std::string> refusedTitles;  // the tool's parameter check refuses these (titles)
    const char* expected;                 // a title; nullptr: none
};

// Lets googletest print the row's name on failure instead of its raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class PellamCatalogChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PellamCatalogChoice, TakesTheFirstUsableModelInTheKindsOrder) {
    const ChoiceCase& c = GetParam();
    PellamModelChecks checks;
    // Plays the tool's parameter check: a returned text refuses the model, nullopt accepts it. It
    // also verifies that the prompt arrives unchanged.
    checks.parameters = [&](const PellamModel& model, const PellamGenerationAsk&,
                            std::string_view prompt) -> std::optional<std::string> {
        EXPECT_EQ(prompt, "a fox in snow");
        if (c.refusedTitles.count(model.title)) return "refused";
        return std::nullopt;
    };
    const auto chosen = catalog(kOffer).chooseModel(c.kind, c.requested, c.imageContext, c.quality,
                                                    {c.duration, std::nullopt}, modeOnly("text"), "a fox in snow", checks);
    if (!c.expected) {
        // The title is read only when the expectation fails, and in that case there is a chosen
        // model to read it from.
        EXPECT_EQ(chosen, std::nullopt) << chosen->title;
        return;
    }
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->title, c.expected);
}

// Automatic image choices try background removers first, then a short preferred list whose order
// depends on the context; "flux" is in neither and is taken only on request. Video kinds follow a
// list chosen by quality, whatever the catalogue's order. The automatic choice looks at the first
// entry of an id only, so refusing "first minimax" leads to gemini, whereas a request for that id
// goes on to "second minimax". Gemini's duration [4,8] acts as a range: 6 is accepted, 10 is not.
// Music simply follows the catalogue.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PellamCatalogChoice,
    ::testing::Values(
        ChoiceCase{"imageBackgroundRemoverFirst", "image", {}, "", "", {}, {}, "cutout"},
        ChoiceCase{"imageNextBackgroundRemover", "image", {}, "", "", {}, {"cutout"}, "cutout-2"},
        ChoiceCase{"imageNano2", "image", {}, "other", "", {}, {"cutout", "cutout-2"}, "nano2"},
        ChoiceCase{"imageAsianSeedream", "image", {}, "asian", "", {}, {"cutout", "cutout-2"}, "seedream5-flash"},
        ChoiceCase{"imageAsianIsExact", "image", {}, "Asian", "", {}, {"cutout", "cutout-2"}, "nano2"},
        ChoiceCase{"imageSecondPreference", "image", {}, "", "", {}, {"cutout", "cutout-2", "nano2"},
                   "seedream5-flash"},
        ChoiceCase{"imageNeverOutsideTheList", "image", {}, "", "", {},
                   {"cutout", "cutout-2", "nano2", "seedream5-flash"}, nullptr},
        ChoiceCase{"requestedOutsideTheList", "image", "flux", "", "", {}, {}, "flux"},
        ChoiceCase{"requestedUnusableHasNoFallback", "image", "nano2", "", "", {}, {"nano2"}, nullptr},
        ChoiceCase{"requestedOfAnotherKind", "image", "tune", "", "", {}, {}, nullptr},
        ChoiceCase{"requestedTakesTheFirstUsableOfTheId", "text_to_video", "minimax-h3", "", "", {},
                   {"first minimax"}, "second minimax"},
        ChoiceCase{"videoStandard", "text_to_video", {}, "", "", {}, {}, "first minimax"},
        ChoiceCase{"videoLooksAtTheFirstOfAnIdOnly", "text_to_video", {}, "", "", {}, {"first minimax"},
                   "gemini-omni-1.1-flash"},
        ChoiceCase{"videoSkipsARefusedDuration", "text_to_video", {}, "", "", 10.0, {"first minimax"}, "veo-fast"},
        ChoiceCase{"videoTakesADurationItAccepts", "text_to_video", {}, "", "", 6.0, {"first minimax"},
                   "gemini-omni-1.1-flash"},
        ChoiceCase{"videoHighest", "text_to_video", {}, "", "highest", {}, {}, "seedance-2-5"},
        ChoiceCase{"videoHighestThenVeoPro", "text_to_video", {}, "", "highest", {}, {"seedance-2-5"}, "veo-pro"},
        ChoiceCase{"videoHighestIsExact", "text_to_video", {}, "", "Highest", {}, {}, "first minimax"},
        ChoiceCase{"videoStandardEndsWithVeoPro", "text_to_video", {}, "", "", {},
                   {"first minimax", "gemini-omni-1.1-flash", "veo-fast", "seedance-2-5"}, "veo-pro"},
        ChoiceCase{"videoNeverOutsideTheList", "text_to_video", {}, "", "", {},
                   {"first minimax", "gemini-omni-1.1-flash", "veo-fast", "seedance-2-5", "veo-pro"}, nullptr},
        ChoiceCase{"imageToVideo", "image_to_video", {}, "", "", {}, {}, "minimax-h3"},
        ChoiceCase{"imageToVideoHighest", "image_to_video", {}, "", "highest", {}, {}, "seedance-2-5"},
        ChoiceCase{"musicInCatalogueOrder", "music", {}, "", "", {}, {}, "tune"},
        ChoiceCase{"musicNextUsable", "music", {}, "", "", {}, {"tune"}, "tune-2"},
        ChoiceCase{"soundEffect", "sound_effect", {}, "", "highest", {}, {}, "boom"},
        ChoiceCase{"lipsyncNoneUsable", "lipsync", {}, "", "", {}, {"lips"}, nullptr},
        ChoiceCase{"kindNotOffered", "hologram", {}, "", "", {}, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PellamCatalogChoiceChecks, TheReferenceCheckCountsForEveryCandidate) {
    PellamModelChecks checks;
    // Refuses one model only for one input mode, so the result also shows that the plan reaches
    // the check.
    checks.references = [](const PellamModel& model, const PellamReferencePlan& plan) -> std::optional<std::string> {
        if (plan.mode == "frames" && model.id == "minimax-h3") return "no frames";
        return std::nullopt;
    };
    // "minimax-h3" comes first for this kind at standard quality. Its refusal moves the choice on
    // to the next preferred model.
    const auto chosen = catalog(kOffer).chooseModel("image_to_video", std::nullopt, "", "", {}, modeOnly("frames"), "", checks);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, "seedance-2-5");
    // The same refusal of a requested model gives none: a request is not replaced by another
    // model.
    EXPECT_EQ(catalog(kOffer).chooseModel("image_to_video", "minimax-h3", "", "", {}, modeOnly("frames"), "", checks),
              std::nullopt);
}

TEST(PellamCatalogChoiceChecks, WithoutChecksEveryModelPasses) {
    // The checks argument is left out, and a check that is not set refuses nothing. The first
    // background remover therefore wins, as it does in the table.
    const auto chosen = catalog(kOffer).chooseModel("image", std::nullopt, "", "", {}, modeOnly("text"), "");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, "cutout");
}

}  // namespace
}  // namespace tavlen
