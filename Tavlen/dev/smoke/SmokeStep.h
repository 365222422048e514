#pragma once
// One step of a smoke-test script and the script as a whole: a JSON array of step objects read
// strictly (an unknown action, a wrongly typed field or a code beyond 16 bits fails the whole
// script), the point rule shared by the actions that take a position, and the modifier words.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tavlen {

// The error of a script that cannot be carried out; its text is what the report's "error" holds.
class SmokeScriptError : public std::runtime_error {
public:
    explicit SmokeScriptError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

// A file path (a string in JSON) or a chain of menu titles (an array of strings).
struct SmokeStepPath {
    std::variant<std::string, std::vector<std::string>> value;
    const std::string* file() const { return std::get_if<std::string>(&value); }
    const std::vector<std::string>* titles() const { return std::get_if<std::vector<std::string>>(&value); }
    bool operator==(const SmokeStepPath&) const = default;
};

struct SmokePoint {
    double x = 0;
    double y = 0;
    bool operator==(const SmokePoint&) const = default;
};

// The modifier keys a step holds down.
struct SmokeModifiers {
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    bool operator==(const SmokeModifiers&) const = default;
};

struct SmokeStep {
    enum class Action {
        wait, settle, window, seek, play, pause, click, drag, scroll, key, hit, focus, toggles, open, menu,
        zoom, copy, cut, paste, add, show, projectWindow, undo, closeWindow, perfReset, perf, state,
        snapshot, quit
    };
    static constexpr int kActionCount = 29;
    static const char* rawValue(Action action);
    static std::optional<Action> fromRaw(const std::string& name);

    Action action = Action::wait;
    std::optional<double> seconds, quiet, timeout, width, height, time;
    std::optional<std::vector<double>> at, from, to;
    std::optional<std::int64_t> count, steps;
    std::optional<double> hold, dx, dy;
    std::optional<std::uint16_t> code;
    std::optional<std::string> chars;
    std::optional<std::vector<std::string>> flags;
    std::optional<std::string> label, name;
    std::optional<bool> magnet, snapping, linkage, followPlayhead;
    std::optional<SmokeStepPath> path;
    std::optional<double> factor;
    std::optional<bool> vertical;
    std::optional<std::string> kind, panel, target, project;

    bool operator==(const SmokeStep&) const = default;

    // The position [x, y] of a field, or the error "<name> 要写成 [x, y]" (absent, null, one
    // number, three numbers …). `name` is the qualified field name, such as "click.at".
    static SmokePoint point(const std::optional<std::vector<double>>& value, const std::string& name);
    // The words "cmd", "shift", "option"/"alt", "ctrl"/"control", compared exactly; others add nothing.
    static SmokeModifiers modifierFlags(const std::optional<std::vector<std::string>>& words);

    // The whole script, or a SmokeScriptError with the reader's description of the problem
    // (the step's index and key named). Nothing of a script that fails is run.
    static std::vector<SmokeStep> decodeScript(const std::string& bytes);
};

}  // namespace tavlen
