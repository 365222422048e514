#pragma once
// The error an AI tool body throws: `message` is what the AI is told.

#include <stdexcept>
#include <string>

namespace tavlen {

class AIToolError : public std::runtime_error {
public:
    explicit AIToolError(std::string message, std::string details = {})
        : std::runtime_error(message), message_(std::move(message)), details_(std::move(details)) {}

    const std::string& message() const noexcept { return message_; }
    const std::string& details() const noexcept { return details_; }

private:
    std::string message_;
    std::string details_;
};

}  // namespace tavlen
