/*
 * Turns a manifest and the folder observations into one recovery action, working on verdicts and
 * path text. make resolves the verdicts, then checks the manifest's temporary paths, and only when
 * none is foreign does decide pick an action, by a fixed order of precedence. The same path rule
 * stands behind mayMoveOrRemove, so planning and the later file operations agree on which paths
 * are the recorder's own.
 */
#include "core/recording/ScreenRecordingRecoveryPlan.h"

#include "core/recording/ScreenRecordingFileNaming.h"
#include "core/recording/ScreenRecordingRequest.h"
#include "core/subtitles/SubtitleHashing.h"

#include <filesystem>
#include <string_view>

namespace tavlen {

namespace {

using RecoveryActionValue = ScreenRecordingRecoveryAction;
using RecoveryVerdict = ScreenRecordingManifest::FileResolution;
using RecoveryVerdictKind = ScreenRecordingManifest::FileResolution::Kind;

// An empty verdict is not "gone": a microphone file nobody observed is never reported missing.
bool recoveryFileGone(const std::optional<RecoveryVerdict>& r) {
    return r && (r->kind() == RecoveryVerdictKind::committedButMissing || r->kind() == RecoveryVerdictKind::lost);
}
bool recoveryFileCommitted(const std::optional<RecoveryVerdict>& r) { return r && r->kind() == RecoveryVerdictKind::committed; }
bool recoveryTemporaryGone(const std::optional<RecoveryVerdict>& r) {
    return r && r->kind() == RecoveryVerdictKind::notCommitted && !r->tempExists();
}

// Absolute, no empty, "." or ".." component, no trailing slash: the text names one place.
bool isPlainRecoveryPath(std::string_view path) {
    // The size test comes first because front() and back() need a non-empty text; it also rules
    // out "/" alone.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    std::size_t start = 1;
    // Takes one component per round. For "/a//b" the first part is "a", then start and end are
    // both 3, the part is empty and the path is refused. After the last component start is size +
    // 1, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    // A NUL inside the string would cut the path short in C file calls, so they would act on
    // another file than the one compared here.
    return path.find('\0') == std::string_view::npos;
}

// Whether `stem` is one of the numbered free names " 2" … " 999" of `planned`.
bool isFreeSiblingStem(std::string_view stem, std::string_view planned) {
    // Requires a space and at least one more character after the planned stem, which also keeps
    // the index in range.
    if (stem.size() <= planned.size() + 1 || !stem.starts_with(planned) || stem[planned.size()] != ' ') return false;
    const std::string_view number = stem.substr(planned.size() + 1);
    // Three digits at most, so the int below cannot overflow; a leading zero is refused, so "Demo
    // 02" is no sibling of "Demo".
    if (number.empty() || number.size() > 3 || number.front() == '0') return false;
    int value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // "Demo 1" fails here, as numbering starts at 2.
    return value >= 2 && value <= 999;
}

}  // namespace

// Like the other factories, sets only the fields its kind uses and leaves the rest at their
// defaults, so equal actions compare and hash alike.
RecoveryActionValue RecoveryActionValue::offerSalvage(std::optional<std::string> mainTemporaryPath, std::optional<std::string> micTemporaryPath) {
    RecoveryActionValue a(Kind::offerSalvage);
    a.mainTemporaryPath_ = std::move(mainTemporaryPath);
    a.micTemporaryPath_ = std::move(micTemporaryPath);
    return a;
}

RecoveryActionValue RecoveryActionValue::offerImport(std::string mainFinalPath, std::optional<std::string> micFinalPath, bool microphoneMissing) {
    RecoveryActionValue a(Kind::offerImport);
    a.mainFinalPath_ = std::move(mainFinalPath);
    a.micFinalPath_ = std::move(micFinalPath);
    a.microphoneMissing_ = microphoneMissing;
    return a;
}

RecoveryActionValue RecoveryActionValue::reportMissing(std::vector<std::string> paths) {
    RecoveryActionValue a(Kind::reportMissing);
    a.paths_ = std::move(paths);
    return a;
}

RecoveryActionValue RecoveryActionValue::discardTemporaries(std::vector<std::string> paths) {
    RecoveryActionValue a(Kind::discardTemporaries);
    a.paths_ = std::move(paths);
    return a;
}

RecoveryActionValue RecoveryActionValue::reportDamaged(std::vector<std::string> paths) {
    RecoveryActionValue a(Kind::reportDamaged);
    a.paths_ = std::move(paths);
    return a;
}

bool ScreenRecordingRecoveryPlan::isRecorderTemporaryPath(const std::string& temporaryPath,
                                                          const std::string& finalPath,
                                                          const platform::Uuid& sessionID) {
    if (!isPlainRecoveryPath(temporaryPath) || !isPlainRecoveryPath(finalPath)) return false;
    // The usual case: the final path is still the planned one.
    if (temporaryPath == ScreenRecordingRequest::temporaryPath(finalPath, sessionID)) return true;
    // A commit that found the planned name taken retargets the final path to a free sibling
    // ("Demo 2.mov") while the file still lies under the planned name's temporary path.
    const auto finalParts = ScreenRecordingFileNaming::split(finalPath);
    const std::string folder = finalParts.folder + "/";
    if (!temporaryPath.starts_with(folder)) return false;
    const std::string_view name = std::string_view(temporaryPath).substr(folder.size());
    // The planned stem is unknown here, so it is recovered by stripping what surrounds it. For the
    // final path "Demo 2.mov" the tail is ".<id>.partial.mov".
    const std::string tail =
        "." + sessionID.toString() + ".partial" + (finalParts.extension.empty() ? "" : "." + finalParts.extension);
    // Demands the leading dot, the tail and at least one character between them, so the length
    // computed next cannot wrap around.
    if (name.size() <= tail.size() + 1 || name.front() != '.' || !name.ends_with(tail)) return false;
    // ".Demo.<id>.partial.mov" without its first dot and the tail leaves "Demo".
    const std::string planned(name.substr(1, name.size() - 1 - tail.size()));
    // "Demo 2" must be a numbered name of "Demo", and the path rebuilt from "Demo" must equal the
    // given one exactly. A change to the naming rule in temporaryPath therefore needs the same
    // change in the tail above.
    return isFreeSiblingStem(finalParts.stem, planned) &&
           temporaryPath == ScreenRecordingRequest::temporaryPath(
                                ScreenRecordingFileNaming::join(finalParts.folder, planned, finalParts.extension),
                                sessionID);
}

std::vector<std::string> ScreenRecordingRecoveryPlan::foreignTemporaryPaths(const ScreenRecordingManifest& m) {
    std::vector<std::string> foreign;
    if (!isRecorderTemporaryPath(m.mainTemporaryPath, m.mainFinalPath, m.sessionID))
        foreign.push_back(m.mainTemporaryPath);
    // The final path is tested before it is dereferenced; without one there is nothing to check
    // against, so the temporary path counts as foreign.
    if (m.micTemporaryPath &&
        (!m.micFinalPath || !isRecorderTemporaryPath(*m.micTemporaryPath, *m.micFinalPath, m.sessionID)))
        foreign.push_back(*m.micTemporaryPath);
    return foreign;
}

bool ScreenRecordingRecoveryPlan::mayMoveOrRemove(const ScreenRecordingManifest& m, const std::string& path) {
    // Compares exact text, so another spelling of the same place is refused. A match with the
    // movie's path is settled by the movie's final path alone.
    if (path == m.mainTemporaryPath) return isRecorderTemporaryPath(path, m.mainFinalPath, m.sessionID);
    if (m.micTemporaryPath && path == *m.micTemporaryPath)
        return m.micFinalPath && isRecorderTemporaryPath(path, *m.micFinalPath, m.sessionID);
    return false;
}

RecoveryActionValue ScreenRecordingRecoveryPlan::decide(const ScreenRecordingManifest& m, const RecoveryVerdict& main,
                                           const std::optional<RecoveryVerdict>& mic) {
    // One file that cannot be judged holds back both, because every later step relies on definite
    // verdicts.
    if (main.observationIsInconclusive() || (mic && mic->observationIsInconclusive())) return RecoveryActionValue::waitForVolume();

    // Salvage outranks import: with a committed movie and a salvageable microphone partial, the
    // action carries only the microphone's temporary path and no import is offered yet.
    if (main.hasSalvageablePartial() || (mic && mic->hasSalvageablePartial())) {
        return RecoveryActionValue::offerSalvage(main.hasSalvageablePartial() ? std::optional(m.mainTemporaryPath) : std::nullopt,
                                    mic && mic->hasSalvageablePartial() ? m.micTemporaryPath : std::nullopt);
    }

    // A lost microphone file does not block the import. The action then has no microphone path,
    // microphoneMissing is true, and the loss is not reported separately.
    if (recoveryFileCommitted(main)) {
        // An unobserved microphone file counts as not committed.
        return RecoveryActionValue::offerImport(m.mainFinalPath, recoveryFileCommitted(mic) ? m.micFinalPath : std::nullopt,
                                   m.micTemporaryPath.has_value() && !recoveryFileCommitted(mic));
    }

    // From here on the movie is not committed.
    std::vector<std::string> missing;
    if (recoveryFileGone(main)) missing.push_back(m.mainFinalPath);
    if (m.micFinalPath && recoveryFileGone(mic)) missing.push_back(*m.micFinalPath);
    // Missing files outrank cleanup: if either is gone, no temporary path is handed out for
    // discarding.
    if (!missing.empty()) return RecoveryActionValue::reportMissing(std::move(missing));

    // A committed microphone file beside a movie that never was is neither offered nor touched.
    std::vector<std::string> leftovers;
    if (recoveryTemporaryGone(main)) leftovers.push_back(m.mainTemporaryPath);
    if (m.micTemporaryPath && recoveryTemporaryGone(mic)) leftovers.push_back(*m.micTemporaryPath);
    return RecoveryActionValue::discardTemporaries(std::move(leftovers));
}

ScreenRecordingRecoveryPlan ScreenRecordingRecoveryPlan::make(const ScreenRecordingManifest& m,
                                                              const DirectoryObservation& mainObservation,
                                                              const std::optional<DirectoryObservation>& micObservation) {
    // Resolved before the path check so that a damaged record's plan carries its verdicts too.
    const RecoveryVerdict main = m.mainResolution(mainObservation);
    const std::optional<RecoveryVerdict> mic = micObservation ? m.microphoneResolution(*micObservation) : std::nullopt;
    auto foreign = foreignTemporaryPaths(m);
    // One foreign path stops the whole recovery, even if the other file is in order. It has to
    // come before decide, whose actions hand out temporary paths.
    if (!foreign.empty()) return {RecoveryActionValue::reportDamaged(std::move(foreign)), main, mic};
    return {decide(m, main, mic), main, mic};
}

}  // namespace tavlen

std::size_t std::hash<tavlen::ScreenRecordingRecoveryAction>::operator()(
    const tavlen::ScreenRecordingRecoveryAction& a) const noexcept {
    // Mixes in the fields of all kinds; those a kind does not use hold their defaults and cannot
    // set equal actions apart.
    std::size_t seed = static_cast<std::size_t>(a.kind());
    tavlen::hashCombine(seed, a.mainTemporaryPath());
    tavlen::hashCombine(seed, a.micTemporaryPath());
    tavlen::hashCombine(seed, a.mainFinalPath());
    tavlen::hashCombine(seed, a.micFinalPath());
    tavlen::hashCombine(seed, a.microphoneMissing());
    tavlen::hashCombine(seed, a.paths());
    return seed;
}

std::size_t std::hash<tavlen::ScreenRecordingRecoveryPlan>::operator()(
    const tavlen::ScreenRecordingRecoveryPlan& p) const noexcept {
    std::size_t seed = std::hash<tavlen::ScreenRecordingRecoveryAction>{}(p.action);
    // Plans with the same action but different verdicts are unequal, so the verdicts go into the
    // hash as well.
    tavlen::hashCombine(seed, p.mainResolution);
    tavlen::hashCombine(seed, p.microphoneResolution);
    return seed;
}
