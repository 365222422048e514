/*
 * Gathers the facts about a media file, from ffmpeg's printed description or from saved JSON, and
 * holds them to the bounds a project keeps. The field tables drive writing, reading, repair and
 * hashing, so a field is described once. The clamps leave numbers that are not finite alone, and
 * the repair then replaces them. Codec names are folded to one spelling for storage, while the MP4
 * copy test looks at the raw name.
 */
#include "model/timeline/MediaInfo.h"
#include "core/coding/SavedBounds.h"
#include "core/coding/TimeLimit.h"

#include "model/timeline/JsonRead.h"
#include "core/media/TextScan.h"
#include "core/subtitles/Timecode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>
#include <system_error>

namespace tavlen {

std::string MediaInfo::sizeLabel() const {
    auto side = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
    // The two bytes are the multiplication sign in UTF-8, spelled out so the result does not
    // depend on the source file's encoding.
    return side(displaySize.width) + "\xC3\x97" + side(displaySize.height);
}

namespace {

// A saved side is read within 0 ... mostSavedSide: a damaged file's 1e308 would make a frame
// no painter can hold. What is not finite is left to the repair.
double sideInRange(double side) { return clampedIfFinite(side, 0.0, MediaSize::mostSavedSide); }

// A size is saved as [width, height].
const auto& sizeFields() {
    using R = MediaSize;
    using coding::field;
    // The order is the saved format: sizes are written as an array without names, so swapping the
    // fields would turn every saved picture on its side.
    static const auto t = coding::table(field("width", &R::width).clampedBy(sideInRange),
                                        field("height", &R::height).clampedBy(sideInRange));
    return t;
}

// A probed frame rate: none (0) up to a thousand frames a second, past any camera's.
double probedRate(double fps) { return clampedIfFinite(fps, 0.0, 1000.0); }

// A rate read from nothing is 30, while a probe that finds none stores 0. A size in bytes
// past any file's (1e308) reads as unknown, 0.
const auto& infoFields() {
    using R = MediaInfo;
    using coding::field;
    static const auto t = coding::table(
        field("duration", &R::duration).seconds(), field("displaySize", &R::displaySize),
        field("frameRate", &R::frameRate, 30.0).clampedBy(probedRate),
        field("videoCodec", &R::videoCodec), field("audioCodec", &R::audioCodec), field("hasAudio", &R::hasAudio),
        field("audioCanCopyToMP4", &R::audioCanCopyToMP4), field("fileBytes", &R::fileBytes).outOfRangeDefault(),
        field("keyframeInterval", &R::keyframeInterval).seconds());
    return t;
}

}  // namespace

// Uses the same clamps as the field tables for rate and sides, so both must move together: a
// probed 1200 frames a second becomes 1000 here and on reading. Codecs, audio flags and file size
// are left as they are.
void MediaInfo::holdToSavedBounds() {
    duration = TimeLimit::clamped(duration);
    keyframeInterval = TimeLimit::clampedOptional(keyframeInterval);
    frameRate = probedRate(frameRate);
    displaySize = {sideInRange(displaySize.width), sideInRange(displaySize.height)};
}

json::Json MediaSize::toJson() const { return coding::writeArray(*this, sizeFields()); }

MediaSize MediaSize::fromJson(const json::Json& j) {
    MediaSize s;
    coding::readArray(j, s, sizeFields(), json::FieldReader{});
    // Needed after the read because sideInRange lets a side that is not finite through.
    coding::repairFields(s, sizeFields());
    return s;
}

bool repairNonFinite(MediaSize& value) { return coding::repairFields(value, sizeFields()); }

json::Json MediaInfo::toJson() const { return coding::writeRecord(*this, infoFields()); }

MediaInfo MediaInfo::fromJson(const json::Json& j) {
    return json::readRecord<MediaInfo>(j, infoFields(), "media information");
}

bool repairNonFinite(MediaInfo& value) { return coding::repairFields(value, infoFields()); }

std::int64_t MediaInfo::fileBytesAt(const std::filesystem::path& path) {
    // The error_code form reports a missing or unreadable file here instead of throwing; ec is
    // checked first because size means nothing after a failure.
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(INT64_MAX)) return 0;
    return static_cast<std::int64_t>(size);
}

// Takes the highest byte first, so 0x61766331 reads "avc1". One byte above 0x7F makes the whole
// code "unknown", and the trim drops the padding of shorter names.
std::string MediaInfo::fourCharacterCode(std::uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = static_cast<unsigned char>((code >> shift) & 0xFF);
        if (c > 0x7F) return "unknown";
        s += static_cast<char>(c);
    }
    return std::string(TextScan::trimSpacesAndTabs(s));
}

// Folds the container tags and ffmpeg names of one codec together, so "AVC1" and "h264" both give
// "h264". A name not listed comes back in lower case.
std::string MediaInfo::normalizedCodecName(std::string_view name) {
    std::string n(name);
    // The cast matters: tolower is undefined for a negative char, which a byte above 0x7F can be.
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == "avc1" || n == "h264") return "h264";
    if (n == "hvc1" || n == "hev1") return "hevc";
    if (n == "aac" || n == "mp4a") return "aac";
    if (n == ".mp3" || n == "mp3") return "mp3";
    if (n == "lpcm" || n == "sowt" || n == "in24" || n == "fl32") return "pcm";
    if (n == "ac-3") return "ac3";
    if (n == "ec-3") return "eac3";
    return n;
}

bool MediaInfo::isMP4CopyableAudioCodec(std::string_view rawName) {
    std::string n(rawName);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto copyable : mp4CopyableAudioCodecs) {
        if (n == copyable) return true;
    }
    return false;
}

// Reads the text line by line. The first video line with a picture size settles codec, size and
// rate, and the first audio line settles the audio codec; a later duration or rotation replaces an
// earlier one. The keyframe interval stays unset.
std::optional<MediaInfo> MediaInfo::parseFFmpegBanner(std::string_view text, std::int64_t fileBytes) {
    static const std::regex durationRe("Duration: ([0-9:.]+)");
    static const std::regex videoCodecRe("Video: ([A-Za-z0-9_]+)");
    // Two digits are required before the x, so a codec tag such as 0x31637661 on the same line is
    // not taken for a size.
    static const std::regex sizeRe("[, ]([0-9]{2,5}x[0-9]{2,5})");
    static const std::regex fpsRe("([0-9.]+) fps");
    static const std::regex audioRe("Audio: ([A-Za-z0-9_.]+)");
    static const std::regex rotationRe("rotation of (-?[0-9.]+)");

    double duration = 0, frameRate = 0, rotation = 0, width = 0, height = 0;
    std::string rawVideo = "unknown";
    std::optional<std::string> rawAudio;
    bool sizeFound = false;
    std::smatch m;

    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Going one past the end stops the loop after the last line, which is read even without a
        // closing newline.
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        const std::string line(TextScan::trimSpacesAndTabs(raw));

        if (line.rfind("Duration:", 0) == 0 && std::regex_search(line, m, durationRe)) {
            std::string t = m[1].str();
            std::size_t dot = t.rfind('.');
            // Keeps at most three decimals before parsing: "00:01:02.123456" has its dot at 8 and
            // is cut to 12 characters, "00:01:02.123".
            if (dot != std::string::npos && t.size() - dot - 1 > 3) t.resize(dot + 4);
            if (auto v = Timecode::parse(t)) duration = *v;
        }
        // A video line without a size leaves sizeFound false, so the next one may still replace
        // its codec and rate.
        if (line.find("Video:") != std::string::npos && !sizeFound) {
            if (std::regex_search(line, m, videoCodecRe)) rawVideo = m[1].str();
            if (std::regex_search(line, m, sizeRe)) {
                std::string s = m[1].str();
                std::size_t x = s.find('x');
                auto w = TextScan::parseDouble(std::string_view(s).substr(0, x));
                auto h = TextScan::parseDouble(std::string_view(s).substr(x + 1));
                if (w && h) {
                    width = *w;
                    height = *h;
                    sizeFound = true;
                }
            }
            if (std::regex_search(line, m, fpsRe)) {
                if (auto v = TextScan::parseDouble(m[1].str())) frameRate = *v;
            }
        }
        if (line.find("Audio:") != std::string::npos && !rawAudio && std::regex_search(line, m, audioRe)) {
            rawAudio = m[1].str();
        }
        if (line.find("rotation of") != std::string::npos && std::regex_search(line, m, rotationRe)) {
            if (auto v = TextScan::parseDouble(m[1].str())) rotation = *v;
        }
    }
    // A file with sound alone ends here and gives nothing.
    if (!sizeFound) return std::nullopt;
    // Quarter turns leave 90 or -90 and swap the sides: 270 leaves 90, so 1920 by 1080 is shown as
    // 1080 by 1920. A half turn leaves 0 and keeps them.
    double r = std::fmod(rotation, 180.0);
    if (std::fabs(r) == 90.0) std::swap(width, height);

    MediaInfo info;
    info.duration = duration;
    info.displaySize = {width, height};
    info.frameRate = frameRate;
    info.videoCodec = normalizedCodecName(rawVideo);
    if (rawAudio) info.audioCodec = normalizedCodecName(*rawAudio);
    info.hasAudio = rawAudio.has_value();
    info.audioCanCopyToMP4 = rawAudio && isMP4CopyableAudioCodec(*rawAudio);
    info.fileBytes = fileBytes;
    return info;
}

}  // namespace tavlen

// Hashes through the saved-field table while equality compares the members, so a member missing
// from the table would only make unequal values collide, not split equal ones.
std::size_t std::hash<tavlen::MediaSize>::operator()(const tavlen::MediaSize& s) const noexcept {
    return tavlen::coding::hashFields(s, tavlen::sizeFields());
}

std::size_t std::hash<tavlen::MediaInfo>::operator()(const tavlen::MediaInfo& m) const noexcept {
    return tavlen::coding::hashFields(m, tavlen::infoFields());
}
