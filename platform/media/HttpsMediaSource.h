#pragma once
// A sound read straight from an https:// address by libav's own HTTPS reader: the server's
// certificate is always verified, and nothing fetched from outside https is decoded.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::media {

struct HttpsMediaSource {
    std::string url;
    // The certificates to trust instead of the system's. Only tests set it.
    std::optional<std::filesystem::path> caFile;
    // A connection or a read that waits longer than this fails.
    std::chrono::milliseconds ioTimeout{20'000};
    // Asked, from the reading thread, while libav waits for the network; true ends the wait
    // and the open or read fails.
    std::function<bool()> interrupted;
    std::string userAgent = "Orvik";

    // The longest address that is opened.
    static constexpr std::size_t kMaxURLBytes = 8192;
};

}  // namespace platform::media
