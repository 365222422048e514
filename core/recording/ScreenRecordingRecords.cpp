// The settings, source, request, result and error records of a recording.
#include "core/recording/ScreenRecordingError.h"
#include "core/recording/ScreenRecordingRequest.h"
#include "core/recording/ScreenRecordingResult.h"
#include "core/recording/ScreenRecordingSettings.h"
#include "core/recording/ScreenRecordingSource.h"
#include "core/subtitles/SubtitleHashing.h"

#include <cmath>

namespace tavlen {

namespace {

// Equal doubles hash alike (0 and -0 included): std::hash<double> already does so.
void hashScreenRect(std::size_t& seed, const ScreenRect& r) {
    hashCombine(seed, r.x);
    hashCombine(seed, r.y);
    hashCombine(seed, r.width);
    hashCombine(seed, r.height);
}

void hashScreenSize(std::size_t& seed, const ScreenSize& s) {
    hashCombine(seed, s.width);
    hashCombine(seed, s.height);
}

struct RegionRatioRow {
    RegionAspectRatio ratio;
    std::string_view raw;
    std::string_view title;
    std::optional<double> value;
};

// Row order must follow the values of RegionAspectRatio, because regionRatioRow() uses the enum
// value as index; a ratio added to the enum needs its row at the same position. `value` is the
// first number of the title divided by the second, so "9:16" gives 0.5625, and `free` has none.
constexpr std::array<RegionRatioRow, 6> kRegionRatioRows{{
    {RegionAspectRatio::free, "free", "Free", std::nullopt},
    {RegionAspectRatio::wide16x9, "wide16x9", "16:9", 16.0 / 9.0},
    {RegionAspectRatio::tall9x16, "tall9x16", "9:16", 9.0 / 16.0},
    {RegionAspectRatio::standard4x3, "standard4x3", "4:3", 4.0 / 3.0},
    {RegionAspectRatio::tall3x4, "tall3x4", "3:4", 0.75},
    {RegionAspectRatio::square, "square", "1:1", 1.0},
}};

const RegionRatioRow& regionRatioRow(RegionAspectRatio ratio) { return kRegionRatioRows[static_cast<std::size_t>(ratio)]; }

}  // namespace

std::string_view rawValue(RegionAspectRatio ratio) { return regionRatioRow(ratio).raw; }
std::string_view title(RegionAspectRatio ratio) { return regionRatioRow(ratio).title; }
std::optional<double> value(RegionAspectRatio ratio) { return regionRatioRow(ratio).value; }

// Compares with the `raw` column, not the title: "wide16x9" is found, while "16:9" gives none.
std::optional<RegionAspectRatio> RegionAspectRatios::fromRaw(std::string_view raw) {
    for (const auto& row : kRegionRatioRows)
        if (row.raw == raw) return row.ratio;
    return std::nullopt;
}

// Displays and regions carry the ID of their display; for any other source, such as a window, the
// result is none.
std::optional<std::uint32_t> ScreenRecordingSource::displayID() const {
    if (const auto* d = asDisplay()) return d->displayID;
    if (const auto* r = asRegion()) return r->displayID;
    return std::nullopt;
}

std::string_view ScreenRecordingRequest::rawValue(TemporaryKind kind) {
    return kind == TemporaryKind::main ? "main" : "microphone";
}

std::string ScreenRecordingRequest::microphoneURL() const {
    // An override is used exactly as given. Without one the path is derived from outputURL on each
    // call, so it follows a change of outputURL.
    return microphoneOutputOverride ? *microphoneOutputOverride : defaultMicrophoneURL(outputURL);
}

std::string ScreenRecordingRequest::defaultMicrophoneURL(const std::string& output) {
    const auto parts = ScreenRecordingFileNaming::split(output);
    // "/a/Demo.mov" gives "/a/Demo-Mic.m4a". The suffix goes into the stem, so the name differs
    // from the output's even when that is an m4a file itself.
    return ScreenRecordingFileNaming::join(parts.folder, parts.stem + "-Mic", "m4a");
}

std::string ScreenRecordingRequest::availableMicrophoneURL(
    const std::string& output, const ScreenRecordingFileNaming::IsTaken& isTaken) {
    // The number lands after the suffix: when "Demo-Mic.m4a" is taken, the next try is "Demo-Mic
    // 2.m4a".
    return ScreenRecordingFileNaming::availableURL(defaultMicrophoneURL(output), isTaken);
}

std::string ScreenRecordingRequest::temporaryPath(const std::string& finalPath,
                                                  const platform::Uuid& sessionID) {
    const auto parts = ScreenRecordingFileNaming::split(finalPath);
    // The temporary file lies in the folder of its final path, so the later move normally stays
    // within one volume. The leading dot hides it on Unix-like systems, the session ID keeps
    // sessions with the same output apart, and the extension stays last: "/a/Demo.mov" becomes
    // "/a/.Demo.ID.partial.mov", with the session's UUID in place of ID.
    return ScreenRecordingFileNaming::join(
        parts.folder, "." + parts.stem + "." + sessionID.toString() + ".partial", parts.extension);
}

std::string ScreenRecordingRequest::temporaryURL(TemporaryKind kind) const {
    return temporaryPath(kind == TemporaryKind::main ? outputURL : microphoneURL(), sessionID);
}

ScreenRecordingError::DiskSpace ScreenRecordingError::diskSpace() const {
    // Asks the payload rather than the kind; the two agree because only the
    // insufficientDiskSpace() factory stores a DiskSpace.
    if (const auto* d = std::get_if<DiskSpace>(&payload_)) return *d;
    return {};
}

const std::string& ScreenRecordingError::carriedMessage() const {
    // The method returns a reference, so the empty text needs a string that outlives the call. A
    // carried message, by contrast, is valid only as long as the error object that holds it.
    static const std::string kNone;
    if (const auto* s = std::get_if<std::string>(&payload_)) return *s;
    return kNone;
}

std::string_view caseName(ScreenRecordingError::Kind kind) {
    // Indexed by the enum value, so the names must keep the order of Kind. A name left out would
    // still compile and leave an empty one at the end.
    static constexpr std::array<std::string_view, ScreenRecordingError::kindCount> kNames{
        "screenCaptureNotAuthorized", "pickerCancelled",      "sourceUnavailable",
        "microphoneNotAuthorized",    "insufficientDiskSpace", "diskFullDuringRecording",
        "streamFailed",               "writerFailed",          "outputNotWritable",
        "controlWindowUnavailable",   "ambiguousSource"};
    return kNames[static_cast<std::size_t>(kind)];
}

namespace {
std::string recordingFailureText(const ScreenRecordingError& e) {
    // An empty carried message falls back to the case name: writerFailed with "" gives
    // "writerFailed", so what() is not empty.
    if (!e.carriedMessage().empty()) return e.carriedMessage();
    return std::string(caseName(e.kind()));
}
}  // namespace

// The base class is initialised before error_, so the text is taken from `error` before it is
// moved from.
ScreenRecordingFailure::ScreenRecordingFailure(ScreenRecordingError error)
    : std::runtime_error(recordingFailureText(error)), error_(std::move(error)) {}

}  // namespace tavlen

using namespace tavlen;

std::size_t std::hash<ScreenRecordingSource>::operator()(const ScreenRecordingSource& s) const noexcept {
    // Starting from the index of the active alternative helps keep a display and a window with the
    // same number apart.
    std::size_t seed = s.value().index();
    if (const auto* d = s.asDisplay()) hashCombine(seed, d->displayID);
    if (const auto* w = s.asWindow()) hashCombine(seed, w->windowID);
    if (const auto* r = s.asRegion()) {
        hashCombine(seed, r->displayID);
        hashScreenRect(seed, r->rectInPoints);
    }
    return seed;
}

std::size_t std::hash<MicrophoneConfiguration>::operator()(const MicrophoneConfiguration& m) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, m.deviceID());
    return seed;
}

std::size_t std::hash<CursorConfiguration>::operator()(const CursorConfiguration& c) const noexcept {
    // The flags fill bits 0 and 1, so the four combinations give 0 to 3 with no collision.
    return (c.showsCursor ? 1u : 0u) | (c.showsClicks ? 2u : 0u);
}

// Equal requests must hash alike, so a field that == ignores must not be added here, whereas
// leaving out one that it compares only costs collisions.
std::size_t std::hash<ScreenRecordingRequest>::operator()(const ScreenRecordingRequest& r) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, r.sessionID);
    hashCombine(seed, r.source);
    hashCombine(seed, r.capturesSystemAudio);
    hashCombine(seed, r.microphone);
    hashCombine(seed, r.cursor);
    hashCombine(seed, r.frameRate);
    hashCombine(seed, r.outputURL);
    hashScreenSize(seed, r.capturePixelSize);
    hashCombine(seed, r.documentGeneration);
    hashCombine(seed, r.canvasRatioSnapshot);
    hashCombine(seed, r.canvasEditGeneration);
    hashCombine(seed, r.projectHadVisualMedia);
    hashCombine(seed, r.microphoneOutputOverride);
    return seed;
}

std::size_t std::hash<ScreenRecordingResult>::operator()(const ScreenRecordingResult& r) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, r.mainURL);
    hashCombine(seed, r.microphoneURL);
    hashCombine(seed, r.duration);
    hashScreenSize(seed, r.pixelSize);
    hashCombine(seed, r.frameRate);
    hashCombine(seed, r.isPartial);
    hashCombine(seed, r.partialReason);
    return seed;
}

std::size_t std::hash<ScreenRecordingError>::operator()(const ScreenRecordingError& e) const noexcept {
    std::size_t seed = static_cast<std::size_t>(e.kind());
    // The accessors give zeros and an empty string for kinds without that payload, so every kind
    // can run through the same steps without a branch.
    hashCombine(seed, e.diskSpace().requiredBytes);
    hashCombine(seed, e.diskSpace().availableBytes);
    hashCombine(seed, e.carriedMessage());
    return seed;
}
