#pragma once
// The last large tool answer, kept with what it was written from. An agent reads a large answer
// (a timeline with its production report) again and again while nothing changes: a result whose
// payload would be written as the very same text is answered with the kept result itself, and
// the bridge line copies the kept result's text instead of escaping it again. Any thread.
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavlen {

class AIAnswerMemo {
public:
    // Smaller answers are written again: comparing would save little.
    static constexpr std::size_t minimumTextBytes = 64 * 1024;

    // What a text result is written from.
    struct Source {
        mcpkit::JSONValue payload;
        bool isError = false;
        // The value whose text was copied into the payload's, and that text; both empty when none.
        mcpkit::JSONValue knownValue;
        std::shared_ptr<const std::string> knownText;
    };

    static AIAnswerMemo& shared();

    // The kept result, when it was written from a source that gives the same text as this one.
    std::optional<mcpkit::JSONValue> find(const Source& source) const;
    // Keeps the result written from the source (whose payload text has `textBytes` bytes) in
    // place of the last one, when it is large enough.
    void keep(Source source, mcpkit::JSONValue result, std::size_t textBytes);
    // The JSON text of `result` when it is the kept result itself (the same storage, not an equal
    // copy), written the first time it is asked for; nothing otherwise.
    std::shared_ptr<const std::string> resultText(const mcpkit::JSONValue& result);

private:
    struct Entry {
        Source source;
        mcpkit::JSONValue result;
    };
    mutable std::mutex lock_;  // guards both below
    std::shared_ptr<const Entry> entry_;
    std::shared_ptr<const std::string> resultText_;  // entry_'s result written, once asked for
};

}  // namespace tavlen
