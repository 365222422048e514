// Reading one catalogue model and the small readers that plan a request against it.
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using catalogtest::json;
using catalogtest::model;
using catalogtest::modeOnly;
using mcpkit::JSONValue;

struct ReadCase {
    // JSON text of one catalogue element, parsed when the test runs.
    const char* name;
    const char* element;
    bool read;
    // Compared only when the element is read; the refused cases leave it empty.
    const char* title;
};

// GoogleTest finds this overload through the type's namespace and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class PellamModelReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PellamModelReading, KeepsOnlyElementsWithAnIdAndAKind) {
    const ReadCase& c = GetParam();
    const auto decoded = PellamModel::decode(json(c.element));
    // ASSERT ends the test here on a mismatch, so the title below is never read from an empty
    // result.
    ASSERT_EQ(decoded.has_value(), c.read);
    if (c.read) {
        EXPECT_EQ(decoded->title, c.title);
    }
}

// A missing title, or one that is not text, falls back to the id. The id and the kind must both be
// non-empty text, but the kind is not checked against a known set, so hologram is kept. The last
// argument turns case names into test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Elements, PellamModelReading,
    ::testing::Values(ReadCase{"titled", R"({"id":"veo-fast","kind":"image_to_video","title":"Veo Fast"})", true, "Veo Fast"},
                      ReadCase{"untitled", R"({"id":"nano2","kind":"image"})", true, "nano2"},
                      ReadCase{"titleNotText", R"({"id":"nano2","kind":"image","title":7})", true, "nano2"},
                      ReadCase{"emptyId", R"({"id":"","kind":"image"})", false, ""},
                      ReadCase{"idNotText", R"({"id":5,"kind":"image"})", false, ""},
                      ReadCase{"noId", R"({"kind":"image"})", false, ""},
                      ReadCase{"kindNumber", R"({"id":"a","kind":3})", false, ""},
                      ReadCase{"emptyKind", R"({"id":"a","kind":""})", false, ""},
                      ReadCase{"otherKindKept", R"({"id":"a","kind":"hologram"})", true, "a"},
                      ReadCase{"notAnObject", R"(["id","kind"])", false, ""},
                      ReadCase{"text", R"("nano2")", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A number, an array, a string and null stand where objects are expected. None of them makes the
// element unreadable: the typed field becomes an empty object, and the original value can still be
// found in the metadata.
TEST(PellamModelObjects, MembersOfAnotherTypeAreEmptyObjectsWhileTheMetadataKeepsThem) {
    const PellamModel read = model(R"({"id":"m","kind":"music","price":7,"params":[1],"limits":"x",
        "defaults":{"seconds":30},"inputs":null,"operation":"generate","extra":{"a":1}})");
    EXPECT_TRUE(read.price.empty());
    EXPECT_TRUE(read.params.empty());
    EXPECT_TRUE(read.limits.empty());
    EXPECT_TRUE(read.inputs.empty());
    EXPECT_EQ(JSONValue(read.defaults), json(R"({"seconds":30})"));
    // The metadata is the whole element, including members that also have a field of their own.
    EXPECT_EQ(JSONValue(read.metadata), json(R"({"id":"m","kind":"music","price":7,"params":[1],"limits":"x",
        "defaults":{"seconds":30},"inputs":null,"operation":"generate","extra":{"a":1}})"));
}

TEST(PellamModelObjects, TheJSONForAIClientsWritesTheFieldsOverTheMetadata) {
    // The price 7 is not an object, so the field is empty and its {} replaces the 7 from the
    // metadata. The title is filled in from the id, while extra has no field and passes through
    // from the metadata.
    const PellamModel read = model(R"({"id":"m","kind":"music","price":7,"extra":{"a":1}})");
    EXPECT_EQ(read.jsonValue(), json(R"({"id":"m","kind":"music","title":"m","price":{},"params":{},"limits":{},
        "defaults":{},"inputs":{},"extra":{"a":1}})"));
}

// Unlike a catalogue element, where most members may be missing or of another type, the coded form
// is strict: one absent or mistyped member refuses the whole value.
TEST(PellamModelObjects, TheCodedFormHoldsTheNineFieldsAndNeedsAllOfThem) {
    const PellamModel read = model(R"({"id":"m","kind":"music","price":{"credits":2},"extra":true})");
    const JSONValue coded = read.codedValue();
    EXPECT_EQ(PellamModel::fromCoded(coded), read);
    for (const char* key : {"id", "kind", "title", "price", "params", "limits", "defaults", "inputs", "metadata"}) {
        // A fresh copy for each key, so that every round breaks exactly one member.
        JSONValue::Object members = *coded.objectValue();
        members.erase(key);
        EXPECT_FALSE(PellamModel::fromCoded(JSONValue(members))) << "without " << key;
        // A number is wrong for all nine, the text members as well as the object members, so one
        // replacement value serves the whole loop.
        members[key] = JSONValue(3);
        EXPECT_FALSE(PellamModel::fromCoded(JSONValue(members))) << key << " as a number";
    }
}

// Elements that are not text are skipped without spoiling the rest, so 1k, 2, 2k, null gives 1k
// and 2k. A parameter that is a single string is not treated as a list of one.
TEST(PellamModelQueries, ChoicesAreTheStringElementsOfAParameterArray) {
    const PellamModel read = model(R"({"id":"m","kind":"image","params":{"resolution":["1k",2,"2k",null],
        "aspect":"16:9"}})");
    EXPECT_EQ(read.choices("resolution"), (std::vector<std::string>{"1k", "2k"}));
    EXPECT_TRUE(read.choices("aspect").empty());
    EXPECT_TRUE(read.choices("seed").empty());
}

TEST(PellamModelQueries, ResolutionsComeFromTheModeElseFromTheParameters) {
    // Each mode reaches the fallback by another way: multimodal has a resolution that is not an
    // array, text has an entry without one, and elements has no entry. All three answer with the
    // parameters' 480p.
    const PellamModel read = model(R"({"id":"m","kind":"image_to_video","params":{"resolution":["480p"]},
        "inputs":{"modes":{"frames":{"resolution":["720p",1080,"1080p"]},"multimodal":{"resolution":"4k"},
        "text":{}}}})");
    // A mode's list is filtered like the parameters' choices, so the number 1080 is dropped and
    // not turned into text.
    EXPECT_EQ(read.resolutions("frames"), (std::vector<std::string>{"720p", "1080p"}));
    EXPECT_EQ(read.resolutions("multimodal"), (std::vector<std::string>{"480p"}));
    EXPECT_EQ(read.resolutions("text"), (std::vector<std::string>{"480p"}));
    EXPECT_EQ(read.resolutions("elements"), (std::vector<std::string>{"480p"}));
    // Modes of the wrong type count as no modes, and without parameters to fall back on the list
    // is empty.
    const PellamModel modesNotObject = model(R"({"id":"m","kind":"image","inputs":{"modes":["frames"]}})");
    EXPECT_TRUE(modesNotObject.resolutions("frames").empty());
}

// The operation falls back to generate when it is missing or not text. A limit has no such
// default: a missing one and one written as text, such as "9", both give nullopt.
TEST(PellamModelQueries, OperationAndLimits) {
    EXPECT_EQ(model(R"({"id":"m","kind":"image","operation":"remove_background"})").operation(), "remove_background");
    EXPECT_EQ(model(R"({"id":"m","kind":"image"})").operation(), "generate");
    EXPECT_EQ(model(R"({"id":"m","kind":"image","operation":4})").operation(), "generate");
    const PellamModel limited = model(R"({"id":"m","kind":"image","limits":{"references":3,"seconds":"9"}})");
    EXPECT_EQ(limited.limit("references"), 3.0);
    EXPECT_EQ(limited.limit("seconds"), std::nullopt);
    EXPECT_EQ(limited.limit("images"), std::nullopt);
}

struct ReferenceCase {
    const char* name;
    const char* element;
    const char* mode;
    // JSON text, so the string "null" expects a JSON null to be returned, which is not the same as
    // no answer.
    const char* expected;  // nullptr: nothing
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class PellamModelReferenceLimits : public ::testing::TestWithParam<ReferenceCase> {};

// The answer is one JSON value whose shape depends on its source: a mode's object, a bare number
// or the whole limits object.
TEST_P(PellamModelReferenceLimits, ComeFromTheModeTheReferencesOrTheLimits) {
    const ReferenceCase& c = GetParam();
    const auto limits = model(c.element).referenceLimits(c.mode);
    if (!c.expected) {
        EXPECT_EQ(limits, std::nullopt);
        return;
    }
    // Stops before the dereference below when no limits were found.
    ASSERT_TRUE(limits);
    EXPECT_EQ(*limits, json(c.expected));
}

// The sources are tried in order. Once the inputs have modes, they alone decide: a mode missing
// there gives nothing even though the limits hold 5 references. Without modes, the references
// limit is returned if the member exists, null included; otherwise the whole limits object is
// returned, and an empty one counts as nothing.
INSTANTIATE_TEST_SUITE_P(
    Sources, PellamModelReferenceLimits,
    ::testing::Values(
        ReferenceCase{"modeEntry", R"({"id":"m","kind":"k","inputs":{"modes":{"frames":{"images":2}}},
            "limits":{"references":5}})", "frames", R"({"images":2})"},
        ReferenceCase{"modesWithoutTheMode", R"({"id":"m","kind":"k","inputs":{"modes":{"frames":{}}},
            "limits":{"references":5}})", "multimodal", nullptr},
        ReferenceCase{"references", R"({"id":"m","kind":"k","limits":{"references":5,"seconds":8}})", "frames", "5"},
        ReferenceCase{"referencesNull", R"({"id":"m","kind":"k","limits":{"references":null}})", "frames", "null"},
        ReferenceCase{"wholeLimits", R"({"id":"m","kind":"k","limits":{"seconds":8}})", "frames", R"({"seconds":8})"},
        ReferenceCase{"nothing", R"({"id":"m","kind":"k"})", "frames", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixtures of the request check: a video model with a list of durations and resolutions
// per mode, one with a range of durations, and an image model.
constexpr const char* kListed = R"({"id":"veo-fast","kind":"image_to_video","title":"Veo Fast",
    "params":{"duration_values":[5,10],"duration":[1,60],"resolution":["480p"]},
    "inputs":{"modes":{"frames":{"resolution":["720p","1080p"]},"multimodal":{}}}})";
// With no duration_values, the two numbers are the lowest and highest duration. It lists no
// resolutions, so any resolution passes.
constexpr const char* kRanged = R"({"id":"minimax-h3","kind":"text_to_video","title":"MiniMax H3",
    "params":{"duration":[4,12]}})";

struct RefusalCase {
    const char* name;
    const char* element;
    // nullopt asks for no particular duration, which skips the duration check.
    std::optional<double> duration;
    const char* resolution;  // nullptr: none asked
    const char* mode;
    const char* expected;  // nullptr: accepted
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PellamModelRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PellamModelRefusal, NamesTheFirstValueTheModelDoesNotTake) {
    const RefusalCase& c = GetParam();
    // A std::string must not be built from a null pointer, so nullptr is turned into an empty
    // optional first.
    PellamGenerationAsk ask{c.duration, c.resolution ? std::optional<std::string>(c.resolution) : std::nullopt};
    // The plan carries a mode and the optional checks argument is left out, so these cases
    // exercise just the resolution and duration rules.
    const auto refused = model(c.element).refusal(ask, modeOnly(c.mode));
    if (!c.expected) {
        EXPECT_EQ(refused, std::nullopt);
        return;
    }
    EXPECT_EQ(refused, std::optional<std::string>(c.expected));
}

// Durations are rounded half away from zero before they are compared: 4.5 becomes 5 and is listed,
// 3.5 becomes 4 and enters the range 4 to 12, and 12.5 becomes 13 and leaves it. Listed numbers
// are cut instead, so 5.9 and 10.5 read as 5 and 10 and refuse 6. Range bounds stay as they are,
// so 7 is below 7.5. A duration_values member of whatever type switches the range off, and if it
// yields no numbers every duration passes.
INSTANTIATE_TEST_SUITE_P(
    Requests, PellamModelRefusal,
    ::testing::Values(
        RefusalCase{"listedDurationMissing", kListed, 7.0, nullptr, "frames", "Veo Fast accepts duration 5, 10 seconds."},
        RefusalCase{"roundsUpToAListedDuration", kListed, 9.6, nullptr, "frames", nullptr},
        RefusalCase{"halfRoundsAwayFromZero", kListed, 4.5, nullptr, "frames", nullptr},
        RefusalCase{"listSkipsTheRange", kListed, 10.0, nullptr, "frames", nullptr},
        RefusalCase{"listedWholeNumbersAreCut",
                    R"({"id":"v","kind":"image_to_video","title":"V","params":{"duration_values":[5.9,"8",10.5]}})",
                    6.0, nullptr, "frames", "V accepts duration 5, 10 seconds."},
        RefusalCase{"listWithoutNumbersAcceptsAnyDuration",
                    R"({"id":"v","kind":"image_to_video","params":{"duration_values":["5"],"duration":[4,12]}})",
                    30.0, nullptr, "frames", nullptr},
        RefusalCase{"listOfAnotherTypeAcceptsAnyDuration",
                    R"({"id":"v","kind":"text_to_video","params":{"duration_values":"5","duration":[4,12]}})",
                    30.0, nullptr, "frames", nullptr},
        RefusalCase{"aboveTheRange", kRanged, 13.0, nullptr, "text", "MiniMax H3 accepts 4.0\u201312.0 seconds."},
        RefusalCase{"roundsIntoTheRange", kRanged, 3.5, nullptr, "text", nullptr},
        RefusalCase{"roundsOutOfTheRange", kRanged, 12.5, nullptr, "text", "MiniMax H3 accepts 4.0\u201312.0 seconds."},
        RefusalCase{"fractionalBounds",
                    R"({"id":"v","kind":"text_to_video","title":"V","params":{"duration":[7.5,10]}})", 7.0, nullptr,
                    "text", "V accepts 7.5\u201310.0 seconds."},
        RefusalCase{"threeBoundsAreNoRange",
                    R"({"id":"v","kind":"text_to_video","params":{"duration":[4,12,16]}})", 40.0, nullptr, "text",
                    nullptr},
        RefusalCase{"noDurationAsked", kRanged, std::nullopt, nullptr, "text", nullptr},
        RefusalCase{"imagesHaveNoDurationCheck",
                    R"({"id":"i","kind":"image","params":{"duration":[4,12]}})", 40.0, nullptr, "text", nullptr},
        RefusalCase{"resolutionOfTheMode", kListed, std::nullopt, "4k", "frames",
                    "Veo Fast accepts resolution 720p, 1080p in frames mode."},
        RefusalCase{"resolutionIgnoresCase", kListed, std::nullopt, "1080P", "frames", nullptr},
        RefusalCase{"resolutionOfTheParameters", kListed, std::nullopt, "720p", "multimodal",
                    "Veo Fast accepts resolution 480p in multimodal mode."},
        RefusalCase{"noResolutionsAcceptAny", kRanged, std::nullopt, "8k", "text", nullptr},
        RefusalCase{"resolutionBeforeDuration", kListed, 7.0, "4k", "frames",
                    "Veo Fast accepts resolution 720p, 1080p in frames mode."}),
    [](const auto& info) { return std::string(info.param.name); });

// The ask is wrong in both duration and resolution, so either built-in check would refuse it.
// Getting the callback's own sentence back shows that it runs before them and that its text is not
// reworded.
TEST(PellamModelRefusalChecks, TheReferenceCheckComesFirstAndUnchanged) {
    const PellamModel listed = model(kListed);
    PellamModelChecks checks;
    std::string seenMode;
    // The callback receives the model and the plan the refusal was asked with. It records the mode
    // in a local that outlives the call.
    checks.references = [&](const PellamModel& checked, const PellamReferencePlan& plan) -> std::optional<std::string> {
        seenMode = plan.mode;
        if (checked.id != "veo-fast") return std::nullopt;
        return "Veo Fast takes at most 2 frames.";
    };
    EXPECT_EQ(listed.refusal({7.0, "4k"}, modeOnly("frames"), checks), "Veo Fast takes at most 2 frames.");
    EXPECT_EQ(seenMode, "frames");
    // With no checks supplied, the duration is refused here in the same words that refusal uses.
    EXPECT_EQ(listed.problem({7.0, std::nullopt}, modeOnly("frames")), "Veo Fast accepts duration 5, 10 seconds.");
}

}  // namespace
}  // namespace tavlen
