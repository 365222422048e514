#include "Tavlen/ai/router/AIArgumentBounds.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "mcp-kit/MCPArgumentCheck.h"
#include "platform/text/ControlCharacters.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

namespace tavlen::AIArgumentBounds {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

template <std::size_t N>
bool among(std::string_view key, const std::string_view (&names)[N]) {
    for (std::string_view name : names)
        if (key == name) return true;
    return false;
}

// Files and folders, local or (for the generation tools) a web page.
constexpr std::string_view kPathKeys[] = {"path", "file", "files", "folder", "to", "clone_from", "video", "subtitles",
                                          "image", "last_image", "audio", "document", "web_url", "reference_images",
                                          "reference_videos", "reference_audio", "resume", "asset_url"};
constexpr std::string_view kNameKeys[] = {"name", "new_name", "version", "title"};
constexpr std::string_view kWordKeys[] = {"idempotency_key", "language", "source_language", "model", "resolution",
                                          "aspect_ratio"};
// Words the tool looks up itself (ids, projects, tracks, jobs, tokens, voices, the languages the
// translator lists, the microphones and windows a recording matches): each answered in the tool's own words whatever its length.
constexpr std::string_view kLookedUpKeys[] = {"project", "confirm_token", "quote_token", "id", "ids", "delete",
                                              "merge", "track", "target_language", "translate_to", "voice",
                                              "section", "microphone", "window"};
constexpr std::string_view kLanguageKeys[] = {"language", "source_language", "target_language", "translate_to"};
// The colours of a subtitle style are named after what they paint.
constexpr std::string_view kColourKeys[] = {"box", "outline", "shadow", "highlight"};

constexpr std::string_view kTimeKeys[] = {"start", "end", "duration", "time", "times", "from", "to", "at", "source_in",
                                          "source_out", "fade_in", "fade_out", "seconds", "delay", "countdown",
                                          "min_silence", "pause_left", "remove_pauses", "hit_at", "clone_start",
                                          "wait_seconds", "start_time", "end_time"};
constexpr std::string_view kTimeSuffixes[] = {"_duration", "_seconds", "_time", "_times"};

// One step from the arguments' top to the value being read.
using Step = std::variant<std::string_view, std::size_t>;

// The path as a refusal names it ("clips[0].start"), or with every list index written as "[]"
// (`shape`), as the table of compared times lists it.
std::string pathText(const std::vector<Step>& steps, bool shape = false) {
    std::string out;
    for (const Step& step : steps) {
        if (const auto* name = std::get_if<std::string_view>(&step)) {
            if (!out.empty()) out += '.';
            out += *name;
        } else if (shape) {
            out += "[]";
        } else {
            // Appended piece by piece: g++ 12 takes "[" + text + "]" for an overflowing copy
            // when the unity batch inlines it (a false -Wstringop-overflow).
            out += '[';
            out += std::to_string(std::get<std::size_t>(step));
            out += ']';
        }
    }
    return out;
}

const JSONValue* alternative(const JSONValue* schema, std::string_view member) {
    if (!schema) return nullptr;
    if (const JSONValue* found = (*schema)[member]) return found;
    for (std::string_view group : {"anyOf", "oneOf"})
        if (const JSONValue* options = (*schema)[group]; options && options->arrayValue())
            for (const JSONValue& option : *options->arrayValue())
                if (const JSONValue* found = option[member]) return found;
    return nullptr;
}

const JSONValue* propertySchema(const JSONValue* schema, std::string_view name) {
    const JSONValue* properties = alternative(schema, "properties");
    return properties ? (*properties)[name] : nullptr;
}

bool typeAllows(const JSONValue* schema, std::string_view wanted) {
    const JSONValue* type = alternative(schema, "type");
    if (!type) return false;
    if (const std::string* one = type->stringValue()) return *one == wanted;
    if (const JSONValue::Array* many = type->arrayValue())
        for (const JSONValue& each : *many)
            if (const std::string* name = each.stringValue(); name && *name == wanted) return true;
    return false;
}

bool takesNumber(const JSONValue* schema) { return typeAllows(schema, "number") || typeAllows(schema, "integer"); }

// Every JSON type the schema names at one place, its alternatives' included.
std::vector<std::string_view> schemaTypes(const JSONValue* schema) {
    std::vector<std::string_view> out;
    auto add = [&](const JSONValue* type) {
        if (!type) return;
        if (const std::string* one = type->stringValue()) out.push_back(*one);
        if (const JSONValue::Array* many = type->arrayValue())
            for (const JSONValue& each : *many)
                if (const std::string* name = each.stringValue()) out.push_back(*name);
    };
    if (!schema) return out;
    add((*schema)["type"]);
    for (std::string_view group : {"anyOf", "oneOf"})
        if (const JSONValue* options = (*schema)[group]; options && options->arrayValue())
            for (const JSONValue& option : *options->arrayValue()) add(option["type"]);
    return out;
}

// Whether a schema describes an absolute path ("pattern": "^/").
bool describesPath(const JSONValue* schema) {
    const JSONValue* pattern = alternative(schema, "pattern");
    const std::string* text = pattern ? pattern->stringValue() : nullptr;
    return text && *text == "^/";
}

// A time beyond the bound that the tool itself clamps or refuses in its own words is held to the
// bound instead of refused: its schema bounds it within the bound, or the tool brings it onto the
// timeline (a seek lands on the timeline's end).
// The times each tool compares with the timeline, a clip or its file, or answers as a range, in
// its own words: "position[].time" stands for the time of every entry of "position".
struct ComparedTime {
    MCPToolName tool;
    std::string_view path;
};
constexpr ComparedTime kComparedTimes[] = {
    {MCPToolName::getSubtitles, "start"},
    {MCPToolName::getSubtitles, "end"},
    {MCPToolName::inspectVideo, "from"},
    {MCPToolName::inspectVideo, "to"},
    {MCPToolName::look, "time"},
    {MCPToolName::look, "times[]"},
    {MCPToolName::look, "from"},
    {MCPToolName::look, "to"},
    {MCPToolName::look, "source_in"},
    {MCPToolName::look, "source_out"},
    {MCPToolName::listen, "from"},
    {MCPToolName::listen, "to"},
    {MCPToolName::listen, "source_in"},
    {MCPToolName::listen, "source_out"},
    {MCPToolName::splitClip, "time"},
    {MCPToolName::setKeyframes, "opacity[].time"},
    {MCPToolName::setKeyframes, "position[].time"},
    {MCPToolName::setKeyframes, "rotation[].time"},
    {MCPToolName::setKeyframes, "scale[].time"},
    {MCPToolName::editClip, "source_in"},
    {MCPToolName::editClip, "source_out"},
    {MCPToolName::editClip, "markers[].time"},
    {MCPToolName::editClips, "clips[].source_in"},
    {MCPToolName::editClips, "clips[].source_out"},
    {MCPToolName::editClips, "clips[].markers[].time"},
    {MCPToolName::addClips, "clips[].source_in"},
    {MCPToolName::addClips, "clips[].source_out"},
    {MCPToolName::editClip, "volume_curve[].time"},
    {MCPToolName::editClips, "clips[].volume_curve[].time"},
    {MCPToolName::transcribe, "from"},
    {MCPToolName::transcribe, "to"},
    {MCPToolName::transcribe, "source_in"},
    {MCPToolName::transcribe, "source_out"},
    {MCPToolName::cutSpeech, "keep[].start"},
    {MCPToolName::cutSpeech, "keep[].end"},
    {MCPToolName::cutSpeech, "remove[].start"},
    {MCPToolName::cutSpeech, "remove[].end"},
};

enum class Hold { refused, toTheBound, inOrder };

// How a time past the bound reaches its tool: refused here; held to the bound, where the tool
// clamps it (its schema bounds it within the bound) or a seek lands on the timeline's end; or held
// just past the bound in the order asked, where the tool compares it, so that two far times keep
// their order (a window from 1e5 to 2e5 stays a window that starts after every clip).
Hold howHeld(MCPToolName tool, const std::vector<Step>& steps, const JSONValue* schema) {
    if (const JSONValue* bound = alternative(schema, "maximum"))
        if (const auto most = bound->doubleValue(); most && *most < kMostSeconds) return Hold::toTheBound;
    const std::string shape = pathText(steps, true);
    if (tool == MCPToolName::seek && shape == "time") return Hold::toTheBound;
    for (const ComparedTime& compared : kComparedTimes)
        if (compared.tool == tool && compared.path == shape) return Hold::inOrder;
    return Hold::refused;
}

// A finite time past the bound brought within one second past it, in order: every time a project,
// a clip or a file holds (at most 100 hours) stays below it, and no arithmetic on it overflows.
double heldInOrder(double seconds) {
    const double past = kMostSeconds + 1.0 - kMostSeconds / std::fabs(seconds);
    return seconds < 0 ? -past : past;
}

// The seconds of save_project's production plan are the plan reader's: it reads each cue time,
// review and seam sample time and anchor time strictly, refuses one past 86400 s, negative or
// written as text under its path in the plan and in the plan's words, and turns none into a count.
// A render's params are model parameters that reader leaves as given: they keep the shared bound.
bool isPlanSecond(MCPToolName tool, const std::vector<Step>& steps) {
    if (tool != MCPToolName::saveProject || steps.empty()) return false;
    const auto* top = std::get_if<std::string_view>(&steps[0]);
    if (!top || *top != "production") return false;
    for (const Step& step : steps)
        if (const auto* name = std::get_if<std::string_view>(&step); name && *name == "params") return false;
    return true;
}

struct Walk {
    MCPToolName tool;
    std::vector<Step> steps;
    // The times held to the bound, where they are, when the caller collects them.
    std::vector<HeldTime>* held = nullptr;

    std::optional<AIToolError> text(const std::string& value, std::string_view key, std::string_view parent,
                                    const JSONValue* schema) const {
        const bool choice = alternative(schema, "enum") != nullptr;
        // The word of a choice is checked against the choice's own list.
        const Kind k = choice                ? Kind::lookedUp
                       : describesPath(schema) ? Kind::path
                                               : kind(tool, key, parent, steps.size() == 1);
        if (k == Kind::text || k == Kind::document) {
            const std::size_t most = k == Kind::text ? kMostTextCharacters : kMostDocumentCharacters;
            if (value.size() <= most) return std::nullopt;
            // Four bytes at most per character: past that the text is too long uncounted.
            if (value.size() > 4 * most)
                return AIToolArguments::tooLong(pathText(steps), value.size(), "bytes", most, "characters");
            if (const std::size_t count = TextLimit::characters(value); count > most)
                return AIToolArguments::tooLong(pathText(steps), count, "characters", most);
            return std::nullopt;
        }
        const std::size_t most = k == Kind::path                                    ? kMostPathBytes
                                 : k == Kind::name                                  ? kMostNameBytes
                                 : k == Kind::lookedUp                              ? kMostLookedUpBytes
                                 : key == "idempotency_key" && steps.size() == 1 ? kMostIdempotencyKeyBytes
                                                                                    : kMostWordBytes;
        if (value.size() > most) return AIToolArguments::tooLong(pathText(steps), value.size(), "bytes", most);
        // A NUL would cut the path short and open another file: refused before anything opens,
        // the whole path quoted with its controls escaped.
        if (k == Kind::path && platform::text::holdsTerminalControl(value))
            return AIToolError(pathText(steps) + " holds a control character (a NUL, a line break, a tab or the like), "
                               "which no file path holds: \"" + platform::text::shownText(value, kMostPathBytes) +
                               "\". Nothing was opened; give the path without it.");
        // A language reaches the recogniser, the translator and the files they write: one with a
        // control character would start a job that names nothing real.
        if (among(key, kLanguageKeys) && platform::text::holdsControlCharacter(value))
            return AIToolError("The language \"" + platform::text::shownText(value, kMostWordBytes) +
                               "\" holds a control character (a line break, a tab, a mark that reorders the text or the "
                               "like), which no language code holds. Nothing was started; use a code such as \"en\", or "
                               "\"auto\".");
        return std::nullopt;
    }

    std::optional<AIToolError> time(double seconds, const JSONValue* schema) const {
        if (isPlanSecond(tool, steps)) return std::nullopt;
        if (std::isfinite(seconds) && std::fabs(seconds) <= kMostSeconds) return std::nullopt;
        if (const Hold hold = std::isfinite(seconds) ? howHeld(tool, steps, schema) : Hold::refused;
            hold != Hold::refused) {
            if (held)
                held->push_back({pathText(steps), seconds,
                                 hold == Hold::inOrder ? heldInOrder(seconds) : TimeLimit::clamped(seconds)});
            return std::nullopt;
        }
        // Every time a tool takes lies on a timeline or in a source file: none before 0. Where
        // the tool's own schema bounds the value tighter, the refusal quotes those bounds, so
        // that the value it suggests is one the tool takes.
        double lowest = 0.0, highest = kMostSeconds;
        if (const auto bound = schemaBound(schema, "minimum"); bound && *bound > lowest && *bound <= highest)
            lowest = *bound;
        if (const auto bound = schemaBound(schema, "maximum"); bound && *bound < highest && *bound >= lowest)
            highest = *bound;
        return invalidParameterError(pathText(steps), lowest, highest, seconds);
    }

    static std::optional<double> schemaBound(const JSONValue* schema, std::string_view member) {
        const JSONValue* bound = alternative(schema, member);
        const auto value = bound ? bound->doubleValue() : std::nullopt;
        return value && std::isfinite(*value) ? value : std::nullopt;
    }

    std::optional<AIToolError> visit(const JSONValue& value, std::string_view key, std::string_view parent,
                                     const JSONValue* schema, std::size_t depth) {
        // Arguments come from parsed JSON, whose depth is bounded; this guards hand-built values.
        if (depth > 2 * JSONValue::maximumDepth) return std::nullopt;
        if (const std::string* textValue = value.stringValue()) {
            if (auto refused = text(*textValue, key, parent, schema)) return refused;
            // A time written as text ("12") is read as the number reader reads it.
            if (isTime(key, parent) && takesNumber(schema))
                if (auto seconds = AIToolArguments::numberValue(value)) return time(*seconds, schema);
            return std::nullopt;
        }
        if (auto number = value.doubleValue()) {
            // A number where the schema wants a text is read as that text, not as a time.
            if (isTime(key, parent) && (!schema || takesNumber(schema) || !typeAllows(schema, "string")))
                return time(*number, schema);
            return std::nullopt;
        }
        if (const JSONValue::Array* elements = value.arrayValue()) {
            const JSONValue* items = alternative(schema, "items");
            for (std::size_t i = 0; i < elements->size(); ++i) {
                steps.emplace_back(i);
                auto refused = visit((*elements)[i], key, parent, items, depth + 1);
                steps.pop_back();
                if (refused) return refused;
            }
            return std::nullopt;
        }
        if (const JSONValue::Object* members = value.objectValue()) {
            for (const auto& [name, member] : *members) {
                if (name.size() > kMostWordBytes)
                    return AIToolError("A parameter name is too long (" + std::to_string(name.size()) +
                                       " bytes; at most " + std::to_string(kMostWordBytes) + "): \"" +
                                       quotedArgument(name) + "\". Nothing was done.");
                steps.emplace_back(std::string_view(name));
                auto refused = visit(member, name, key, propertySchema(schema, name), depth + 1);
                steps.pop_back();
                if (refused) return refused;
            }
        }
        return std::nullopt;
    }
};

// Every text argument longer than a quote or holding a control character (which a quote shows
// escaped: a NUL would end the refusal for many readers), longest first, so that a shorter one
// inside a longer one does not break the longer one's match.
void longTexts(const JSONValue& value, std::vector<const std::string*>& out, std::size_t depth) {
    if (depth > 2 * JSONValue::maximumDepth) return;
    if (const std::string* text = value.stringValue()) {
        if (text->size() > kMostQuotedBytes || platform::text::holdsControlCharacter(*text)) out.push_back(text);
    } else if (const JSONValue::Array* elements = value.arrayValue()) {
        for (const JSONValue& element : *elements) longTexts(element, out, depth + 1);
    } else if (const JSONValue::Object* members = value.objectValue()) {
        for (const auto& [name, member] : *members) longTexts(member, out, depth + 1);
    }
}

std::string withQuotes(std::string text, const std::vector<const std::string*>& arguments) {
    for (const std::string* argument : arguments) {
        if (text.size() < argument->size()) continue;
        const std::string shortened = quotedArgument(*argument);
        for (std::size_t at = text.find(*argument); at != std::string::npos;
             at = text.find(*argument, at + shortened.size()))
            text.replace(at, argument->size(), shortened);
    }
    return text;
}

JSONValue withQuotes(const JSONValue& value, const std::vector<const std::string*>& arguments, std::size_t depth) {
    if (depth > 2 * JSONValue::maximumDepth) return value;
    if (const std::string* text = value.stringValue()) return JSONValue(withQuotes(*text, arguments));
    if (const JSONValue::Array* elements = value.arrayValue()) {
        JSONValue::Array out;
        out.reserve(elements->size());
        for (const JSONValue& element : *elements) out.push_back(withQuotes(element, arguments, depth + 1));
        return JSONValue(std::move(out));
    }
    if (const JSONValue::Object* members = value.objectValue()) {
        JSONValue::Object out;
        for (const auto& [name, member] : *members) out.emplace(name, withQuotes(member, arguments, depth + 1));
        return JSONValue(std::move(out));
    }
    return value;
}

}  // namespace

Kind kind(MCPToolName tool, std::string_view key, std::string_view parent, bool topLevel) {
    if (tool == MCPToolName::saveRecipe && key == "text" && topLevel) return Kind::document;
    if (among(key, kPathKeys)) return Kind::path;
    if (among(key, kNameKeys)) return Kind::name;
    if (among(key, kWordKeys)) return Kind::word;
    // A colour is read against the colour names; a subtitle font against the fonts that burn.
    if (among(key, kLookedUpKeys) || endsWith(key, "_id") || endsWith(key, "_ids") || endsWith(key, "color") ||
        (parent == "style" && (among(key, kColourKeys) || key == "font")))
        return Kind::lookedUp;
    if (key == "font") return Kind::word;
    return Kind::text;
}

bool isTime(std::string_view key, std::string_view parent) {
    // A rolling number's from and to are the values it counts between.
    if (parent == "number" && (key == "from" || key == "to")) return false;
    if (among(key, kTimeKeys)) return true;
    for (std::string_view suffix : kTimeSuffixes)
        if (endsWith(key, suffix)) return true;
    return false;
}

std::optional<AIToolError> refusal(MCPToolName tool, const JSONValue& arguments, std::vector<HeldTime>* held) {
    Walk walk{tool, {}, held};
    return walk.visit(arguments, "", "", &mcpkit::MCPArgumentCheck::sharedCheckingSchema(tool), 0);
}

namespace {

// The value with each held time, by its path, replaced by its held number.
JSONValue withHeld(const JSONValue& value, const std::vector<HeldTime>& held, std::vector<Step>& steps,
                   std::size_t depth) {
    if (depth > 2 * JSONValue::maximumDepth) return value;
    if (!steps.empty() && (value.stringValue() || value.doubleValue()))
        for (const HeldTime& time : held)
            if (time.parameter == pathText(steps)) return JSONValue(time.held);
    if (const JSONValue::Array* elements = value.arrayValue()) {
        JSONValue::Array out;
        out.reserve(elements->size());
        for (std::size_t i = 0; i < elements->size(); ++i) {
            steps.emplace_back(i);
            out.push_back(withHeld((*elements)[i], held, steps, depth + 1));
            steps.pop_back();
        }
        return JSONValue(std::move(out));
    }
    if (const JSONValue::Object* members = value.objectValue()) {
        JSONValue::Object out;
        for (const auto& [name, member] : *members) {
            steps.emplace_back(std::string_view(name));
            out.emplace(name, withHeld(member, held, steps, depth + 1));
            steps.pop_back();
        }
        return JSONValue(std::move(out));
    }
    return value;
}

bool isHeld(const JSONValue& value, const HeldTime& time) { return value.doubleValue() == time.held; }

// The answer with each report of a held time naming what was asked: an entry {"parameter",
// "requested"}, and a "requested" object of the arguments read, keyed by parameter.
// The parameter of a refusal's details as its entry names it: "clips[1].source_in" for a
// batch's entry beside its batch and index, else the parameter as it stands.
std::string entryParameter(const JSONValue& details, const std::string& parameter) {
    const std::string* batch = details.stringMember("batch");
    const JSONValue* index = details["index"];
    if (!batch || !index || !index->doubleValue()) return parameter;
    return *batch + "[" + std::to_string(static_cast<long long>(*index->doubleValue())) + "]." + parameter;
}

JSONValue withRequestedQuoted(const JSONValue& value, const std::vector<HeldTime>& held, std::size_t depth) {
    if (depth > 2 * JSONValue::maximumDepth) return value;
    if (const JSONValue::Array* elements = value.arrayValue()) {
        JSONValue::Array out;
        out.reserve(elements->size());
        for (const JSONValue& element : *elements) out.push_back(withRequestedQuoted(element, held, depth + 1));
        return JSONValue(std::move(out));
    }
    const JSONValue::Object* members = value.objectValue();
    if (!members) return value;
    JSONValue::Object out;
    for (const auto& [name, member] : *members) out.emplace(name, withRequestedQuoted(member, held, depth + 1));
    const std::string* parameter = value.stringMember("parameter");
    const JSONValue* requested = value["requested"];
    if (!requested) return JSONValue(std::move(out));
    // A batch's refusal names the parameter as its entry has it, beside the batch and the index.
    const std::string named = parameter ? entryParameter(value, *parameter) : std::string();
    for (const HeldTime& time : held) {
        if (parameter && (*parameter == time.parameter || named == time.parameter) && isHeld(*requested, time))
            out["requested"] = time.requested;
        if (const JSONValue* asked = (*requested)[time.parameter]; asked && requested->isObject() && isHeld(*asked, time)) {
            JSONValue::Object quoted = *out["requested"].objectValue();
            quoted[time.parameter] = time.requested;
            out["requested"] = JSONValue(std::move(quoted));
        }
    }
    return JSONValue(std::move(out));
}

}  // namespace

JSONValue withTimesHeld(const JSONValue& arguments, const std::vector<HeldTime>& held) {
    if (held.empty()) return arguments;
    std::vector<Step> steps;
    return withHeld(arguments, held, steps, 0);
}

double requestedTime(const std::vector<HeldTime>& held, std::string_view parameter, double read) {
    for (const HeldTime& time : held)
        if (time.parameter == parameter && time.held == read) return time.requested;
    return read;
}

JSONValue withHeldTimesQuoted(const JSONValue& payload, const std::vector<HeldTime>& held) {
    return held.empty() ? payload : withRequestedQuoted(payload, held, 0);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The asked time written as the words wrote the held one: to `decimals` places, or as the
// out-of-range refusals write a number too long for places.
std::string writtenLike(double requested, std::size_t decimals) {
    if (std::fabs(requested) >= 1e15) return messageNumber(requested);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(decimals), requested);
    return buffer;
}

// The words with each number that reads as a held time ("86400.0", "86400.00 s", "-86400")
// written as the time asked, one held time per number, in the order held.
std::string withHeldNumbersQuoted(std::string text, const std::vector<HeldTime>& held) {
    std::vector<bool> used(held.size(), false);
    for (std::size_t at = 0; at < text.size();) {
        const bool starts = isDigit(text[at]) && (at == 0 || (!isDigit(text[at - 1]) && text[at - 1] != '.' &&
                                                             !std::isalpha(static_cast<unsigned char>(text[at - 1]))));
        if (!starts) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && isDigit(text[end])) ++end;
        std::size_t decimals = 0;
        if (end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1])) {
            const std::size_t point = end++;
            while (end < text.size() && isDigit(text[end])) ++end;
            decimals = end - point - 1;
        }
        const bool negative = at > 0 && text[at - 1] == '-';
        const std::size_t from = negative ? at - 1 : at;
        const double read = std::strtod(text.substr(from, end - from).c_str(), nullptr);
        const double slack = 0.5 * std::pow(10.0, -static_cast<double>(decimals)) + 1e-9;
        std::size_t replaced = std::string::npos;
        for (std::size_t i = 0; i < held.size() && replaced == std::string::npos; ++i)
            if (!used[i] && held[i].held != held[i].requested && std::fabs(read - held[i].held) <= slack) {
                used[i] = true;
                // Written as the refusals write a number (messageNumber), or to the places given.
                const bool asNumber = text.compare(from, end - from, messageNumber(held[i].held)) == 0;
                const std::string asked =
                    asNumber ? messageNumber(held[i].requested) : writtenLike(held[i].requested, decimals);
                text.replace(from, end - from, asked);
                replaced = from + asked.size();
            }
        at = replaced == std::string::npos ? end : replaced;
    }
    return text;
}

}  // namespace

AIToolError withHeldTimesQuoted(const AIToolError& error, const std::vector<HeldTime>& held) {
    if (held.empty()) return error;
    std::string message = error.message();
    const std::string* parameter = error.details ? error.details->stringMember("parameter") : nullptr;
    std::vector<HeldTime> rest;
    for (const HeldTime& time : held) {
        const std::string said = "requested " + messageNumber(time.held);
        const std::size_t at = parameter && *parameter == time.parameter ? message.find(said) : std::string::npos;
        if (at != std::string::npos)
            message.replace(at, said.size(), "requested " + messageNumber(time.requested));
        else
            rest.push_back(time);
    }
    // Words of the tool's own that name the time it read ("Keyframe time 86400.0 s is outside
    // the clip") name the time that was asked; a range refusal of another parameter names its own.
    bool another = false;
    if (parameter && rest.size() == held.size()) {
        const std::string named = entryParameter(*error.details, *parameter);
        another = std::none_of(held.begin(), held.end(), [&](const HeldTime& time) { return time.parameter == named; });
    }
    if (!another) message = withHeldNumbersQuoted(std::move(message), rest);
    if (!error.details) return AIToolError(std::move(message));
    return AIToolError(std::move(message), withRequestedQuoted(*error.details, held, 0));
}

namespace {

// A top-level member of a text's or shape's arguments (or of an entry of set_texts or
// set_shapes): its answer lists the limit of each number the AI named, null as well, and its
// readers take such a null as the member left out.
bool isOverlayMember(MCPToolName tool, const std::vector<Step>& steps) {
    if (tool == MCPToolName::setText || tool == MCPToolName::setShape) return steps.size() == 1;
    if (tool != MCPToolName::setTexts && tool != MCPToolName::setShapes) return false;
    const auto* list = std::get_if<std::string_view>(&steps[0]);
    return steps.size() == 3 && list && *list == (tool == MCPToolName::setTexts ? "texts" : "shapes") &&
           std::holds_alternative<std::size_t>(steps[1]);
}

// The arguments whose tool words their nulls itself: save_project refuses an expected_revision
// without a production, null included. The film of generate_media and the production of
// save_project go whole to their strict readers, which tell a null from a member left out at any
// depth (a render's "params": null is no object, a continuous cut that carries "reason": null no
// continuous cut, "sound_cues": null no list), so nothing inside them is touched either. An
// official submission's "seam_review": null is an acknowledgement given as no object, which its
// reader refuses as such rather than as a review never sent.
bool keepsItsNull(MCPToolName tool, const std::vector<Step>& steps) {
    if (steps.size() != 1) return false;
    const auto* key = std::get_if<std::string_view>(&steps[0]);
    return key && ((tool == MCPToolName::saveProject && (*key == "expected_revision" || *key == "production")) ||
                   (tool == MCPToolName::generateMedia && (*key == "film" || *key == "seam_review")));
}

// Whether a null here is a value of its own: its schema names the type null.
bool takesNull(const JSONValue* schema) {
    const std::vector<std::string_view> types = schemaTypes(schema);
    return std::find(types.begin(), types.end(), "null") != types.end();
}

// Whether the value holds, at any depth, a member whose value is a null no schema names (outside
// the arguments whose tool reads their nulls itself, and but for a text's or shape's own
// members); the value without them in `copy` when it is given. A list keeps its places.
bool collectNulls(MCPToolName tool, const JSONValue& value, const JSONValue* schema, std::vector<Step>& steps,
                  JSONValue* copy, std::size_t depth) {
    if (depth > 2 * JSONValue::maximumDepth) return false;
    bool found = false;
    if (const JSONValue::Object* members = value.objectValue()) {
        JSONValue::Object kept;
        for (const auto& [name, member] : *members) {
            const JSONValue* memberSchema = propertySchema(schema, name);
            steps.emplace_back(std::string_view(name));
            if (keepsItsNull(tool, steps)) {
                if (copy) kept.emplace(name, member);
            } else if (member.isNull() && !takesNull(memberSchema) && !isOverlayMember(tool, steps) &&
                       (memberSchema || (steps.size() == 1 && name == "project"))) {
                found = true;
            } else {
                JSONValue inner;
                const bool innerFound =
                    collectNulls(tool, member, memberSchema, steps, copy ? &inner : nullptr, depth + 1);
                found = found || innerFound;
                if (copy) kept.emplace(name, innerFound ? std::move(inner) : member);
            }
            steps.pop_back();
        }
        if (copy) *copy = JSONValue(std::move(kept));
    } else if (const JSONValue::Array* elements = value.arrayValue()) {
        const JSONValue* items = alternative(schema, "items");
        JSONValue::Array kept;
        for (std::size_t i = 0; i < elements->size(); ++i) {
            steps.emplace_back(i);
            JSONValue inner;
            const bool innerFound =
                collectNulls(tool, (*elements)[i], items, steps, copy ? &inner : nullptr, depth + 1);
            found = found || innerFound;
            if (copy) kept.push_back(innerFound ? std::move(inner) : (*elements)[i]);
            steps.pop_back();
        }
        if (copy) *copy = JSONValue(std::move(kept));
    }
    return found;
}

}  // namespace

std::optional<JSONValue> withoutNulls(MCPToolName tool, const JSONValue& arguments) {
    std::vector<Step> steps;
    const JSONValue* schema = &mcpkit::MCPArgumentCheck::sharedCheckingSchema(tool);
    if (!collectNulls(tool, arguments, schema, steps, nullptr, 0)) return std::nullopt;
    JSONValue copy;
    collectNulls(tool, arguments, schema, steps, &copy, 0);
    return copy;
}

std::string quotedArgument(std::string_view argument) {
    return platform::text::shownText(argument, kMostQuotedBytes);
}

namespace {

std::vector<const std::string*> longTextsOf(const JSONValue& arguments) {
    std::vector<const std::string*> texts;
    longTexts(arguments, texts, 0);
    std::sort(texts.begin(), texts.end(),
              [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    return texts;
}

}  // namespace

AIToolError withArgumentsQuoted(const AIToolError& error, const JSONValue& arguments) {
    const std::vector<const std::string*> texts = longTextsOf(arguments);
    if (texts.empty()) return error;
    std::optional<JSONValue> details;
    if (error.details) details = withQuotes(*error.details, texts, 0);
    return AIToolError(withQuotes(error.message(), texts), std::move(details));
}

JSONValue withArgumentsQuoted(const JSONValue& payload, const JSONValue& arguments) {
    const std::vector<const std::string*> texts = longTextsOf(arguments);
    return texts.empty() ? payload : withQuotes(payload, texts, 0);
}

}  // namespace tavlen::AIArgumentBounds
