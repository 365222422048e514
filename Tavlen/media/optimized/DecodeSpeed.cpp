/*
 * Times video decoding away from the calling thread and builds the settings key under which the
 * figure is kept. measureDecodeFPS queues the work and passes the answer on, while decodeFPS is
 * the blocking measurement it runs by default. The key joins the firmware's product name and the
 * major system version, so a change of either leads to a new key, under which the old figure is
 * not found.
 */
#include "Tavlen/media/optimized/DecodeSpeed.h"

#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/ChunkEncoder.h"

#include <sys/utsname.h>

#include <cctype>
#include <fstream>

namespace tavlen::DecodeSpeed {

namespace {
std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::string leadingDigits(const std::string& s) {
    std::size_t n = 0;
    while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
    return s.substr(0, n);
}
}  // namespace

std::optional<double> decodeFPS(const std::filesystem::path& file, int maxFrames) {
    return platform::media::measureDecodeSpeed(file, maxFrames);
}

void measureDecodeFPS(const std::filesystem::path& file, int maxFrames, std::function<void(std::optional<double>)> done,
                      Decoder decode) {
    // Not on a yielding queue: a clock measured while playback or an export took the cores
    // would be kept as this machine's speed.
    runThen(
        MediaRead::detail(),
        [file, maxFrames, decode = std::move(decode)]() -> std::optional<double> {
            // An exception from the decoder turns into an empty result here, so it does not escape
            // the queued operation and `done` still gets an answer.
            try {
                return decode(file, maxFrames);
            } catch (...) {
                return std::nullopt;
            }
        },
        std::move(done));
}

std::string hardwareModelName() {
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    std::string name;
    // If the file cannot be opened, the name stays empty and falls through to "unknown".
    if (in) std::getline(in, name);
    name = trimmed(name);
    return name.empty() ? "unknown" : name;
}

std::string majorSystemVersion() {
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        // VERSION_ID="12.5" leaves "12.5" with its quotes; the opening quote is dropped next and
        // leadingDigits stops at the dot, giving 12.
        std::string value = line.substr(11);
        if (!value.empty() && value.front() == '"') value = value.substr(1);
        if (const std::string major = leadingDigits(value); !major.empty()) return major;
    }
    // No release file (a container): the kernel's major version stands in.
    struct utsname u {};
    if (uname(&u) == 0) {
        if (const std::string major = leadingDigits(u.release); !major.empty()) return major;
    }
    return "0";
}

std::string decodeFPSKey() { return "optimizedMedia.decodeFPS." + hardwareModelName() + "." + majorSystemVersion(); }

}  // namespace tavlen::DecodeSpeed
