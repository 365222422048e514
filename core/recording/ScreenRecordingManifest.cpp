#include "core/recording/ScreenRecordingManifest.h"

#include "core/subtitles/SubtitleHashing.h"
#include "platform/text/Elided.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

using Manifest = ScreenRecordingManifest;
using Stage = ScreenRecordingManifest::CommitStage;
using Resolution = ScreenRecordingManifest::FileResolution;
using Observation = ScreenRecordingManifest::DirectoryObservation;
using ManifestJson = nlohmann::ordered_json;

constexpr std::array<std::string_view, Manifest::stageCount> kStageNames{
    "writing",      "committingMain",           "mainCommitted",          "committingMicrophone",
    "allCommitted", "microphoneOnlyCommitting", "microphoneOnlyCommitted"};

// Seconds between 1970-01-01 and 2001-01-01, the saved form's reference date.
constexpr std::int64_t kReferenceDateOffset = 978307200;
// Start times are read within about 127 years of the reference date, so that the clock's
// nanosecond count can't overflow.
constexpr double kMostSecondsFromReference = 4e9;

// "Announced" stages: the move may or may not have happened, so both paths decide.
Resolution announcedMove(const Observation& o) {
    if (o.tempExists()) return Resolution::notCommitted(true);
    if (o.finalExists()) return Resolution::committed();
    return Resolution::lost();
}

Resolution finishedMove(const Observation& o) {
    return o.finalExists() ? Resolution::committed() : Resolution::committedButMissing();
}

std::string quotedForError(const std::string& text) {
    return "\u201C" + platform::text::middleElided(text, 80) + "\u201D";
}

const ManifestJson& requiredKey(const ManifestJson& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw ScreenRecordingManifestError(std::string("/") + key, "missing key");
    return *it;
}

std::string readPath(const ManifestJson& value, const char* key) {
    const std::string path = std::string("/") + key;
    if (!value.is_string()) throw ScreenRecordingManifestError(path, "expected a string");
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > Manifest::maxPathBytes)
        throw ScreenRecordingManifestError(path, "path longer than " + std::to_string(Manifest::maxPathBytes) + " bytes");
    if (text.empty() || text.front() != '/')
        throw ScreenRecordingManifestError(path, "not an absolute path: " + quotedForError(text));
    if (text.find('\0') != std::string::npos)
        throw ScreenRecordingManifestError(path, "path holds a NUL character");
    return text;
}

std::optional<std::string> readOptionalPath(const ManifestJson& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return readPath(*it, key);
}

}  // namespace

ScreenRecordingManifestError::ScreenRecordingManifestError(std::string keyPath, const std::string& reason)
    : std::runtime_error(reason + " at " + (keyPath.empty() ? std::string("/") : keyPath)),
      keyPath_(std::move(keyPath)) {}

std::string_view Manifest::rawValue(CommitStage stage) { return kStageNames[static_cast<std::size_t>(stage)]; }

std::optional<Stage> Manifest::stageFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < kStageNames.size(); ++i)
        if (kStageNames[i] == raw) return static_cast<Stage>(i);
    return std::nullopt;
}

Manifest Manifest::retargetingMain(std::string to) const {
    Manifest copy = *this;
    copy.mainFinalPath = std::move(to);
    return copy;
}

Manifest Manifest::retargetingMicrophone(std::string to) const {
    Manifest copy = *this;
    copy.micFinalPath = std::move(to);
    return copy;
}

Resolution Manifest::mainResolution(const Observation& o) const {
    if (!o.isReachable()) return Resolution::volumeUnavailable();
    switch (stage) {
        case Stage::writing:
        case Stage::microphoneOnlyCommitting:
        case Stage::microphoneOnlyCommitted:
            return Resolution::notCommitted(o.tempExists());
        case Stage::committingMain:
            return announcedMove(o);
        case Stage::mainCommitted:
        case Stage::committingMicrophone:
        case Stage::allCommitted:
            return finishedMove(o);
    }
    return Resolution::notCommitted(o.tempExists());
}

std::optional<Resolution> Manifest::microphoneResolution(const Observation& o) const {
    if (!micTemporaryPath) return std::nullopt;
    if (!o.isReachable()) return Resolution::volumeUnavailable();
    switch (stage) {
        case Stage::writing:
        case Stage::committingMain:
        case Stage::mainCommitted:
            return Resolution::notCommitted(o.tempExists());
        case Stage::committingMicrophone:
        case Stage::microphoneOnlyCommitting:
            return announcedMove(o);
        case Stage::allCommitted:
        case Stage::microphoneOnlyCommitted:
            return finishedMove(o);
    }
    return Resolution::notCommitted(o.tempExists());
}

std::vector<std::string> Manifest::temporaryPaths() const {
    std::vector<std::string> paths{mainTemporaryPath};
    if (micTemporaryPath) paths.push_back(*micTemporaryPath);
    return paths;
}

std::vector<std::string> Manifest::pendingTemporaryPaths() const {
    std::vector<std::string> paths;
    const bool mainPending = stage == Stage::writing || stage == Stage::committingMain ||
                             stage == Stage::microphoneOnlyCommitting || stage == Stage::microphoneOnlyCommitted;
    const bool micPending = stage != Stage::allCommitted && stage != Stage::microphoneOnlyCommitted;
    if (mainPending) paths.push_back(mainTemporaryPath);
    if (micPending && micTemporaryPath) paths.push_back(*micTemporaryPath);
    return paths;
}

std::vector<std::string> Manifest::committedFinalPaths() const {
    std::vector<std::string> paths;
    const bool mainFinal =
        stage == Stage::mainCommitted || stage == Stage::committingMicrophone || stage == Stage::allCommitted;
    const bool micFinal = stage == Stage::allCommitted || stage == Stage::microphoneOnlyCommitted;
    if (mainFinal) paths.push_back(mainFinalPath);
    if (micFinal && micFinalPath) paths.push_back(*micFinalPath);
    return paths;
}

bool Manifest::owns(std::string_view path) const {
    return path == mainTemporaryPath || (micTemporaryPath && path == *micTemporaryPath);
}

ManifestJson Manifest::toJson() const {
    using namespace std::chrono;
    // Whole seconds and the fraction apart, so that the fraction keeps its digits.
    const auto sinceReference = startedAt.time_since_epoch() - std::chrono::seconds(kReferenceDateOffset);
    const auto whole = floor<std::chrono::seconds>(sinceReference);
    const double seconds = static_cast<double>(whole.count()) +
                           duration<double>(sinceReference - whole).count();
    ManifestJson j = ManifestJson::object();
    j["sessionID"] = sessionID.toString();
    j["startedAt"] = std::isfinite(seconds) ? seconds : 0.0;
    j["stage"] = std::string(rawValue(stage));
    j["mainTemporaryPath"] = mainTemporaryPath;
    j["mainFinalPath"] = mainFinalPath;
    if (micTemporaryPath) j["micTemporaryPath"] = *micTemporaryPath;
    if (micFinalPath) j["micFinalPath"] = *micFinalPath;
    return j;
}

std::string Manifest::encoded() const { return toJson().dump(); }

Manifest Manifest::fromJson(const ManifestJson& json) {
    if (!json.is_object()) throw ScreenRecordingManifestError("", "expected an object");
    Manifest m;

    const auto& id = requiredKey(json, "sessionID");
    if (!id.is_string()) throw ScreenRecordingManifestError("/sessionID", "expected a string");
    const auto uuid = platform::Uuid::fromString(id.get_ref<const std::string&>());
    if (!uuid)
        throw ScreenRecordingManifestError(
            "/sessionID", "not a UUID: " + quotedForError(id.get_ref<const std::string&>()));
    m.sessionID = *uuid;

    const auto& started = requiredKey(json, "startedAt");
    if (!started.is_number()) throw ScreenRecordingManifestError("/startedAt", "expected a number");
    const double seconds = started.get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMostSecondsFromReference)
        throw ScreenRecordingManifestError("/startedAt", "time out of range");
    {
        using namespace std::chrono;
        // Kept to whole microseconds, so a time written with them reads back equal.
        const auto sinceReference = round<microseconds>(duration<double>(seconds));
        m.startedAt = Date(duration_cast<Date::duration>(sinceReference + std::chrono::seconds(kReferenceDateOffset)));
    }

    const auto& stageValue = requiredKey(json, "stage");
    if (!stageValue.is_string()) throw ScreenRecordingManifestError("/stage", "expected a string");
    const auto stageRead = stageFromRaw(stageValue.get_ref<const std::string&>());
    if (!stageRead)
        throw ScreenRecordingManifestError(
            "/stage", "unknown stage " + quotedForError(stageValue.get_ref<const std::string&>()));
    m.stage = *stageRead;

    m.mainTemporaryPath = readPath(requiredKey(json, "mainTemporaryPath"), "mainTemporaryPath");
    m.mainFinalPath = readPath(requiredKey(json, "mainFinalPath"), "mainFinalPath");
    m.micTemporaryPath = readOptionalPath(json, "micTemporaryPath");
    m.micFinalPath = readOptionalPath(json, "micFinalPath");
    return m;
}

Manifest Manifest::decode(std::string_view bytes) {
    if (bytes.size() > maxFileBytes)
        throw ScreenRecordingManifestError("", "file larger than " + std::to_string(maxFileBytes) + " bytes");
    // Deep nesting in an ignored key is refused while parsing, before it is built.
    const ManifestJson::parser_callback_t depthBound = [](int depth, ManifestJson::parse_event_t,
                                                          ManifestJson&) {
        if (depth > static_cast<int>(maxNesting))
            throw ScreenRecordingManifestError("", "nested deeper than " + std::to_string(maxNesting) + " levels");
        return true;
    };
    ManifestJson json;
    try {
        json = ManifestJson::parse(bytes.begin(), bytes.end(), depthBound);
    } catch (const nlohmann::json::exception& e) {
        throw ScreenRecordingManifestError("", std::string("not JSON: ") + e.what());
    }
    return fromJson(json);
}

}  // namespace tavlen

std::size_t std::hash<tavlen::ScreenRecordingManifest>::operator()(
    const tavlen::ScreenRecordingManifest& m) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, m.sessionID);
    tavlen::hashCombine(seed, m.startedAt.time_since_epoch().count());
    tavlen::hashCombine(seed, static_cast<int>(m.stage));
    tavlen::hashCombine(seed, m.mainTemporaryPath);
    tavlen::hashCombine(seed, m.mainFinalPath);
    tavlen::hashCombine(seed, m.micTemporaryPath);
    tavlen::hashCombine(seed, m.micFinalPath);
    return seed;
}
