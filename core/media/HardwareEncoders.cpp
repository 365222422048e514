/*
 * Finds out whether video can be encoded over VAAPI and with which device. vaapiEncoders reads the
 * encoder names out of ffmpeg's listing, firstOpenableNode picks a render node through a test the
 * caller supplies, and choose combines both results into one encoder or none. Nothing here starts
 * ffmpeg or opens a device itself.
 */
#include "core/media/HardwareEncoders.h"

#include "core/media/FFmpegCommand.h"

#include <algorithm>

namespace tavlen::HardwareEncoders {

std::vector<std::string> vaapiEncoders(std::string_view listing) {
    static constexpr std::string_view kKnown[] = {"h264_vaapi", "hevc_vaapi"};
    std::vector<std::string> found;
    bool inTable = false;
    std::size_t pos = 0;
    // The last line may lack a newline: its end is then the text's end, and pos moves one past it,
    // which stops the loop.
    while (pos <= listing.size()) {
        std::size_t nl = listing.find('\n', pos);
        if (nl == std::string_view::npos) nl = listing.size();
        std::string_view line = listing.substr(pos, nl - pos);
        pos = nl + 1;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        // The legend above the table ends with a line of dashes.
        if (!inTable) {
            inTable = line.starts_with("------");
            continue;
        }
        const auto flagsEnd = line.find_first_of(" \t");
        if (flagsEnd == std::string_view::npos) continue;
        const std::string_view flags = line.substr(0, flagsEnd);
        // A table row starts with six flag characters, V first for video. "V....D h264_vaapi ..."
        // passes and yields "h264_vaapi".
        if (flags.size() != 6 || flags[0] != 'V') continue;
        std::string_view rest = line.substr(flagsEnd);
        // The min covers a row with nothing but blanks after its flags, where the search returns
        // npos and removing that many characters would be undefined.
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
        const std::string_view name = rest.substr(0, rest.find_first_of(" \t\r"));
        if (std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown) &&
            std::find(found.begin(), found.end(), name) == found.end())
            found.emplace_back(name);
    }
    return found;
}

std::optional<std::string> firstOpenableNode(const std::vector<std::string>& nodes,
                                             const std::function<bool(const std::string&)>& canOpen) {
    // An empty std::function is tested first because calling one throws; no node is then chosen.
    // Nodes after the first that opens are not tried.
    for (const std::string& n : nodes)
        if (canOpen && canOpen(n)) return n;
    return std::nullopt;
}

std::optional<HardwareVideoEncoder> choose(const std::vector<std::string>& listed,
                                           const std::optional<std::string>& renderNode) {
    if (!renderNode) return std::nullopt;
    // The queue writes H.264 in MP4, so only the H.264 encoder stands in.
    if (std::find(listed.begin(), listed.end(), "h264_vaapi") == listed.end()) return std::nullopt;
    return HardwareVideoEncoder{"h264_vaapi", *renderNode};
}

int qpForHardwareQuality(int quality) {
    // The same scale as the software stand-in, so a quality gives a like result on either.
    return FFmpegArgumentBuilder::crfForHardwareQuality(quality);
}

}  // namespace tavlen::HardwareEncoders
