#pragma once
// How a batch's audio is cut back into its parts: one stretch of the batch audio per part, as
// the run's split finds it and the checkpoint keeps it. Pure values; any thread.
#include "Tavlen/cloud/voice/PellamVoiceBatch.h"
#include "mcp-kit/JSONValue.h"

namespace tavlen {

struct PellamVoiceSplit {
    struct Slice {
        PellamVoiceBatch::Part part;
        double start = 0;  // seconds in the batch audio
        double end = 0;

        bool operator==(const Slice&) const = default;

        // {"part": {"line": n, "text": s}, "start": x, "end": y}.
        mcpkit::JSONValue storedValue() const;
        // All three keys required, other keys ignored; throws PellamStoredFormError naming `path`.
        static Slice fromStored(const mcpkit::JSONValue& value, const std::string& path);
    };
};

}  // namespace tavlen
