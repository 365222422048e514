/*
 * Reads a smoke script from JSON into SmokeStep values. decodeScript parses the text and hands
 * each array element to decodeStep, which finds the action and then reads the optional fields
 * through small typed readers. The first wrong field ends the reading: wrongStep throws with the
 * step and key named, and the steps read so far are discarded. The length of a position and the
 * spelling of modifier words are not checked here but left to point and modifierFlags.
 */
#include "Tavlen/dev/smoke/SmokeStep.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>

namespace tavlen {

namespace {

using Json = nlohmann::json;

// The names must stand in the order of SmokeStep::Action, because rawValue and fromRaw convert by
// position: "seek" at index 3 is Action::seek. A new action goes into both at the same place and
// raises kActionCount. Too many names fail to compile, but too few leave null pointers at the end,
// which fromRaw would then compare.
constexpr std::array<const char*, SmokeStep::kActionCount> kSmokeActionNames = {
    "wait", "settle", "window", "seek", "play", "pause", "click", "drag", "scroll", "key",
    "hit", "focus", "toggles", "open", "menu", "zoom", "copy", "cut", "paste", "add",
    "show", "projectWindow", "undo", "closeWindow", "perfReset", "perf", "state", "snapshot", "quit"};

// Takes the index from 0 and shows it from 1, so index 0 reads as step 1. Being [[noreturn]], it
// can end a reader that has no value to return.
[[noreturn]] void wrongStep(std::size_t index, const std::string& key, const std::string& why) {
    throw SmokeScriptError("第 " + std::to_string(index + 1) + " 步的 " + key + "：" + why);
}

std::string typeName(const Json& v) { return v.type_name(); }

// Whole numbers are accepted too, 3 becoming 3.0, but nothing is converted from other types: "3"
// and true are refused.
double number(const Json& v, std::size_t index, const std::string& key) {
    if (!v.is_number()) wrongStep(index, key, std::string("要是数字，不是 ") + typeName(v));
    const double d = v.get<double>();
    if (!std::isfinite(d)) wrongStep(index, key, "要是有限的数字");
    return d;
}

std::int64_t whole(const Json& v, std::size_t index, const std::string& key) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) wrongStep(index, key, "太大");
        return static_cast<std::int64_t>(u);
    }
    // A whole number written as 3.0 reads as one; 2.5 does not.
    if (v.is_number_float()) {
        // The bound stays below 2^53, about 9.007e15, up to which a double holds every whole
        // number exactly; the cast therefore cannot change the value.
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    }
    // A number is shown by its value, such as 2.5, and another type by its name, such as string.
    wrongStep(index, key, std::string("要是整数，不是 ") + (v.is_number() ? v.dump() : typeName(v)));
}

std::string text(const Json& v, std::size_t index, const std::string& key) {
    if (!v.is_string()) wrongStep(index, key, std::string("要是文字，不是 ") + typeName(v));
    return v.get<std::string>();
}

bool boolean(const Json& v, std::size_t index, const std::string& key) {
    if (!v.is_boolean()) wrongStep(index, key, std::string("要是 true 或 false，不是 ") + typeName(v));
    return v.get<bool>();
}

// The element's place is added to the key, so that "at": [10, "x"] is reported under at[1]. An
// empty array is accepted.
std::vector<double> numbers(const Json& v, std::size_t index, const std::string& key) {
    if (!v.is_array()) wrongStep(index, key, std::string("要是数字的数组，不是 ") + typeName(v));
    std::vector<double> out;
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(number(v[i], index, key + "[" + std::to_string(i) + "]"));
    return out;
}

std::vector<std::string> texts(const Json& v, std::size_t index, const std::string& key) {
    if (!v.is_array()) wrongStep(index, key, std::string("要是文字的数组，不是 ") + typeName(v));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(text(v[i], index, key + "[" + std::to_string(i) + "]"));
    return out;
}

// Reads one step or throws. A key set to null counts as absent, which is an error for "action" and
// leaves another field empty.
SmokeStep decodeStep(const Json& object, std::size_t index) {
    if (!object.is_object()) throw SmokeScriptError("第 " + std::to_string(index + 1) + " 步要是对象，不是 " + typeName(object));
    SmokeStep step;
    const auto actionAt = object.find("action");
    if (actionAt == object.end() || actionAt->is_null()) wrongStep(index, "action", "缺了");
    const std::string name = text(*actionAt, index, "action");
    const auto action = SmokeStep::fromRaw(name);
    // Quotes at most the first 60 bytes of the name, to keep the message short.
    if (!action) wrongStep(index, "action", "不认识「" + name.substr(0, 60) + "」");
    step.action = *action;

    // Each present, non-null key is read with its row's type; keys the record lacks are ignored.
    auto present = [&](const char* key) -> const Json* {
        // The pointer leads into `object` itself, so it is valid only while that object lives
        // unchanged.
        const auto at = object.find(key);
        return at == object.end() || at->is_null() ? nullptr : &*at;
    };
    // The field table: each key with its member, by type.
    using Number = std::optional<double> SmokeStep::*;
    using Position = std::optional<std::vector<double>> SmokeStep::*;
    using Whole = std::optional<std::int64_t> SmokeStep::*;
    using Text = std::optional<std::string> SmokeStep::*;
    using Switch = std::optional<bool> SmokeStep::*;
    // Each row ties a key to the member it fills, so {"hold": 0.5} sets step.hold through the
    // member pointer. A new field needs a row in the table of its type; without one its key is
    // ignored silently, like an unknown key.
    static const std::pair<const char*, Number> kNumbers[] = {
        {"seconds", &SmokeStep::seconds}, {"quiet", &SmokeStep::quiet}, {"timeout", &SmokeStep::timeout},
        {"width", &SmokeStep::width},     {"height", &SmokeStep::height}, {"time", &SmokeStep::time},
        {"hold", &SmokeStep::hold},       {"dx", &SmokeStep::dx},         {"dy", &SmokeStep::dy},
        {"factor", &SmokeStep::factor}};
    static const std::pair<const char*, Position> kPositions[] = {
        {"at", &SmokeStep::at}, {"from", &SmokeStep::from}, {"to", &SmokeStep::to}};
    static const std::pair<const char*, Whole> kWholes[] = {{"count", &SmokeStep::count}, {"steps", &SmokeStep::steps}};
    static const std::pair<const char*, Text> kTexts[] = {
        {"chars", &SmokeStep::chars}, {"label", &SmokeStep::label},   {"name", &SmokeStep::name},
        {"kind", &SmokeStep::kind},   {"panel", &SmokeStep::panel},   {"target", &SmokeStep::target},
        {"project", &SmokeStep::project}};
    static const std::pair<const char*, Switch> kSwitches[] = {
        {"magnet", &SmokeStep::magnet}, {"snapping", &SmokeStep::snapping}, {"linkage", &SmokeStep::linkage},
        {"followPlayhead", &SmokeStep::followPlayhead}, {"vertical", &SmokeStep::vertical}};
    // The tables run in a fixed order, whatever the order in the script: with both "seconds" and
    // "count" wrong, "seconds" is the one reported.
    for (const auto& [key, member] : kNumbers)
        if (const Json* v = present(key)) step.*member = number(*v, index, key);
    for (const auto& [key, member] : kPositions)
        if (const Json* v = present(key)) step.*member = numbers(*v, index, key);
    for (const auto& [key, member] : kWholes)
        if (const Json* v = present(key)) step.*member = whole(*v, index, key);
    for (const auto& [key, member] : kTexts)
        if (const Json* v = present(key)) step.*member = text(*v, index, key);
    for (const auto& [key, member] : kSwitches)
        if (const Json* v = present(key)) step.*member = boolean(*v, index, key);
    if (const Json* v = present("code")) {
        const std::int64_t c = whole(*v, index, "code");
        // Checked while still 64 bits wide, since the cast would turn 65536 into 0 without
        // complaint.
        if (c < 0 || c > 65535) wrongStep(index, "code", std::to_string(c) + " 不在 0…65535 之内");
        step.code = static_cast<std::uint16_t>(c);
    }
    // Any words are stored as given; modifierFlags later skips those it does not know.
    if (const Json* v = present("flags")) step.flags = texts(*v, index, "flags");
    if (const Json* v = present("path")) {
        // First as a file, then as menu titles; the second reading's complaint is the one kept.
        if (v->is_string()) step.path = SmokeStepPath{text(*v, index, "path")};
        else step.path = SmokeStepPath{texts(*v, index, "path")};
    }
    return step;
}

}  // namespace

// There is no bounds check, so the action must be one of the declared enumerators.
const char* SmokeStep::rawValue(Action action) { return kSmokeActionNames[static_cast<std::size_t>(action)]; }

// Names are compared exactly, case included: "Seek" gives nothing, which decodeStep turns into an
// error.
std::optional<SmokeStep::Action> SmokeStep::fromRaw(const std::string& name) {
    for (std::size_t i = 0; i < kSmokeActionNames.size(); ++i)
        if (name == kSmokeActionNames[i]) return static_cast<Action>(i);
    return std::nullopt;
}

// An absent field and one of the wrong length give the same error, as decoding lets both through.
// [120, 40] gives x 120 and y 40.
SmokePoint SmokeStep::point(const std::optional<std::vector<double>>& value, const std::string& name) {
    if (!value || value->size() != 2) throw SmokeScriptError(name + " 要写成 [x, y]");
    return {(*value)[0], (*value)[1]};
}

// Absent words mean no modifiers. Repeats and order do not matter: ["alt", "cmd", "option"] sets
// command and option.
SmokeModifiers SmokeStep::modifierFlags(const std::optional<std::vector<std::string>>& words) {
    SmokeModifiers m;
    if (!words) return m;
    for (const std::string& w : *words) {
        if (w == "cmd") m.command = true;
        else if (w == "shift") m.shift = true;
        else if (w == "option" || w == "alt") m.option = true;
        else if (w == "ctrl" || w == "control") m.control = true;
    }
    return m;
}

std::vector<SmokeStep> SmokeStep::decodeScript(const std::string& bytes) {
    Json document;
    try {
        document = Json::parse(bytes);
    } catch (const Json::parse_error& e) {
        // Rethrown as SmokeScriptError, so a syntax error reaches the caller as the same type as a
        // wrong step.
        throw SmokeScriptError(std::string("脚本不是 JSON：") + e.what());
    }
    // An empty array passes and gives a script without steps.
    if (!document.is_array()) throw SmokeScriptError("脚本要是步骤的数组，不是 " + typeName(document));
    std::vector<SmokeStep> steps;
    steps.reserve(document.size());
    for (std::size_t i = 0; i < document.size(); ++i) steps.push_back(decodeStep(document[i], i));
    return steps;
}

}  // namespace tavlen
