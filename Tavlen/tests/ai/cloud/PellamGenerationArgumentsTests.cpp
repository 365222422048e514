/*
 * Feeds JSON argument objects to the argument reader and checks either the ask it returns or the
 * message of the error it throws. One table holds both kinds of row, and the alternative held in a
 * row's variant decides which half of the single parameterized test runs. Asks are compared whole,
 * so a field that a row does not name must keep its default. The last rows put several wrong
 * values into one object, which pins the order in which the arguments are read.
 */
#include "Tavlen/ai/cloud/PellamGenerationArguments.h"

#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <gtest/gtest.h>

#include <variant>

namespace tavlen {
namespace {

using Ask = PellamGeneration::Ask;
using mcpkit::JSONValue;

// Must stay above the table: the rows copy this string while the file's globals are initialized,
// which happens in order of definition.
const std::string kNoFallback =
    "Automatic model replacement is disabled. Query the original job; a new generation needs a new approved budget.";

struct ReadCase {
    const char* name;
    const char* arguments;  // JSON object
    std::variant<Ask, std::string> expected;  // the ask, or the refusal's message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Names the element type of the list, so that a row can write its expected controls as nested
// braces.
JSONValue::Object readControls(std::initializer_list<std::pair<const std::string, JSONValue>> members) {
    return members;
}

// Null means different things per key: a null duration sets smartDuration, while a null seed or
// disable_music_track leaves no trace in the ask. Number texts may have blanks around them and an
// exponent, so "\t2.5 " reads as 2.5 and "1e3" as 1000, but "4 2", "0x10", "inf" and "1e999" are
// refused. A false control is kept as false and not dropped like a null one.
const ReadCase kReadCases[] = {
    {"nothing asked", R"({"prompt":"a fox","kind":"image"})", Ask{}},
    // Duration.
    {"a null duration is smart", R"({"duration":null})", Ask{.smartDuration = true}},
    {"auto in any capitals is smart", R"({"duration":"AuTo"})", Ask{.smartDuration = true}},
    {"a numeric text", R"({"duration":"5"})", Ask{.duration = 5}},
    {"a number", R"({"duration":7.5})", Ask{.duration = 7.5}},
    {"a text with a unit", R"({"duration":"5s"})", std::string("duration must be a number.")},
    {"a Boolean duration", R"({"duration":true})", std::string("duration must be a number.")},
    {"a listed duration", R"({"duration":[5]})", std::string("duration must be a number.")},
    // Texts and Booleans of the readers.
    {"resolution and ratio as texts, a number as its text", R"({"resolution":720,"aspect_ratio":"16:9"})",
     Ask{.resolution = "720", .aspectRatio = "16:9"}},
    {"an object resolution", R"({"resolution":{"h":720}})", std::string("resolution must be a string.")},
    {"a Boolean ratio", R"({"aspect_ratio":false})", std::string("aspect_ratio must be a string.")},
    {"music wishes", R"({"instrumental":"FALSE","lyrics":"la","generate_audio":0})",
     Ask{.instrumental = false, .lyrics = "la", .generateAudio = false}},
    {"instrumental 2", R"({"instrumental":2})", std::string("instrumental must be true or false.")},
    {"generate_audio yes", R"({"generate_audio":"yes"})", std::string("generate_audio must be true or false.")},
    // Operation.
    {"the operation in the listed spelling", R"({"operation":"REMOVE_Background"})", Ask{.operation = "remove_background"}},
    {"an unknown operation", R"({"operation":"cut"})",
     std::string("operation must be one of: generate, remove_background.")},
    // Boolean controls.
    {"controls kept as given, false included", R"({"sync_mode":false,"enable_thinking":"TRUE","enable_caption":1,
       "disable_music_track":null})",
     Ask{.controls = readControls({{"sync_mode", false}, {"enable_thinking", true}, {"enable_caption", true}})}},
    {"a control given as 2", R"({"enable_safety_checker":2})",
     std::string("enable_safety_checker must be true or false.")},
    {"a control given as a word", R"({"enable_transcription":"on"})",
     std::string("enable_transcription must be true or false.")},
    // Title.
    {"a title", R"({"title":"Morning sea"})", Ask{.controls = readControls({{"title", "Morning sea"}})}},
    {"a numeric title", R"({"title":12})", Ask{.controls = readControls({{"title", "12"}})}},
    {"a listed title", R"({"title":["a"]})", std::string("title must be a string.")},
    // Numbers of the window and the seed.
    {"a seed text with a leading space", R"({"seed":" 42"})", Ask{.controls = readControls({{"seed", 42}})}},
    {"times as texts and numbers", R"({"start_time":"\t2.5 ","end_time":8,"seed":"1e3"})",
     Ask{.controls = readControls({{"start_time", 2.5}, {"end_time", 8}, {"seed", 1000}})}},
    {"a negative seed reads (the catalogue refuses it)", R"({"seed":"-1"})",
     Ask{.controls = readControls({{"seed", -1}})}},
    {"a seed with a space inside", R"({"seed":"4 2"})", std::string("seed must be a number.")},
    {"a Boolean seed", R"({"seed":true})", std::string("seed must be a number.")},
    {"a hexadecimal seed", R"({"seed":"0x10"})", std::string("seed must be a number.")},
    {"an infinite seed", R"({"seed":"inf"})", std::string("seed must be a number.")},
    {"a seed too large for a double", R"({"seed":"1e999"})", std::string("seed must be a number.")},
    {"an empty start", R"({"start_time":""})", std::string("start_time must be a number.")},
    {"an object end", R"({"end_time":{}})", std::string("end_time must be a number.")},
    {"a null seed is skipped", R"({"seed":null})", Ask{}},
    // Automatic model replacement.
    {"auto_fallback false", R"({"auto_fallback":false})", Ask{}},
    {"auto_fallback true", R"({"auto_fallback":true})", kNoFallback},
    {"auto_fallback as text", R"({"auto_fallback":"True"})", kNoFallback},
    {"auto_fallback 7", R"({"auto_fallback":7})", std::string("auto_fallback must be true or false.")},
    // The first failure in reading order answers.
    {"duration before resolution", R"({"resolution":{},"duration":"x"})", std::string("duration must be a number.")},
    {"operation before the controls", R"({"enable_caption":5,"operation":"x"})",
     std::string("operation must be one of: generate, remove_background.")},
    {"the controls in list order", R"({"enable_thinking":5,"enable_caption":5})",
     std::string("enable_caption must be true or false.")},
    {"title before the numbers", R"({"seed":"x","title":{}})", std::string("title must be a string.")},
    {"start before end before seed", R"({"seed":"x","end_time":"x","start_time":"x"})",
     std::string("start_time must be a number.")},
    {"the numbers before auto_fallback", R"({"auto_fallback":true,"seed":"x"})", std::string("seed must be a number.")},
};

class PellamGenerationReading : public ::testing::TestWithParam<ReadCase> {};

// A row holding an ask must be read without an exception, and one holding a text must throw
// AIToolError with exactly that text.
TEST_P(PellamGenerationReading, ReadsInOrderAndRefusesTheFirstWrongValue) {
    const ReadCase& c = GetParam();
    const AIToolArguments arguments{JSONValue::decode(c.arguments)};
    // get_if gives null when the row holds a message, which leads on to the refusal half below.
    if (const Ask* expected = std::get_if<Ask>(&c.expected)) {
        EXPECT_EQ(PellamGenerationArguments::readArguments(arguments), *expected);
        return;
    }
    try {
        PellamGenerationArguments::readArguments(arguments);
        // Reached only when the reader accepted the arguments; without it a missing refusal would
        // pass unnoticed.
        ADD_FAILURE() << "no refusal";
    } catch (const AIToolError& error) {
        // std::get cannot throw here, because rows that hold an ask have already returned.
        EXPECT_EQ(error.message(), std::get<std::string>(c.expected));
        EXPECT_FALSE(error.details) << "a refusal carries no details";
    }
}

// Tests are numbered by their place in the table, so a row inserted in the middle shifts the
// numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Cases, PellamGenerationReading, ::testing::ValuesIn(kReadCases));

}  // namespace
}  // namespace tavlen
