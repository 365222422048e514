#include "Tavlen/voice/pack/KokoroVoiceStatus.h"

#include "Tavlen/voice/pack/KokoroVoiceFolder.h"

#include <charconv>
#include <cmath>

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
    std::optional<KokoroVoiceManifest> manifest = KokoroVoiceFolder::readManifest(KokoroVoicePack::modelDirectory());
    if (!manifest) manifest = pack.lastFetchedManifest();
    if (!manifest)
        if (const std::optional<std::filesystem::path> bundled = KokoroVoicePack::bundledManifestFile())
            manifest = KokoroVoiceFolder::readManifest(bundled->parent_path());
    if (!manifest) return std::nullopt;
    return sizeText(manifestBytes(*manifest));
}

}  // namespace tavlen::KokoroVoiceStatus
