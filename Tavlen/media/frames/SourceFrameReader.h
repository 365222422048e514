// Source frames: how a read frame is described, the evidence that comes back, still images made clips.
#pragma once
// How a delivered source frame is described to the outside: the identity of a file on disk
// (so a later reader can tell whether it is still the same file), a media time as its
// rational parts, and whether a time lies in a half-open source window.
#include "Tavlen/media/audio/NativeSourceFrameSample.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen::SourceFrameReader {

struct FileIdentity {
    std::string path;  // standardized, absolute
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t bytes = 0;
    double modified = 0;  // seconds since 1970, with the nanoseconds
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of a non-empty regular file; none for a missing, empty or irregular one.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);
// {"path", "device", "inode", "bytes" (decimal text), "modified" (number)}.
mcpkit::JSONValue identityJSON(const FileIdentity& identity);
// A media time's flags: valid 1, has been rounded 2.
inline constexpr std::uint32_t kTimeValid = 1, kTimeRounded = 2;
// {"value" (decimal text), "timescale", "epoch" (decimal text), "flags", "seconds" (null
// when not finite)}; an invalid time has time scale 0 and no flags.
mcpkit::JSONValue timeJSON(const SampleTime& time);
// A numeric time in [start, start + duration), the window finite, start ≥ 0, duration > 0.
bool isTime(const SampleTime& time, double start, double duration);
// a − b as a media time: on the common time scale when it fits, else on the finer of the two
// (rounded, halves away from zero, and flagged rounded). Invalid when either is.
SampleTime subtract(const SampleTime& a, const SampleTime& b);
// The seconds of actual − requested, the drift the evidence states; none for invalid times.
std::optional<double> driftSeconds(const SampleTime& actual, const SampleTime& requested);

}  // namespace tavlen::SourceFrameReader
