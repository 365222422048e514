/*
 * Finds an ffmpeg that actually runs and describes it. Lookup walks an ordered candidate list and
 * takes the first one that check accepts, so the order in candidates is the order of preference.
 * Check executes the file twice, for its version and its filters, and reads the architecture from
 * the file header without running anything. When no candidate passes, lookup separates a bundled
 * helper held back by quarantine from one that is simply missing.
 */
#include "Tavlen/media/FFmpegRuntime.h"

#include "Tavlen/media/ProbeRun.h"
#include "Tavlen/media/Quarantine.h"
#include "platform/system/Bundle.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

namespace tavlen {
namespace {

constexpr std::size_t kProbeOutputLimit = 262'144;

// The 64-bit types are the 32-bit numbers with 0x01000000 added: 7 is i386 and 0x01000007 x86_64,
// 12 is arm and 0x0100000C arm64.
std::optional<std::string> nameOfMachOType(std::uint32_t type) {
    switch (type) {
        case 0x01000007: return "x86_64";
        case 0x0100000C: return "arm64";
        case 7: return "i386";
        case 12: return "arm";
        default: return std::nullopt;
    }
}

std::uint32_t bigEndian32(const unsigned char* p) {
    // Each byte is widened before its shift, since a high byte such as 0xCA shifted by 24 would
    // not fit a signed int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The regular-file test is needed because directories can carry the execute bit too. Symbolic
// links are followed, and a file system error counts as not executable.
bool isExecutableFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

FFmpegRuntime::Places FFmpegRuntime::Places::current() {
    Places p;
    if (const char* env = std::getenv("TAVLEN_FFMPEG")) p.environmentOverride = env;
    p.bundle = platform::Bundle::executableFolder();
    p.fixed = {"/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"};
    return p;
}

// Order is override, bundled, vendor folders from the bundle upwards, then the fixed system paths.
// An empty override is ignored.
std::vector<FFmpegRuntime::Candidate> FFmpegRuntime::candidates(const Places& places) {
    std::vector<Candidate> list;
    if (places.environmentOverride && !places.environmentOverride->empty()) {
        list.push_back({*places.environmentOverride, Source::environmentOverride});
    }
    // The bundle's helper folder is the executable's own folder here.
    list.push_back({places.bundle / "ffmpeg", Source::bundled});
    std::filesystem::path folder = places.bundle;
    // Looks in the bundle folder and up to five ancestors. The parent of the root is the root
    // itself, so a bundle at /a/b yields /a/b/vendor, /a/vendor and /vendor, then repeats that are
    // dropped below.
    for (int i = 0; i < 6; ++i) {
        list.push_back({folder / "vendor" / "ffmpeg", Source::vendor});
        folder = folder.parent_path();
    }
    for (const auto& f : places.fixed) list.push_back({f, Source::system});

    std::set<std::string> seen;
    std::vector<Candidate> unique;
    for (auto& c : list) {
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(c.url, ec);
        // Duplicates are compared as normalized absolute paths without resolving links, so two
        // links to one binary both stay. The first occurrence wins and keeps its source.
        std::string key = (ec ? c.url : abs).lexically_normal().string();
        if (seen.insert(key).second) unique.push_back(std::move(c));
    }
    return unique;
}

std::optional<FFmpegRuntime> FFmpegRuntime::check(const Candidate& candidate) {
    if (!isExecutableFile(candidate.url)) return std::nullopt;
    // One deadline covers both probes, so a candidate gets five seconds in total, not five for
    // each.
    auto deadline = ProbeClock::now() + std::chrono::seconds(5);
    auto version = runProbe(candidate.url, {"-hide_banner", "-version"}, deadline, kProbeOutputLimit);
    if (!version) return std::nullopt;
    std::string firstLine;
    std::size_t pos = 0;
    // Skips leading empty lines and takes the first line with content.
    while (pos < version->size() && firstLine.empty()) {
        std::size_t nl = version->find('\n', pos);
        if (nl == std::string::npos) nl = version->size();
        firstLine = version->substr(pos, nl - pos);
        pos = nl + 1;
    }
    if (firstLine.find("ffmpeg version") == std::string::npos) return std::nullopt;
    auto filters = runProbe(candidate.url, {"-hide_banner", "-filters"}, deadline, kProbeOutputLimit);
    if (!filters) return std::nullopt;
    FFmpegRuntime r;
    r.url = candidate.url;
    r.source = candidate.source;
    // The surrounding spaces match the filter's whole name in the listing, not a longer name
    // containing it. A build without the filter is still accepted, with the flag false.
    r.hasLibass = filters->find(" subtitles ") != std::string::npos;
    r.architecture = executableArchitecture(candidate.url).value_or("unknown");
    r.versionLine = firstLine;
    return r;
}

FFmpegRuntime::Lookup FFmpegRuntime::lookup(const Places& places) {
    // Comes before the loop because check has to execute the candidates.
    clearBundleQuarantineIfNeeded();
    for (const auto& c : candidates(places)) {
        if (auto r = check(c)) return Found{*r};
    }
    std::filesystem::path helper = places.bundle / "ffmpeg";
    std::error_code ec;
    // Symlink_status looks at the link itself, so a dangling helper link still counts as present.
    if (!std::filesystem::exists(std::filesystem::symlink_status(helper, ec))) return Missing{};
    if (hasQuarantineAttribute(helper) || hasQuarantineAttribute(places.bundle)) {
        return BlockedByQuarantine{places.bundle.string()};
    }
    return Missing{};
}

std::optional<std::string> FFmpegRuntime::executableArchitecture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<unsigned char, 64> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got < 8) return std::nullopt;

    // ELF, the executables of this platform: e_machine at offset 18 in the file's byte order.
    if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' && got >= 20) {
        // Byte 5 of the header gives the byte order, 2 being big-endian. In a little-endian file
        // the bytes 3E 00 give 62, x86_64.
        unsigned machine = head[5] == 2 ? (head[18] << 8) | head[19] : head[18] | (head[19] << 8);
        switch (machine) {
            case 62: return "x86_64";
            case 183: return "arm64";
            case 3: return "i386";
            case 40: return "arm";
            default: return std::nullopt;
        }
    }

    std::uint32_t magic = bigEndian32(head.data());
    std::uint32_t second = bigEndian32(head.data() + 4);
    if (magic == 0xCAFEBABE || magic == 0xCAFEBABF) {
        // The second word is the number of slices. The upper bound also turns away Java class
        // files, which share the magic 0xCAFEBABE but hold a version of 45 or more here.
        if (second < 1 || second > 31) return std::nullopt;
        std::size_t stride = magic == 0xCAFEBABE ? 20 : 32;
        std::optional<std::string> first;
        for (std::uint32_t i = 0; i < second; ++i) {
            unsigned char type[4];
            // A failed read leaves the stream in a state where seeking fails, so it is cleared for
            // each entry. Entries start at byte 8 with their CPU type first; one beyond the end of
            // the file is skipped.
            in.clear();
            in.seekg(static_cast<std::streamoff>(8 + stride * i));
            if (!in.read(reinterpret_cast<char*>(type), 4)) continue;
            auto name = nameOfMachOType(bigEndian32(type));
            if (!name) continue;
            // An arm64 slice wins wherever it stands; otherwise the first recognized slice is the
            // answer.
            if (*name == "arm64") return name;
            if (!first) first = name;
        }
        return first;
    }
    if (magic == 0xFEEDFACE || magic == 0xFEEDFACF) return nameOfMachOType(second);
    if (magic == 0xCEFAEDFE || magic == 0xCFFAEDFE) {
        // These magics mean a little-endian file, so the type read as big-endian is reversed:
        // 0x0C000001 becomes 0x0100000C, arm64.
        std::uint32_t swapped = ((second & 0xFF) << 24) | (((second >> 8) & 0xFF) << 16) |
                                (((second >> 16) & 0xFF) << 8) | (second >> 24);
        return nameOfMachOType(swapped);
    }
    return std::nullopt;
}

// Decided at compile time, so it names the architecture this program was built for, in the same
// words executableArchitecture uses.
std::string FFmpegRuntime::hostArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "arm";
#else
    return "unknown";
#endif
}

}  // namespace tavlen
