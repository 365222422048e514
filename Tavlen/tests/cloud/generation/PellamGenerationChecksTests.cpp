/*
 * Runs PellamGeneration::validateParams over a table of asks, where each row sets a small JSON
 * model against an ask, a prompt, reference files and a web address, and holds the exact refusal
 * or nothing. One parameterised test parses the row's model, calls the check and compares the
 * answer word for word. The rows are grouped in the order the checks answer, and the last ones
 * break two rules at once to pin which rule speaks first. A separate test hands the same check to
 * PellamCatalog::chooseModel, where a refusal moves the choice on to another model and a refusal
 * of both models leaves no choice.
 */
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "Tavlen/tests/cloud/catalog/CatalogTestSupport.h"
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Ask = PellamGeneration::Ask;
using mcpkit::JSONValue;


// Counts pieces, not bytes: ten copies of the smile below are ten characters but 40 bytes of
// UTF-8. Zero or a negative count gives an empty text.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The table fills these fields by position, so a new field belongs at the end or needs a change in
// each row. Ask is filled by name instead, and C++ wants those names in the order Ask declares
// them.
struct CheckCase {
    const char* name;
    const char* model;  // JSON
    Ask ask;
    std::string prompt;
    std::vector<PellamReference> references;
    // A row's {} in this place means no web address, which differs from an empty one. The plan's
    // page counts like a document for the thinking rule.
    std::optional<std::string> webURL;
    std::optional<std::string> refusal;  // nothing: the model takes it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. A failing row then shows its name.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Without params there is no resolution selector, so an asked resolution is refused before the
// media-only rules are reached.
const char* const kRemover = R"({"id":"rb","kind":"image","title":"Cutout","operation":"remove_background"})";
// The listed resolution lets an ask pass the selector check, which is the way to reach background
// removal's own refusal of a resolution.
const char* const kRemoverWithSizes =
    R"({"id":"rb","kind":"image","title":"Cutout","params":{"resolution":["1k"]},"operation":"remove_background"})";
// Lip sync takes the listed resolution, while a duration, lyrics or a real prompt are refused.
// Lyrics count as soon as they are given, even when empty.
const char* const kLipsync = R"({"id":"ls","kind":"lipsync","title":"Lips","params":{"resolution":["720p"]}})";
// Empty params restrict nothing but offer nothing either: the ratio 7:3 and 5.5 s pass, while a
// resolution or smart duration is refused because it needs an offer.
const char* const kPlainVideo = R"({"id":"v","kind":"text_to_video","title":"Veo","params":{}})";
// The smart_duration flag changes three answers for this kind: a blank prompt passes, smart
// duration is taken, and a fraction such as 5.5 s is refused while 6 passes.
const char* const kSmartVideo = R"({"id":"s","kind":"image_to_video","title":"Smart","params":{"smart_duration":true}})";
const char* const kPromptLimit = R"({"id":"p","kind":"image","title":"P","limits":{"max_prompt_characters":10}})";
// 10.7 is cut to 10, so eleven letters are refused and the message says 10. Rounding to 11 would
// let them through.
const char* const kPromptLimitFraction = R"({"id":"p","kind":"image","title":"P","limits":{"max_prompt_characters":10.7}})";
// The refusal lists the choices in this order, so changing the order here changes the expected
// message too.
const char* const kRatios = R"({"id":"r","kind":"image","title":"R","params":{"aspect_ratio":["1:1","9:16"]}})";
const char* const kSeedRange = R"({"id":"sd","kind":"image","title":"Seedy","params":{"seed":{"min":0,"max":9}}})";
// The list acts as bounds at its ends: 3 passes, while 0 and 4 are refused with the same words as
// for a min and max range.
const char* const kSeedList = R"({"id":"sd","kind":"image","title":"Seedy","params":{"seed":[1,2,3]}})";
// A text sets no bounds, so 4294967296, one more than an unsigned 32-bit integer can hold, has to
// pass.
const char* const kSeedText = R"({"id":"sd","kind":"image","title":"Seedy","params":{"seed":"integer"}})";
// A list restricts a Boolean to its members, so sync_mode takes true and refuses false. A bare
// true, as for enable_caption, takes false as well. enable_thinking is absent, so asking for it is
// refused with the model's title.
const char* const kSwitches =
    R"({"id":"sw","kind":"image","title":"Switchy","params":{"sync_mode":[true],"enable_caption":true,"title":"text",
        "start_time":{},"end_time":{}},"limits":{"max_title_characters":5}})";
// The times have empty specifications, which is enough to expose them. Their bounds come from the
// measured length of the source video.
const char* const kWindow = R"({"id":"w","kind":"text_to_video","title":"W","params":{"start_time":{},"end_time":{}}})";
// Both controls list true and false, so switching one off passes the control check and leaves the
// refusal to the document and page rule alone.
const char* const kThinking =
    R"({"id":"th","kind":"text_to_video","title":"Think","params":{"enable_thinking":[true,false],
        "enable_prompt_expansion":[true,false]},"limits":{"document_or_web_requires_thinking":true}})";
// The limit is 1 instead of true, and the same ask with a document then passes: a number does not
// switch the rule on.
const char* const kThinkingAsNumber =
    R"({"id":"th","kind":"text_to_video","title":"Think","params":{"enable_thinking":[true,false]},
        "limits":{"document_or_web_requires_thinking":1}})";

// Gives the nested braces a type, so that a row can write its controls inside the named fields of
// Ask. The const key matches the element type of the standard maps.
JSONValue::Object controls(std::initializer_list<std::pair<const std::string, JSONValue>> members) { return members; }

// Lip sync and background removal share this answer, and smart duration counts as a duration for
// it. Strings at namespace scope are initialised in the order they are defined, so these must stay
// above the table that copies them.
const std::string kMediaOnly =
    "This operation does not accept duration, aspect_ratio, generate_audio, instrumental or lyrics. Output duration "
    "follows the supplied audio/video.";
// One text answers for a start at or past the end of the video, an end past it, and a start equal
// to the end.
const std::string kWindowRefusal =
    "start_time/end_time must be inside the measured source video, with end_time greater than start_time.";
// One Unicode scalar, but four bytes in UTF-8 and two units in UTF-16. Ten of them fit a limit of
// ten only if scalars are counted.
const std::string kSmile = "\U0001F600";

// A prompt is blank after trimming, but its length counts untrimmed: two spaces and nine letters
// make 11 against 10. The title "été " has four characters in six bytes and fits five. Reference
// seconds are summed and then rounded up: 4.2 and 3.1 make 7.3, taken as 8, and with 5 s of output
// that is 13, which fits a limit of 13 but not 12.5. Rounding each file by itself would give 5 and
// 4, and break the limit of 13. A video of unknown length sets no bound for the window.
const CheckCase kCheckCases[] = {
    // 1. Operation.
    {"a remover refuses the default operation", kRemover, {}, "", {}, {}, "Cutout serves operation=remove_background."},
    {"a generator refuses background removal", kPlainVideo, {.operation = "remove_background"}, "", {}, {},
     "Veo serves operation=generate."},
    {"a remover takes its operation", kRemover, {.operation = "remove_background"}, " \n", {}, {}, std::nullopt},
    // 2. Resolution selector before the media-only rules.
    {"a resolution without a selector", kRemover, {.resolution = "1k", .operation = "remove_background"}, "", {}, {},
     "This model does not expose a resolution selector."},
    {"a resolution of a video model without a selector", kPlainVideo, {.resolution = "720p"}, "sea", {}, {},
     "This model does not expose a resolution selector."},
    // 3. Media-only operations.
    {"lip sync with spaces only", kLipsync, {}, "  ", {}, {}, std::nullopt},
    {"lip sync with a word", kLipsync, {}, " hi ", {}, {}, "This operation takes media, not a prompt."},
    {"lip sync with a duration", kLipsync, {.duration = 5}, "", {}, {}, kMediaOnly},
    {"lip sync with lyrics", kLipsync, {.lyrics = ""}, "", {}, {}, kMediaOnly},
    {"background removal with smart duration", kRemover, {.smartDuration = true, .operation = "remove_background"}, "",
     {}, {}, kMediaOnly},
    {"background removal with a ratio", kRemover, {.aspectRatio = "1:1", .operation = "remove_background"}, "", {}, {},
     kMediaOnly},
    {"background removal with a resolution", kRemoverWithSizes, {.resolution = "1k", .operation = "remove_background"},
     "", {}, {}, "Background removal has no resolution selector; use the actual output dimensions."},
    {"lip sync takes a resolution", kLipsync, {.resolution = "720p"}, "", {}, {}, std::nullopt},
    {"an empty prompt for a smart image-to-video model", kSmartVideo, {}, " \t\n", {}, {}, std::nullopt},
    {"an empty prompt elsewhere", kPlainVideo, {}, " ", {}, {}, "prompt is required for this model."},
    {"an empty prompt for a smart model of another kind", R"({"id":"x","kind":"text_to_video","params":{"smart_duration":1}})",
     {}, "", {}, {}, "prompt is required for this model."},
    // 4. Prompt length in scalars.
    {"ten emoji fit ten characters", kPromptLimit, {}, repeated(kSmile, 10), {}, {}, std::nullopt},
    {"eleven do not", kPromptLimit, {}, repeated(kSmile, 11), {}, {}, "prompt exceeds 10 Unicode characters."},
    {"the limit loses its fraction", kPromptLimitFraction, {}, repeated("a", 11), {}, {},
     "prompt exceeds 10 Unicode characters."},
    {"untrimmed spaces count", kPromptLimit, {}, "  " + repeated("a", 9), {}, {}, "prompt exceeds 10 Unicode characters."},
    // 5. and 6. Smart and whole durations.
    {"smart duration without the model's offer", kPlainVideo, {.smartDuration = true}, "sea", {}, {},
     "This model does not offer smart duration (null/auto)."},
    {"smart duration offered", kSmartVideo, {.smartDuration = true}, "sea", {}, {}, std::nullopt},
    {"5.5 s without smart duration", kPlainVideo, {.duration = 5.5}, "sea", {}, {}, std::nullopt},
    {"5.5 s with smart duration", kSmartVideo, {.duration = 5.5}, "sea", {}, {},
     "duration must be whole seconds or auto for this model."},
    {"6 s with smart duration", kSmartVideo, {.duration = 6}, "sea", {}, {}, std::nullopt},
    // 7. Aspect ratio.
    {"a ratio outside the choices", kRatios, {.aspectRatio = "16:9"}, "sea", {}, {},
     "aspect_ratio must be one of: 1:1, 9:16."},
    {"a listed ratio", kRatios, {.aspectRatio = "9:16"}, "sea", {}, {}, std::nullopt},
    {"any ratio without choices", kPlainVideo, {.aspectRatio = "7:3"}, "sea", {}, {}, std::nullopt},
    // 8. Controls.
    {"a seed inside its range", kSeedRange, {.controls = controls({{"seed", 7}})}, "sea", {}, {}, std::nullopt},
    {"a seed above its range", kSeedRange, {.controls = controls({{"seed", 10}})}, "sea", {}, {},
     "seed is outside the catalog's integer range."},
    {"a seed with a fraction", kSeedRange, {.controls = controls({{"seed", 7.5}})}, "sea", {}, {},
     "seed is outside the catalog's integer range."},
    {"a negative seed", kSeedRange, {.controls = controls({{"seed", -1}})}, "sea", {}, {}, "seed must be non-negative."},
    {"a seed past a listed range", kSeedList, {.controls = controls({{"seed", 4}})}, "sea", {}, {},
     "seed is outside the catalog's integer range."},
    {"a seed at a listed bound", kSeedList, {.controls = controls({{"seed", 3}})}, "sea", {}, {}, std::nullopt},
    {"a seed below a listed range", kSeedList, {.controls = controls({{"seed", 0}})}, "sea", {}, {},
     "seed is outside the catalog's integer range."},
    {"any whole seed for a text specification", kSeedText, {.controls = controls({{"seed", 4294967296.0}})}, "sea", {},
     {}, std::nullopt},
    {"a Boolean the list does not hold", kSwitches, {.controls = controls({{"sync_mode", false}})}, "sea", {}, {},
     "Unsupported sync_mode value."},
    {"a Boolean the list holds", kSwitches, {.controls = controls({{"sync_mode", true}})}, "sea", {}, {}, std::nullopt},
    {"a Boolean without a list", kSwitches, {.controls = controls({{"enable_caption", false}})}, "sea", {}, {},
     std::nullopt},
    {"a control the model does not list", kSwitches, {.controls = controls({{"enable_thinking", true}})}, "sea", {}, {},
     "Switchy does not expose enable_thinking."},
    {"a negative start", kSwitches, {.controls = controls({{"start_time", -0.5}})}, "sea", {}, {},
     "start_time must be non-negative."},
    // 9. Title length.
    {"a title at its limit", kSwitches, {.controls = controls({{"title", "\u00E9t\u00E9 "}})}, "sea", {}, {},
     std::nullopt},
    {"a title past its limit", kSwitches, {.controls = controls({{"title", repeated(kSmile, 6)}})}, "sea", {}, {},
     "title exceeds 5 Unicode characters."},
    // 10. The source window.
    {"start 0 and no end", kWindow, {.controls = controls({{"start_time", 0}})}, "sea",
     {referencetest::reference("video", "video_url", 10)}, {}, std::nullopt},
    {"no start and no end", kWindow, {}, "sea", {referencetest::reference("video", "video_url", 10)}, {}, std::nullopt},
    {"start at the end", kWindow, {.controls = controls({{"start_time", 10}})}, "sea",
     {referencetest::reference("video", "video_url", 10)}, {}, kWindowRefusal},
    {"start equal to end", kWindow, {.controls = controls({{"start_time", 2}, {"end_time", 2}})}, "sea",
     {referencetest::reference("video", "video_url", 10)}, {}, kWindowRefusal},
    {"end at the length", kWindow, {.controls = controls({{"end_time", 10}})}, "sea",
     {referencetest::reference("video", "video_url", 10)}, {}, std::nullopt},
    {"end past the length", kWindow, {.controls = controls({{"end_time", 10.5}})}, "sea",
     {referencetest::reference("video", "video_url", 10)}, {}, kWindowRefusal},
    {"an unknown length", kWindow, {.controls = controls({{"start_time", 50}})}, "sea",
     {referencetest::reference("video", "video_url")}, {}, std::nullopt},
    {"only the first source video counts", kWindow, {.controls = controls({{"start_time", 50}})}, "sea",
     {referencetest::reference("video", "video_url"), referencetest::reference("video", "video_url", 10)}, {}, std::nullopt},
    {"a reference video is no source", kWindow, {.controls = controls({{"start_time", 50}})}, "sea",
     {referencetest::reference("video", "reference_video", 10)}, {}, std::nullopt},
    // 11. Documents and web pages.
    {"a document with thinking off", kThinking, {.controls = controls({{"enable_thinking", false}})}, "sea",
     {referencetest::reference("document", "file_url")}, {}, "Document/page references require thinking and prompt expansion."},
    {"a page with prompt expansion off", kThinking, {.controls = controls({{"enable_prompt_expansion", false}})}, "sea",
     {}, std::string("https://example.org/page"), "Document/page references require thinking and prompt expansion."},
    {"a document without those controls", kThinking, {}, "sea", {referencetest::reference("document", "file_url")}, {},
     std::nullopt},
    {"thinking off without documents or pages", kThinking, {.controls = controls({{"enable_thinking", false}})}, "sea",
     {referencetest::reference("image", "reference_image")}, {}, std::nullopt},
    {"the rule only for the Boolean true", kThinkingAsNumber, {.controls = controls({{"enable_thinking", false}})},
     "sea", {referencetest::reference("document", "file_url")}, {}, std::nullopt},
    // 12. Input plus output.
    {"8 s of references and 5 s fit 13",
     R"({"id":"io","kind":"text_to_video","title":"IO","limits":{"max_input_plus_output_seconds":13}})", {.duration = 5},
     "sea", {referencetest::reference("video", "reference_video", 4.2), referencetest::reference("video", "reference_video", 3.1)}, {},
     std::nullopt},
    {"and exceed 12.5",
     R"({"id":"io","kind":"text_to_video","title":"IO","limits":{"max_input_plus_output_seconds":12.5}})",
     {.duration = 5}, "sea",
     {referencetest::reference("video", "reference_video", 4.2), referencetest::reference("video", "reference_video", 3.1),
      referencetest::reference("video", "reference_video"), referencetest::reference("audio", "reference_audio", 30)},
     {}, "Reference video plus output exceeds the catalog's 12.5-second limit."},
    {"a whole limit keeps a fraction in the message",
     R"({"id":"io","kind":"text_to_video","title":"IO","limits":{"max_input_plus_output_seconds":30}})",
     {.duration = 30}, "sea", {referencetest::reference("video", "reference_video", 0.1)}, {},
     "Reference video plus output exceeds the catalog's 30.0-second limit."},
    {"no duration asked",
     R"({"id":"io","kind":"text_to_video","title":"IO","limits":{"max_input_plus_output_seconds":1}})", {}, "sea",
     {referencetest::reference("video", "reference_video", 40)}, {}, std::nullopt},
    // The first failing check answers.
    {"operation before prompt", kRemover, {.resolution = "1k"}, "", {}, {}, "Cutout serves operation=remove_background."},
    {"prompt length before smart duration", kPromptLimit, {.smartDuration = true}, repeated("a", 11), {}, {},
     "prompt exceeds 10 Unicode characters."},
};

// Holds no state, so the rows are independent tests and a failing one does not stop the others.
class PellamGenerationChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PellamGenerationChecks, AnswersTheFirstProblem) {
    const CheckCase& c = GetParam();
    // The model's JSON is parsed here and not in the table, whose rows are built before main runs,
    // so trouble with a text shows up in the test of its own row.
    const PellamModel model = catalogtest::model(c.model);
    // Nothing equals only nothing, so an unexpected refusal fails as surely as a missing one. The
    // message is compared in full, so a new wording in the check needs the same wording in the
    // table.
    EXPECT_EQ(PellamGeneration::validateParams(model, c.ask, c.prompt, c.references, c.webURL), c.refusal);
}

// GoogleTest numbers these tests by row, so a row put in the middle shifts the numbers after it.
// The printed name is the steadier way to find a case.
INSTANTIATE_TEST_SUITE_P(Cases, PellamGenerationChecks, ::testing::ValuesIn(kCheckCases));

// The catalogue's model choice skips the models the parameter check refuses, reading the plan's
// files and web address.
TEST(PellamGenerationChecks, ModelChoiceUsesTheCheck) {
    // Both models list enable_thinking with both values, and Strict alone carries the document and
    // page rule. An ask with thinking off therefore passes both until a page comes in.
    const PellamCatalog offer = catalogtest::catalog(R"({"models":[
        {"id":"minimax-h3","kind":"text_to_video","title":"Strict","params":{"enable_thinking":[true,false]},
         "limits":{"document_or_web_requires_thinking":true}},
        {"id":"veo-fast","kind":"text_to_video","title":"Loose","params":{"enable_thinking":[true,false]}}]})");
    Ask ask{.controls = controls({{"enable_thinking", false}})};
    // The file list is empty, so the web address alone has to set off the rule.
    PellamReferencePlan withPage{"multimodal", {}, std::string("https://example.org/a")};
    PellamModelChecks checks;
    // The check is made for one plan, whose files and page it reads. A different plan needs a new
    // check, which is why it is made again for the plain plan below.
    checks.parameters = PellamGeneration::parameterCheck(withPage);
    auto chosen = offer.chooseModel("text_to_video", std::nullopt, "", "", ask, withPage, "sea", checks);
    // Stops the test on an empty choice, since reading its title would be undefined.
    ASSERT_TRUE(chosen);
    // Strict refuses a page with thinking off, so the choice has to fall to Loose.
    EXPECT_EQ(chosen->title, "Loose");

    PellamReferencePlan plain{"frames", {}, std::nullopt};
    checks.parameters = PellamGeneration::parameterCheck(plain);
    chosen = offer.chooseModel("text_to_video", std::nullopt, "", "", ask, plain, "sea", checks);
    ASSERT_TRUE(chosen);
    // The same ask without a page gets Strict, which shows that Strict is preferred whenever it is
    // not refused and that Loose won above because of the check.
    EXPECT_EQ(chosen->title, "Strict");

    checks.parameters = PellamGeneration::parameterCheck(plain);
    // A blank prompt is refused by both models, as neither is an image-to-video model with smart
    // duration. With no model left the choice is nothing, not a fallback to a refused one.
    EXPECT_EQ(offer.chooseModel("text_to_video", std::nullopt, "", "", ask, plain, "  ", checks), std::nullopt);
}

}  // namespace
}  // namespace tavlen
