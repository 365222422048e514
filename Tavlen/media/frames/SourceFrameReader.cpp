/*
 * Takes a file's identity from stat, writes identities and media times as JSON, and subtracts
 * times in integer arithmetic. fileIdentity wraps the raw reading and, while FileIdentityLog is
 * open, notes the answer together with the function that can read it again. driftSeconds rests on
 * subtract, which works in 128 bits and hands back an invalid time when it has no answer.
 */
#include "Tavlen/media/frames/SourceFrameReader.h"

#include "Tavlen/media/frames/FileIdentityLog.h"
#include "Tavlen/media/read/MediaFileIdentity.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace tavlen::SourceFrameReader {

namespace {

std::optional<FileIdentity> readFileIdentity(const std::filesystem::path& path) {
    const std::filesystem::path standard = tavlen::standardizedPath(path);
    struct stat st {};
    // stat follows a symbolic link, so the type, size, device and inode are those of the file it
    // leads to.
    if (::stat(standard.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
    FileIdentity id;
    id.path = standard.string();
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.bytes = static_cast<std::uint64_t>(st.st_size);
    // Near 1.7e9 seconds a double steps by about 0.24 microseconds, so the last nanosecond digits
    // are lost; compare only values made by this same sum.
    id.modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return id;
}

std::string fileIdentityAnswer(const std::optional<FileIdentity>& identity) {
    return identity ? identityJSON(*identity).encodedString() : std::string("none");
}

// Handed to the log as a function. It must go through readFileIdentity, since fileIdentity would
// note the reading again.
std::string readFileIdentityAnswer(const std::filesystem::path& path) { return fileIdentityAnswer(readFileIdentity(path)); }

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    std::optional<FileIdentity> identity = readFileIdentity(path);
    if (FileIdentityLog::isOpen()) FileIdentityLog::note(&readFileIdentityAnswer, path, fileIdentityAnswer(identity));
    return identity;
}

mcpkit::JSONValue identityJSON(const FileIdentity& identity) {
    // The 64-bit counts go out as text because a JSON reader that uses doubles loses digits above
    // 2^53.
    return mcpkit::JSONValue::object({{"path", identity.path},
                                      {"device", std::to_string(identity.device)},
                                      {"inode", std::to_string(identity.inode)},
                                      {"bytes", std::to_string(identity.bytes)},
                                      {"modified", std::isfinite(identity.modified) ? mcpkit::JSONValue(identity.modified)
                                                                                     : mcpkit::JSONValue()}});
}

mcpkit::JSONValue timeJSON(const SampleTime& time) {
    const double seconds = time.valid && time.timescale > 0 ? time.seconds() : NAN;
    const std::uint32_t flags = time.valid ? kTimeValid | (time.rounded ? kTimeRounded : 0) : 0;
    return mcpkit::JSONValue::object({{"value", std::to_string(time.valid ? time.value : 0)},
                                      {"timescale", time.valid ? time.timescale : 0},
                                      {"epoch", "0"},
                                      {"flags", flags},
                                      {"seconds", std::isfinite(seconds) ? mcpkit::JSONValue(seconds) : mcpkit::JSONValue()}});
}

bool isTime(const SampleTime& time, double start, double duration) {
    if (!time.valid || time.timescale <= 0) return false;
    if (!std::isfinite(start) || start < 0 || !std::isfinite(duration) || !(duration > 0)) return false;
    const double end = start + duration;
    // Two finite numbers can still add up to infinity.
    if (!std::isfinite(end)) return false;
    const double s = time.seconds();
    return start <= s && s < end;
}

SampleTime subtract(const SampleTime& a, const SampleTime& b) {
    SampleTime out;
    if (!a.valid || !b.valid || a.timescale <= 0 || b.timescale <= 0) return out;
    __extension__ typedef __int128 Wide;
    // Two positive 32-bit scales have a common multiple below 2^62, so this cannot overflow.
    // Scales 600 and 30000 give 30000.
    const std::int64_t common = std::lcm(std::int64_t(a.timescale), std::int64_t(b.timescale));
    std::int64_t scale = common;
    bool rounded = false;
    if (common > std::numeric_limits<std::int32_t>::max()) {
        scale = std::max(a.timescale, b.timescale);
        rounded = true;
    }
    // Each value brought onto the scale; exact on the common one, else rounded.
    auto onScale = [&](const SampleTime& t, bool& inexact) -> Wide {
        const Wide product = Wide(t.value) * scale;
        Wide q = product / t.timescale, r = product % t.timescale;
        if (r != 0) {
            inexact = true;
            // Division truncates toward zero, so the step away from zero takes its sign from the
            // product, as q may be 0: 5/2 becomes 3, -1/2 becomes -1.
            if (2 * (r < 0 ? -r : r) >= t.timescale) q += product < 0 ? -1 : 1;
        }
        return q;
    };
    bool inexact = false;
    // Each side is rounded before the subtraction, so on the finer scale the result can be off by
    // up to one unit.
    const Wide value = onScale(a, inexact) - onScale(b, inexact);
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
        return out;
    out.value = std::int64_t(value);
    out.timescale = std::int32_t(scale);
    out.valid = true;
    // Falling back to the finer scale is not enough for the flag: a remainder must also have been
    // lost.
    out.rounded = rounded && inexact;
    return out;
}

std::optional<double> driftSeconds(const SampleTime& actual, const SampleTime& requested) {
    // Positive when the frame lies after the requested time: 1001/30000 against 20/600 is 1001 -
    // 1000 = 1 on scale 30000.
    const SampleTime d = subtract(actual, requested);
    if (!d.valid) return std::nullopt;
    const double seconds = d.seconds();
    return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

}  // namespace tavlen::SourceFrameReader
