#include "Tavlen/voice/pack/KokoroVoiceStatus.h"

#include "Tavlen/voice/pack/KokoroVoiceFolder.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

namespace tavlen::KokoroVoiceStatus {
namespace {

using Kind = KokoroVoicePack::State::Kind;

// A byte fraction times 100 can land a hair below the whole number it stands for
// (0.29 * 100 = 28.999…); that hair is not a percent less.
constexpr double kRoundingSlack = 1e-9;

std::string number(std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// What tells a manifest file from its earlier self: an install moves a new file into place (another
// inode), an edit in place changes the time or the length.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long long changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return {true,
            info.st_dev,
            info.st_ino,
            info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec),
            static_cast<long long>(info.st_mtim.tv_nsec),
            static_cast<long long>(info.st_ctim.tv_sec),
            static_cast<long long>(info.st_ctim.tv_nsec)};
}

// The manifest of a folder, decoded once and again only when its file changed: the status answer
// asks for it on every call, and a manifest may be megabytes. Returned as a copy of the size only,
// so that the lock covers every use of the kept value.
std::optional<std::int64_t> manifestBytesIn(const std::filesystem::path& folder) {
    struct Read {
        FileStamp stamp;
        std::optional<std::int64_t> bytes;
    };
    static std::mutex lock;
    static std::map<std::filesystem::path, Read> reads;
    const FileStamp stamp = stampOf(folder / std::string(KokoroVoiceFolder::kManifestName));
    const std::lock_guard hold(lock);
    auto it = reads.find(folder);
    if (it != reads.end() && it->second.stamp == stamp) return it->second.bytes;
    // Two folders at most are asked about (the model folder and the resources'); a changed place
    // replaces its entry rather than adding to it.
    if (reads.size() >= 4) reads.clear();
    std::optional<std::int64_t> bytes;
    if (stamp.exists)
        if (const std::optional<KokoroVoiceManifest> manifest = KokoroVoiceFolder::readManifest(folder))
            bytes = manifestBytes(*manifest);
    reads[folder] = {stamp, bytes};
    return bytes;
}

}  // namespace

int wholePercent(double fraction) {
    if (std::isnan(fraction) || fraction <= 0) return 0;
    if (fraction >= 1) return 100;
    return static_cast<int>(std::floor(fraction * 100 + kRoundingSlack));
}

std::string percentText(double fraction) { return number(wholePercent(fraction)) + "%"; }

std::string_view settingsWord(const KokoroVoicePack::State& state) {
    switch (state.kind) {
    case Kind::downloading: return "downloading";
    case Kind::failed: return "failed";
    case Kind::notInstalled: return "not_downloaded";
    case Kind::installed: return "downloaded";
    }
    return "not_downloaded";
}

std::optional<double> settingsProgress(const KokoroVoicePack::State& state) {
    if (state.kind != Kind::downloading) return std::nullopt;
    return std::isnan(state.fraction) ? 0.0 : std::fmin(std::fmax(state.fraction, 0.0), 1.0);
}

std::string statusLine(const KokoroVoicePack::State& state, const std::optional<std::string>& size) {
    switch (state.kind) {
    case Kind::installed: return "downloaded";
    case Kind::downloading: return "downloading " + percentText(state.fraction);
    case Kind::notInstalled:
    case Kind::failed: break;
    }
    return size ? "not downloaded (add_voiceover download_voices=true, " + *size + ")"
                : "not downloaded (add_voiceover download_voices=true)";
}

std::int64_t manifestBytes(const KokoroVoiceManifest& manifest) {
    std::int64_t total = 0;
    for (const KokoroVoiceManifest::File& file : manifest.files) total += file.size;  // bounded by the manifest's rules
    return total;
}

std::string sizeText(std::int64_t bytes) {
    if (bytes < 1'000'000) return number(std::max<std::int64_t>(1, (bytes + 999) / 1000)) + " KB";
    const std::int64_t megabytes = (bytes + 500'000) / 1'000'000;
    if (megabytes < 1000) return number(megabytes) + " MB";
    // Gigabytes with one digit after the point, dropped when it is 0.
    const std::int64_t tenths = (bytes + 50'000'000) / 100'000'000;
    std::string text = number(tenths / 10);
    if (tenths % 10 != 0) text += "." + number(tenths % 10);
    return text + " GB";
}

std::optional<std::string> packSize(const KokoroVoicePack& pack) {
    std::optional<std::int64_t> bytes = manifestBytesIn(KokoroVoicePack::modelDirectory());
    if (!bytes && pack.lastFetchedManifest()) bytes = manifestBytes(*pack.lastFetchedManifest());
    if (!bytes)
        if (const std::optional<std::filesystem::path> bundled = KokoroVoicePack::bundledManifestFile())
            bytes = manifestBytesIn(bundled->parent_path());
    if (!bytes) return std::nullopt;
    return sizeText(*bytes);
}

}  // namespace tavlen::KokoroVoiceStatus
