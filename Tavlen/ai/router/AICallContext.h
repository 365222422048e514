#pragma once
// On whose behalf a tool call runs. The router makes one per call and hands it to the tool body;
// work that outlives the call keeps a copy.
#include <optional>
#include <string>

namespace tavlen {

struct AICallContext {
    std::optional<std::string> session;    // the request's session, or "anonymous"
    std::string client = "AI";             // display name of the calling application
    std::optional<std::string> projectID;  // short id of the project the call works on
    std::optional<std::string> stopProjectID;  // whose Stop button halts work the call starts

    bool operator==(const AICallContext&) const = default;
};

}  // namespace tavlen
