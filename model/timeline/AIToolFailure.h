#pragma once
// A failure worded for the AI that layers below the AI tools may throw: `message` is what the AI
// is told. The AI tools' own AIToolError derives from it, so one catch of this type answers both.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavlen {

class AIToolFailure : public std::runtime_error {
public:
    explicit AIToolFailure(const std::string& message, std::optional<std::string> details = {})
        : std::runtime_error(message), message_(message), details_(std::move(details)) {}

    // The whole message, also past a NUL it repeats from an argument, where what() stops.
    std::string message() const { return message_; }
    const std::optional<std::string>& details() const noexcept { return details_; }

private:
    std::string message_;
    std::optional<std::string> details_;
};

// The message of a failure that came back as an exception pointer: an AIToolFailure's, any other
// exception's own text, else `fallback`.
inline std::string failureMessage(const std::exception_ptr& error, const std::string& fallback) {
    if (!error) return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const AIToolFailure& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return fallback;
}

}  // namespace tavlen
