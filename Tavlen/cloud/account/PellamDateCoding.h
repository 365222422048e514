#pragma once
// The one date form of the account answer and its stored copy: internet date-times, read with
// or without a fraction of the second, written in UTC with the fraction and "Z".
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace tavlen {

// A service answer or stored record that does not read: what was wrong (what()) and where
// (the keys from the top, "me.credits.balance").
class PellamDecodingError : public std::runtime_error {
public:
    PellamDecodingError(std::string codingPath, const std::string& description)
        : std::runtime_error(description), codingPath_(std::move(codingPath)) {}
    const std::string& codingPath() const noexcept { return codingPath_; }

private:
    std::string codingPath_;
};

// A JSON string in either accepted form; anything else throws PellamDecodingError: a value of
// another type as a type mismatch, a string that is no such date as "Not an ISO 8601 date: "
// followed by the text as received.
std::chrono::system_clock::time_point decodeISO8601Date(const mcpkit::JSONValue& value,
                                                        const std::string& codingPath = {});
// One JSON string that decodeISO8601Date reads back to the same instant.
mcpkit::JSONValue encodeISO8601Date(std::chrono::system_clock::time_point date);

}  // namespace tavlen
