#pragma once
// How a library store asks for its manifest: the HTTPS client answers through this seam, so the
// store is tested with a fake and the network code stays in one place.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

// One answer. `body` when bytes came back (with the HTTP status, 0 when no HTTP answer), else
// `error`: the platform's description of the transport failure.
struct ManifestFetchResult {
    std::optional<std::string> body;
    std::optional<std::string> error;
    int httpStatus = 0;
};

// Fetches `url` (HTTPS only, also across redirects) off the main thread within `timeout`;
// `done` runs once, on the main thread.
using ManifestFetch = std::function<void(const std::string& url, std::chrono::seconds timeout,
                                         std::function<void(ManifestFetchResult)> done)>;

}  // namespace tavlen
