#pragma once
// The speech of one cloud voice job: the ordered pieces of script lines one generation speaks,
// each remembering its line, so the returned audio can be cut back into lines. Sizes count
// Unicode scalar values; a line is cut only between grapheme clusters, preferably just after
// white space or punctuation. Pure values; any thread.
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlen {

struct PellamVoiceBatch {
    struct Part {
        std::int64_t line = 0;  // 0-based index of the script line
        std::string text;       // trimmed, never empty
        bool operator==(const Part&) const = default;
    };

    // A refused batching; its message is the user-readable description.
    class Problem : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    std::vector<Part> parts;  // in speaking order, never empty

    bool operator==(const PellamVoiceBatch&) const = default;

    // The parts' texts joined with one line feed: the job's prompt and what the audio is split by.
    std::string spokenText() const;

    // One line's pieces (possibly none) of at most `limit` scalars each; throws Problem.
    static std::vector<std::string> pieces(const std::string& line, std::int64_t limit);
    // The script's batches in speaking order; with `packed` consecutive pieces share a batch
    // while its spoken text fits the limit. Throws Problem; nothing partial.
    static std::vector<PellamVoiceBatch> make(const std::vector<std::string>& lines, std::int64_t limit, bool packed);

    // {"parts": [{"line": n, "text": s}, ...]}.
    mcpkit::JSONValue storedValue() const;
    // Throws PellamStoredFormError (Tavlen/cloud/jobs/PellamJobRequest.h) naming the key path.
    static PellamVoiceBatch fromStored(const mcpkit::JSONValue& value);
};

}  // namespace tavlen
