/*
 * Turns a commit stage and what was seen on disk into a verdict for each file of a recording, and
 * converts the record to and from JSON. A record starts in writing(), with its paths taken from
 * the request. The resolution methods and the path lists then read the same stage field, so the
 * stage decides which path of a file counts. Saving goes through toJson(); reading bounds size and
 * nesting first, then fromJson() checks key by key and throws at the first fault, naming the key.
 */
#include "core/recording/ScreenRecordingManifest.h"
#include "core/recording/ScreenRecordingRequest.h"

#include "core/subtitles/SubtitleHashing.h"
#include "platform/text/Elided.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

using ManifestRecord = ScreenRecordingManifest;
using ManifestStage = ScreenRecordingManifest::CommitStage;
using ManifestVerdict = ScreenRecordingManifest::FileResolution;
using ManifestObservation = ScreenRecordingManifest::DirectoryObservation;
using ManifestJsonValue = nlohmann::ordered_json;

// rawValue() uses the enum value as index and stageFromRaw() turns the index back into a stage, so
// the order must match CommitStage. The strings are also the saved form: after renaming one, files
// written with the old name fail to load as an unknown stage.
constexpr std::array<std::string_view, ManifestRecord::stageCount> kManifestStageNames{
    "writing",      "committingMain",           "mainCommitted",          "committingMicrophone",
    "allCommitted", "microphoneOnlyCommitting", "microphoneOnlyCommitted"};

// Seconds between 1970-01-01 and 2001-01-01, the saved form's reference date.
constexpr std::int64_t kManifestReferenceDate = 978307200;
// Start times are read within about 127 years of the reference date, so that the clock's
// nanosecond count can't overflow.
constexpr double kManifestMostSeconds = 4e9;

// "Announced" stages: the move may or may not have happened, so both paths decide.
ManifestVerdict manifestAnnouncedMove(const ManifestObservation& o) {
    // The temporary file is tested first: while it exists the move counts as not done, even if
    // something is also at the final path. With the temporary file gone, a file at the final path
    // means committed, and neither of them means lost.
    if (o.tempExists()) return ManifestVerdict::notCommitted(true);
    if (o.finalExists()) return ManifestVerdict::committed();
    return ManifestVerdict::lost();
}

ManifestVerdict manifestFinishedMove(const ManifestObservation& o) {
    // The temporary path plays no part here, because the stage already says that the move is done.
    // A file absent from its final path is therefore reported as committed but missing, not as
    // lost.
    return o.finalExists() ? ManifestVerdict::committed() : ManifestVerdict::committedButMissing();
}

std::string manifestQuoted(const std::string& text) {
    return "\u201C" + platform::text::middleElided(text, 80) + "\u201D";
}

// The returned reference points into `object`, so it is valid only while that JSON value lives.
const ManifestJsonValue& manifestRequiredKey(const ManifestJsonValue& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw ScreenRecordingManifestError(std::string("/") + key, "missing key");
    return *it;
}

std::string manifestPath(const ManifestJsonValue& value, const char* key) {
    const std::string path = std::string("/") + key;
    if (!value.is_string()) throw ScreenRecordingManifestError(path, "expected a string");
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > ManifestRecord::maxPathBytes)
        throw ScreenRecordingManifestError(path, "path longer than " + std::to_string(ManifestRecord::maxPathBytes) + " bytes");
    // The emptiness test must stay first, since front() on an empty string is undefined.
    if (text.empty() || text.front() != '/')
        throw ScreenRecordingManifestError(path, "not an absolute path: " + manifestQuoted(text));
    // JSON can carry a NUL as an escape, but system calls that take C strings stop at it and would
    // act on a shorter path.
    if (text.find('\0') != std::string::npos)
        throw ScreenRecordingManifestError(path, "path holds a NUL character");
    return text;
}

std::optional<std::string> manifestOptionalPath(const ManifestJsonValue& object, const char* key) {
    auto it = object.find(key);
    // Null reads like an absent key; a value of any other type goes on to manifestPath(), which
    // refuses it unless it is a string.
    if (it == object.end() || it->is_null()) return std::nullopt;
    return manifestPath(*it, key);
}

}  // namespace

// An empty key path stands for the whole document: the message shows it as "/", while keyPath()
// stays empty. The base class is initialised before keyPath_, so the message is built before the
// argument is moved from.
ScreenRecordingManifestError::ScreenRecordingManifestError(std::string keyPath, const std::string& reason)
    : std::runtime_error(reason + " at " + (keyPath.empty() ? std::string("/") : keyPath)),
      keyPath_(std::move(keyPath)) {}

std::string_view ManifestRecord::rawValue(CommitStage stage) { return kManifestStageNames[static_cast<std::size_t>(stage)]; }

std::optional<ManifestStage> ManifestRecord::stageFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < kManifestStageNames.size(); ++i)
        if (kManifestStageNames[i] == raw) return static_cast<ManifestStage>(i);
    return std::nullopt;
}

ManifestRecord ManifestRecord::writing(const ScreenRecordingRequest& request, Date startedAt) {
    ManifestRecord manifest;
    manifest.sessionID = request.sessionID;
    manifest.startedAt = startedAt;
    manifest.stage = CommitStage::writing;
    manifest.mainTemporaryPath = request.temporaryURL(ScreenRecordingRequest::TemporaryKind::main);
    manifest.mainFinalPath = request.outputURL;
    // Both microphone paths are filled together, so a record made here has both or neither. The
    // other methods tell from these fields, not from the request, whether there is a microphone
    // file.
    if (request.microphone.isEnabled()) {
        manifest.micTemporaryPath = request.temporaryURL(ScreenRecordingRequest::TemporaryKind::microphone);
        manifest.micFinalPath = request.microphoneURL();
    }
    return manifest;
}

ManifestRecord ManifestRecord::retargetingMain(std::string to) const {
    ManifestRecord copy = *this;
    copy.mainFinalPath = std::move(to);
    return copy;
}

ManifestRecord ManifestRecord::retargetingMicrophone(std::string to) const {
    ManifestRecord copy = *this;
    copy.micFinalPath = std::move(to);
    return copy;
}

ManifestVerdict ManifestRecord::mainResolution(const ManifestObservation& o) const {
    // Reachability comes before the stage: an unavailable observation has both existence flags
    // false, which would otherwise read as a lost or missing file.
    if (!o.isReachable()) return ManifestVerdict::volumeUnavailable();
    switch (stage) {
        // In the two microphone-only stages the movie's move is never announced, so it is judged
        // like a movie still being written. For example, microphoneOnlyCommitted with the
        // temporary file on disk gives notCommitted(true), which counts as a salvageable partial.
        case ManifestStage::writing:
        case ManifestStage::microphoneOnlyCommitting:
        case ManifestStage::microphoneOnlyCommitted:
            return ManifestVerdict::notCommitted(o.tempExists());
        case ManifestStage::committingMain:
            return manifestAnnouncedMove(o);
        case ManifestStage::mainCommitted:
        case ManifestStage::committingMicrophone:
        case ManifestStage::allCommitted:
            return manifestFinishedMove(o);
    }
    // Reached only when `stage` holds a value outside the enum. The switch has no default, so
    // compilers can warn when a new stage is not handled; the fallback claims no commit.
    return ManifestVerdict::notCommitted(o.tempExists());
}

std::optional<ManifestVerdict> ManifestRecord::microphoneResolution(const ManifestObservation& o) const {
    // Tested before reachability, so a record without a microphone gives none even while the
    // volume is away.
    if (!micTemporaryPath) return std::nullopt;
    if (!o.isReachable()) return ManifestVerdict::volumeUnavailable();
    switch (stage) {
        // The movie is moved before the microphone file, so up to mainCommitted the microphone's
        // move has not been announced and its final path is not looked at.
        case ManifestStage::writing:
        case ManifestStage::committingMain:
        case ManifestStage::mainCommitted:
            return ManifestVerdict::notCommitted(o.tempExists());
        case ManifestStage::committingMicrophone:
        case ManifestStage::microphoneOnlyCommitting:
            return manifestAnnouncedMove(o);
        case ManifestStage::allCommitted:
        case ManifestStage::microphoneOnlyCommitted:
            return manifestFinishedMove(o);
    }
    return ManifestVerdict::notCommitted(o.tempExists());
}

std::vector<std::string> ManifestRecord::temporaryPaths() const {
    std::vector<std::string> paths{mainTemporaryPath};
    if (micTemporaryPath) paths.push_back(*micTemporaryPath);
    return paths;
}

std::vector<std::string> ManifestRecord::pendingTemporaryPaths() const {
    std::vector<std::string> paths;
    // Announced stages still count as pending, because the move may not have happened. At
    // committingMicrophone the movie is done and only the microphone's path is returned; at
    // microphoneOnlyCommitted it is the reverse, since the movie was never moved.
    const bool mainPending = stage == ManifestStage::writing || stage == ManifestStage::committingMain ||
                             stage == ManifestStage::microphoneOnlyCommitting || stage == ManifestStage::microphoneOnlyCommitted;
    const bool micPending = stage != ManifestStage::allCommitted && stage != ManifestStage::microphoneOnlyCommitted;
    if (mainPending) paths.push_back(mainTemporaryPath);
    if (micPending && micTemporaryPath) paths.push_back(*micTemporaryPath);
    return paths;
}

std::vector<std::string> ManifestRecord::committedFinalPaths() const {
    std::vector<std::string> paths;
    // These two tests are the exact complements of those in pendingTemporaryPaths(), so at each
    // stage a file is listed by one method or the other. A new stage has to be sorted in both. At
    // committingMain this list is empty, although the movie may already have arrived.
    const bool mainFinal =
        stage == ManifestStage::mainCommitted || stage == ManifestStage::committingMicrophone || stage == ManifestStage::allCommitted;
    const bool micFinal = stage == ManifestStage::allCommitted || stage == ManifestStage::microphoneOnlyCommitted;
    if (mainFinal) paths.push_back(mainFinalPath);
    if (micFinal && micFinalPath) paths.push_back(*micFinalPath);
    return paths;
}

bool ManifestRecord::owns(std::string_view path) const {
    return path == mainTemporaryPath || (micTemporaryPath && path == *micTemporaryPath);
}

ManifestJsonValue ManifestRecord::toJson() const {
    using namespace std::chrono;
    // Whole seconds and the fraction apart, so that the fraction keeps its digits.
    const auto sinceReference = startedAt.time_since_epoch() - std::chrono::seconds(kManifestReferenceDate);
    // floor rounds towards minus infinity, so the remaining fraction is never negative, even for
    // times before 2001: -1.25 s splits into -2 and 0.75, which add up to -1.25 again.
    const auto whole = floor<std::chrono::seconds>(sinceReference);
    const double seconds = static_cast<double>(whole.count()) +
                           duration<double>(sinceReference - whole).count();
    ManifestJsonValue j = ManifestJsonValue::object();
    j["sessionID"] = sessionID.toString();
    j["startedAt"] = std::isfinite(seconds) ? seconds : 0.0;
    j["stage"] = std::string(rawValue(stage));
    j["mainTemporaryPath"] = mainTemporaryPath;
    j["mainFinalPath"] = mainFinalPath;
    if (micTemporaryPath) j["micTemporaryPath"] = *micTemporaryPath;
    if (micFinalPath) j["micFinalPath"] = *micFinalPath;
    return j;
}

std::string ManifestRecord::encoded() const { return toJson().dump(); }

ManifestRecord ManifestRecord::fromJson(const ManifestJsonValue& json) {
    if (!json.is_object()) throw ScreenRecordingManifestError("", "expected an object");
    ManifestRecord m;

    const auto& id = manifestRequiredKey(json, "sessionID");
    if (!id.is_string()) throw ScreenRecordingManifestError("/sessionID", "expected a string");
    const auto uuid = platform::Uuid::fromString(id.get_ref<const std::string&>());
    if (!uuid)
        throw ScreenRecordingManifestError(
            "/sessionID", "not a UUID: " + manifestQuoted(id.get_ref<const std::string&>()));
    m.sessionID = *uuid;

    const auto& started = manifestRequiredKey(json, "startedAt");
    if (!started.is_number()) throw ScreenRecordingManifestError("/startedAt", "expected a number");
    const double seconds = started.get<double>();
    // This must precede the conversion below, where an oversized value would overflow the integer
    // count. At the limit, 4e9 s plus the reference date is about 4.98e9 s, or 4.98e18 ns, under
    // the signed 64-bit maximum of about 9.22e18.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kManifestMostSeconds)
        throw ScreenRecordingManifestError("/startedAt", "time out of range");
    {
        using namespace std::chrono;
        // Kept to whole microseconds, so a time written with them reads back equal.
        const auto sinceReference = round<microseconds>(duration<double>(seconds));
        // Adding the reference date goes back from the 2001 epoch to the system clock's 1970
        // epoch, undoing the subtraction in toJson(): a saved 0.5 becomes 978307200.5 s after
        // 1970.
        m.startedAt = Date(duration_cast<Date::duration>(sinceReference + std::chrono::seconds(kManifestReferenceDate)));
    }

    const auto& stageValue = manifestRequiredKey(json, "stage");
    if (!stageValue.is_string()) throw ScreenRecordingManifestError("/stage", "expected a string");
    // The match is exact, case included: "Writing" is refused although "writing" is a stage.
    const auto stageRead = stageFromRaw(stageValue.get_ref<const std::string&>());
    if (!stageRead)
        throw ScreenRecordingManifestError(
            "/stage", "unknown stage " + manifestQuoted(stageValue.get_ref<const std::string&>()));
    m.stage = *stageRead;

    m.mainTemporaryPath = manifestPath(manifestRequiredKey(json, "mainTemporaryPath"), "mainTemporaryPath");
    m.mainFinalPath = manifestPath(manifestRequiredKey(json, "mainFinalPath"), "mainFinalPath");
    m.micTemporaryPath = manifestOptionalPath(json, "micTemporaryPath");
    m.micFinalPath = manifestOptionalPath(json, "micFinalPath");
    return m;
}

ManifestRecord ManifestRecord::decode(std::string_view bytes) {
    // Checked before parsing, so the work done on the input is bounded by 1048576 bytes.
    if (bytes.size() > maxFileBytes)
        throw ScreenRecordingManifestError("", "file larger than " + std::to_string(maxFileBytes) + " bytes");
    // Deep nesting in an ignored key is refused while parsing, before it is built.
    const ManifestJsonValue::parser_callback_t depthBound = [](int depth, ManifestJsonValue::parse_event_t,
                                                          ManifestJsonValue&) {
        if (depth > static_cast<int>(maxNesting))
            throw ScreenRecordingManifestError("", "nested deeper than " + std::to_string(maxNesting) + " levels");
        // Returning true keeps the parsed value; false would make the parser drop it from the
        // result.
        return true;
    };
    ManifestJsonValue json;
    try {
        // The error thrown by depthBound is not a nlohmann exception, so it passes the catch below
        // unchanged and keeps its own text.
        json = ManifestJsonValue::parse(bytes.begin(), bytes.end(), depthBound);
    } catch (const nlohmann::json::exception& e) {
        throw ScreenRecordingManifestError("", std::string("not JSON: ") + e.what());
    }
    // Called outside the try block, so the key paths in its errors reach the caller as they are.
    return fromJson(json);
}

}  // namespace tavlen

// Covers every field that the defaulted == compares. A field added to the record should be added
// here too; leaving it out keeps equal records hashing alike but brings more collisions.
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
