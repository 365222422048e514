#pragma once
// The bounds every tool argument keeps before any tool body reads it: each text by its kind (a
// path, a file name, a word, a word the tool looks up, free text), no path with a control
// character, each time finite and within one shared bound of 100 hours (held where the tool answers a longer
// one itself: clamps it, or compares it with the timeline, a clip or a file).
// These guard against input no reading could make sense of; the JSON type and the range of a value are left to the typed readers and the tool bodies,
// which read "12" as a number, 1 as true or 7 as "7" and clamp, snap or refuse in their own
// words. The router checks a call's arguments once, as they arrived; what a refusal quotes of a
// long argument is shortened here too.
#include "Tavlen/ai/router/AIToolResult.h"
#include "core/coding/TextLimit.h"
#include "core/coding/TimeLimit.h"
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolName.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::AIArgumentBounds {

// A path as the file system takes it (PATH_MAX with its terminator).
inline constexpr std::size_t kMostPathBytes = 4096;
// One file or folder name (NAME_MAX): project, export and recipe names, new names.
inline constexpr std::size_t kMostNameBytes = 255;
// Words the tool takes as they are: languages it hands on (to the recogniser, a model, a voice
// engine), models, microphones, resolutions.
inline constexpr std::size_t kMostWordBytes = 256;
// A word the tool itself looks up or checks against its own list (an id, a project, a track, a
// job, a token, the word of a choice, a colour, a subtitle font, a language to translate into):
// whatever its length, the tool's own refusal answers it, its quote shortened. The bound only
// holds such a word to what a free text may take.
inline constexpr std::size_t kMostLookedUpBytes = 4 * TextLimit::mostCharacters;
// An idempotency key: well past the 128 UTF-16 units the request registry allows (384 bytes at
// most), so that the registry itself words the refusal of a key a little too long.
inline constexpr std::size_t kMostIdempotencyKeyBytes = 4096;
// Free text: on-screen texts, subtitle lines, notes, prompts, queries: what a project keeps in
// one text, so that every text a tool writes opens again whole.
inline constexpr std::size_t kMostTextCharacters = TextLimit::mostCharacters;
// A whole document given as one text (an editing style in Markdown).
inline constexpr std::size_t kMostDocumentCharacters = 100'000;
// Every time a tool takes, in seconds: start, durations, source windows, keyframe times. The
// same bound holds the times a project file, a media probe or a subtitle record brings in.
inline constexpr double kMostSeconds = TimeLimit::maximumSeconds;
// How much of an argument a refusal repeats.
inline constexpr std::size_t kMostQuotedBytes = 200;

enum class Kind { path, name, word, lookedUp, text, document };

// The kind of a text argument under `key`; `parent` is the key of the object holding it.
Kind kind(mcpkit::MCPToolName tool, std::string_view key, std::string_view parent, bool topLevel);
// Whether a number under `key` is a time in seconds.
bool isTime(std::string_view key, std::string_view parent);

// One time held: where it is ("texts[0].number.delay"), what was asked, what is read.
struct HeldTime {
    std::string parameter;
    double requested = 0;
    double held = 0;
};

// The first argument, at any depth, that breaks its bound, as the refusal to answer with;
// nothing when every argument keeps its bounds. Reads the arguments in place: nothing is copied.
// A finite time past the bound that its tool clamps or refuses in its own words is not refused:
// it reaches the tool held (listed in `held` when given), so that the tool answers as it does for
// any time too long, and no body turns it into a frame or sample count that overflows. A time the
// tool clamps is held to the bound; one it compares with the timeline, a clip or a file is held
// within a second past the bound, in the order asked, so that it stays past every time a project
// holds and two far times keep their order.
std::optional<AIToolError> refusal(mcpkit::MCPToolName tool, const mcpkit::JSONValue& arguments,
                                   std::vector<HeldTime>* held = nullptr);
// The arguments with each held time, a number or a number written as text, as its held number.
mcpkit::JSONValue withTimesHeld(const mcpkit::JSONValue& arguments, const std::vector<HeldTime>& held);
// The time that was asked for `parameter` when the body read it held to the bound as `read`.
double requestedTime(const std::vector<HeldTime>& held, std::string_view parameter, double read);
// The answer, or a refusal, that reports a held time as requested ({"parameter", "requested"},
// {"requested": {parameter: ...}}, "requested 86400.0" in an out-of-range refusal) with the time
// that was asked instead. A refusal's words that name the held time as a number ("Keyframe time
// 86400.0 s is outside the clip") name the time asked, written to as many decimals.
mcpkit::JSONValue withHeldTimesQuoted(const mcpkit::JSONValue& payload, const std::vector<HeldTime>& held);
AIToolError withHeldTimesQuoted(const AIToolError& error, const std::vector<HeldTime>& held);

// The arguments without each member, at any depth, whose value is a null its schema does not
// name: for every tool alike such a null reads as leaving the argument out, and no answer
// mentions it. Nothing when the arguments hold none. The values that a tool's strict reader reads
// whole (generate_media's film, save_project's production) keep their nulls, and so do the
// members of a text's or shape's arguments, whose answer lists the limit of each number named.
std::optional<mcpkit::JSONValue> withoutNulls(mcpkit::MCPToolName tool, const mcpkit::JSONValue& arguments);

// The argument as a refusal quotes it: shortened in the middle past kMostQuotedBytes, its
// control characters written as "\u" escapes.
std::string quotedArgument(std::string_view argument);
// The error, or a failure's payload, with every long text argument, and every one that holds a
// control character, that it repeats whole quoted as `quotedArgument` does.
AIToolError withArgumentsQuoted(const AIToolError& error, const mcpkit::JSONValue& arguments);
mcpkit::JSONValue withArgumentsQuoted(const mcpkit::JSONValue& payload, const mcpkit::JSONValue& arguments);

}  // namespace tavlen::AIArgumentBounds
