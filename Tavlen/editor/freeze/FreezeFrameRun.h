#pragma once
// What one freeze-frame run carries: the request captured from the clip when the freeze
// starts (so the run can tell later whether the clip changed), its outcome, and the writer
// of the PNG still next to the project.
#include "model/timeline/EditClip.h"
#include "model/timeline/TrackSlot.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

class QImage;

namespace tavlen {

// A still could not be written; the message is the user's.
class FreezeFrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FreezeRequest {
    platform::Uuid clipID;
    TrackSlot track;
    std::string sourceURL;
    double sourceStart = 0;
    double sourceDuration = 0;
    double speed = 1;
    double timelineStart = 0;
    double cutTime = 0;
    std::uint64_t generation = 0;

    // The same source and, within 0.5 ms, the same window, speed and start.
    bool matches(const EditClip& clip) const;

    // Where the project's stills go: the project file's folder, else Downloads, else home.
    static std::filesystem::path stillFolder(const std::optional<std::filesystem::path>& documentURL);
    // Writes `image` as "<stem>-freeze-<time>.png" in `folder` ("-2", "-3"… before ".png"
    // when taken), never over an existing file; throws FreezeFrameError naming the folder.
    static std::filesystem::path saveStill(const QImage& image, std::string_view stem, double cutTime,
                                           const std::filesystem::path& folder);
};

struct FreezeOutcome {
    struct Frozen {
        platform::Uuid stillID;
        bool usedNearestFrame = false;
        mcpkit::JSONValue record;
        friend bool operator==(const Frozen&, const Frozen&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Frozen, Failed> value;
    friend bool operator==(const FreezeOutcome&, const FreezeOutcome&) = default;

    const Frozen* frozen() const { return std::get_if<Frozen>(&value); }
    const Failed* failed() const { return std::get_if<Failed>(&value); }
};

}  // namespace tavlen
