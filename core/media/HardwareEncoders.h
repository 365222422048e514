#pragma once
// The video encoders that run on the graphics hardware (VAAPI on Linux): which ones an ffmpeg
// lists, which render node can carry them, and the one used for the "hardware" choice.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct HardwareVideoEncoder {
    std::string name;    // "h264_vaapi"
    std::string device;  // "/dev/dri/renderD128"
    bool operator==(const HardwareVideoEncoder&) const = default;
};

namespace HardwareEncoders {

// The VAAPI encoders this program can drive ("h264_vaapi", "hevc_vaapi") that the output of
// `ffmpeg -encoders` lists as video encoders, in listing order.
std::vector<std::string> vaapiEncoders(std::string_view encodersListing);
// The first node that opens, in the order given.
std::optional<std::string> firstOpenableNode(const std::vector<std::string>& nodes,
                                             const std::function<bool(const std::string&)>& canOpen);
// H.264 over VAAPI when ffmpeg lists it and a render node opens; otherwise none (libx264 runs).
std::optional<HardwareVideoEncoder> choose(const std::vector<std::string>& listedEncoders,
                                           const std::optional<std::string>& renderNode);
// The constant quantiser for the hardware quality (30...90, higher is better).
int qpForHardwareQuality(int quality);

}  // namespace HardwareEncoders
}  // namespace tavlen
