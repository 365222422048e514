#pragma once
// Where the ffmpeg executable was found and what it supports; the ordered search for it.
#include "core/media/HardwareEncoders.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

struct FFmpegRuntime {
    enum class Source { bundled, vendor, environmentOverride, system };

    std::filesystem::path url;
    Source source = Source::system;
    std::string architecture;  // "arm64", "x86_64", "i386", "arm" or "unknown"
    bool hasLibass = false;
    std::string versionLine;
    // The VAAPI video encoders `ffmpeg -encoders` lists, and the render node that opened.
    std::vector<std::string> vaapiEncoders;
    std::optional<std::string> renderNode;

    bool operator==(const FFmpegRuntime&) const = default;

    struct Found;  // defined below, once FFmpegRuntime is complete
    struct Missing {
        bool operator==(const Missing&) const = default;
    };
    // No download quarantine exists on Linux, so a lookup finds ffmpeg or finds none.
    using Lookup = std::variant<Found, Missing>;

    struct Candidate {
        std::filesystem::path url;
        Source source;
        bool operator==(const Candidate&) const = default;
    };

    // What the search depends on, so that it can be checked with other places.
    static constexpr std::chrono::milliseconds defaultBudget{5000};
    struct Places {
        std::optional<std::string> environmentOverride;  // TAVLEN_FFMPEG
        std::filesystem::path bundle;                    // the folder holding the executable
        std::vector<std::filesystem::path> fixed;        // /usr/local/bin/ffmpeg, /usr/bin/ffmpeg
        // The time both probes of one candidate get; a hanging helper costs no more.
        std::chrono::milliseconds budget = defaultBudget;
        static Places current();
    };

    static std::vector<Candidate> candidates(const Places& places = Places::current());
    // Blocking: probes each candidate in turn (up to `budget` each). Run it off the main thread.
    static Lookup lookup(const Places& places = Places::current());
    // One candidate's checks: the runtime when it starts, calls itself ffmpeg and lists filters.
    static std::optional<FFmpegRuntime> check(const Candidate& candidate,
                                              std::chrono::milliseconds budget = defaultBudget);
    // The processor architecture named by an executable's ELF header.
    static std::optional<std::string> executableArchitecture(const std::filesystem::path& file);
    // The first /dev/dri/renderD* node (in name order) this process can open for reading and
    // writing; none when the machine has no usable graphics device.
    static std::optional<std::string> openableRenderNode(const std::filesystem::path& dri = "/dev/dri");
    // The hardware encoder the "hardware" choice runs on with this runtime, when one can.
    std::optional<HardwareVideoEncoder> hardwareEncoder() const;
    // The architecture this program itself runs on.
    static std::string hostArchitecture();
};

struct FFmpegRuntime::Found {
    FFmpegRuntime runtime;
    bool operator==(const Found&) const = default;
};

}  // namespace tavlen
