#pragma once
// The output of a finished cloud job: where it can be fetched and what the service says about it.
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <optional>
#include <string>

namespace tavlen {

struct PellamJobResult {
    // Any link with a scheme; only an https one is ever downloaded (the download refuses the rest).
    std::string url;
    std::optional<std::string> generationID;
    std::optional<std::string> contentType;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> duration;
    std::optional<double> fps;
    std::optional<std::chrono::system_clock::time_point> expiresAt;
    std::optional<mcpkit::JSONValue> words;  // as sent
    std::optional<std::string> captionFile;  // always https
    // The result named a caption link of another scheme than https: the caption alone is
    // dropped, the result stands.
    bool captionRefused = false;
    std::optional<std::string> captionStatus;
    std::optional<double> captionRetryAfterSeconds;
    mcpkit::JSONValue::Object metadata;  // the whole result object as received

    // None without a "url" that is a link with a scheme.
    static std::optional<PellamJobResult> decode(const mcpkit::JSONValue& value);
    bool operator==(const PellamJobResult&) const = default;
};

}  // namespace tavlen
