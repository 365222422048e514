/*
 * Finds an ffmpeg executable and records what it can do. The search builds an ordered list of
 * places, drops repeats, and runs each candidate until one answers as ffmpeg. That check fills a
 * runtime with the version line, subtitle support, processor architecture, VAAPI encoders and a
 * render node, from which the hardware encoder is chosen later. Nothing is cached here, so each
 * lookup starts child processes again and blocks its caller meanwhile.
 */
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"

#include "Tavlen/media/ffmpeg/ProbeRun.h"
#include "core/media/HardwareEncoders.h"
#include "platform/system/Bundle.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace tavlen {
namespace {

constexpr std::size_t kProbeOutputLimit = 262'144;

bool isExecutableFile(const std::filesystem::path& p) {
    // The error code overload keeps a missing or unreadable path from throwing; it simply counts
    // as not executable.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

FFmpegRuntime::Places FFmpegRuntime::Places::current() {
    Places p;
    if (const char* env = std::getenv("TAVLEN_FFMPEG")) p.environmentOverride = env;
    p.bundle = platform::Bundle::executableFolder();
    // A build of one's own in /usr/local, then Debian's package.
    p.fixed = {"/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"};
    return p;
}

std::vector<FFmpegRuntime::Candidate> FFmpegRuntime::candidates(const Places& places) {
    std::vector<Candidate> list;
    // An override that is set but empty counts as unset.
    if (places.environmentOverride && !places.environmentOverride->empty()) {
        list.push_back({*places.environmentOverride, Source::environmentOverride});
    }
    // The bundle's helper folder is the executable's own folder here.
    list.push_back({places.bundle / "ffmpeg", Source::bundled});
    std::filesystem::path folder = places.bundle;
    // Looks for a vendor folder beside the executable and in up to five folders above it. At the
    // root, parent_path returns the root again, so a shallow start only adds repeats, which the
    // pass below removes.
    for (int i = 0; i < 6; ++i) {
        list.push_back({folder / "vendor" / "ffmpeg", Source::vendor});
        folder = folder.parent_path();
    }
    for (const auto& f : places.fixed) list.push_back({f, Source::system});

    // The first mention of a path wins, so its place in the order and its source survive: an
    // override naming /usr/bin/ffmpeg stays an environmentOverride, and the later system entry is
    // dropped. Keys are compared as text after normalizing, so two symbolic links to one file
    // remain two candidates.
    std::set<std::string> seen;
    std::vector<Candidate> unique;
    for (auto& c : list) {
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(c.url, ec);
        std::string key = (ec ? c.url : abs).lexically_normal().string();
        if (seen.insert(key).second) unique.push_back(std::move(c));
    }
    return unique;
}

std::optional<FFmpegRuntime> FFmpegRuntime::check(const Candidate& candidate, std::chrono::milliseconds budget) {
    if (!isExecutableFile(candidate.url)) return std::nullopt;
    // One deadline is shared by all the runs below, so a slow version answer leaves less time for
    // the filter and encoder lists.
    auto deadline = ProbeClock::now() + budget;
    auto version = runProbe(candidate.url, {"-hide_banner", "-version"}, deadline, kProbeOutputLimit);
    if (!version) return std::nullopt;
    std::string firstLine;
    std::size_t pos = 0;
    // Takes the first line that is not empty; blank lines before it are skipped.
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
    // The subtitles filter exists only in builds with libass. The spaces around the name keep a
    // longer name that contains it from matching.
    r.hasLibass = filters->find(" subtitles ") != std::string::npos;
    r.architecture = executableArchitecture(candidate.url).value_or("unknown");
    r.versionLine = firstLine;
    // A runtime that cannot list its encoders still encodes in software.
    if (auto encoders = runProbe(candidate.url, {"-hide_banner", "-encoders"}, deadline, kProbeOutputLimit))
        r.vaapiEncoders = HardwareEncoders::vaapiEncoders(*encoders);
    // The node matters only to VAAPI, so no device is opened when no such encoder is listed.
    if (!r.vaapiEncoders.empty()) r.renderNode = openableRenderNode();
    return r;
}

std::optional<std::string> FFmpegRuntime::openableRenderNode(const std::filesystem::path& dri) {
    std::vector<std::string> nodes;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("renderD")) nodes.push_back(it->path().string());
    // Directory order is unspecified; sorting makes the choice repeatable, with renderD128 tried
    // before renderD129.
    std::sort(nodes.begin(), nodes.end());
    return HardwareEncoders::firstOpenableNode(nodes, [](const std::string& node) {
        // Opening is the test itself: it covers permissions and a missing driver alike. The
        // descriptor is closed at once, as only the path is kept.
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    });
}

std::optional<HardwareVideoEncoder> FFmpegRuntime::hardwareEncoder() const {
    return HardwareEncoders::choose(vaapiEncoders, renderNode);
}

FFmpegRuntime::Lookup FFmpegRuntime::lookup(const Places& places) {
    // Order decides, not quality: the first candidate that passes ends the search, and later ones
    // are never run.
    for (const auto& c : candidates(places)) {
        if (auto r = check(c, places.budget)) return Found{*r};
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

    // e_machine sits at offset 18, in the byte order the header names.
    if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' && got >= 20) {
        // Byte 5 of the header gives the byte order, 2 meaning big-endian. A little-endian file
        // with 0x3E, 0x00 at offset 18 gives 62, hence x86_64.
        unsigned machine = head[5] == 2 ? (head[18] << 8) | head[19] : head[18] | (head[19] << 8);
        switch (machine) {
            case 62: return "x86_64";
            case 183: return "arm64";
            case 3: return "i386";
            case 40: return "arm";
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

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
