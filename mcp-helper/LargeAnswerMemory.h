#pragma once
// The helper's last large tool answer: the member of its result that holds most of its text,
// kept with that text, so that the same answer coming again (an agent reading an unchanged
// timeline again and again) is read and written by copying the text instead of parsing and
// escaping it once more.

#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace orvikmcp {

class LargeAnswerMemory {
public:
    // Shorter texts cost less to read and write than a copy kept of them is worth.
    static constexpr std::size_t smallestKeptBytes = 65536;

    struct Kept {
        mcpkit::JSONValue value;  // an array or object
        std::string text;         // value.encodedData()
    };

    // The kept member, or nullptr; shared, so that a call may use it while another replaces it.
    std::shared_ptr<const Kept> current() const;

    // Keeps the result's largest array or object member when its text is at least
    // smallestKeptBytes long, replacing the one kept before; a result holding the very member
    // kept already, or none that large, leaves the memory as it is.
    void keep(const mcpkit::JSONValue& result);

private:
    mutable std::mutex lock_;
    std::shared_ptr<const Kept> kept_;
};

}  // namespace orvikmcp
