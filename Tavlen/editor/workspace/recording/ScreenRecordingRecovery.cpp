/*
 * Follows up the manifest of an interrupted recording, from the first look at the disk to the
 * user's decision. The check loads the manifest, observes both files and acts on the plan: it
 * cleans up, reports, or builds a pending offer and moves the recorder to its partial state. A
 * decision takes that offer back, commits temporary files to final names where needed, and then
 * discards, keeps or lands the recording. The manifest is the thread through it all: it is cleared
 * once nothing is left to do, and kept while files or a decision are outstanding, so a later check
 * can start again.
 */
#include "Tavlen/editor/workspace/recording/ScreenRecordingRecovery.h"

#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "core/recording/ScreenRecordingError.h"
#include "core/recording/ScreenRecordingFileNaming.h"
#include "model/project/Localized.h"
#include "platform/system/AtomicFile.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <filesystem>

#include <sys/stat.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using Action = ScreenRecordingRecoveryAction;
using Stage = ScreenRecordingManifest::CommitStage;

// Gives file names without folders for the notices: "/a/x.mov" and "/b/y.mov" become "x.mov,
// y.mov".
std::string lastComponents(const std::vector<std::string>& paths) {
    std::string joined;
    for (const std::string& path : paths) {
        if (!joined.empty()) joined += ", ";
        joined += fs::path(path).filename().string();
    }
    return joined;
}

std::string damagedNotice() {
    return localized("Orvik found a damaged screen-recording record from the last session and left it untouched.");
}

ScreenSize sizeOf(const MediaInfo& info) { return {info.displaySize.width, info.displaySize.height}; }

// A failed probe counts as unusable, as does a length of zero, NaN or infinity.
bool isUsableMovie(const std::optional<MediaInfo>& info) {
    return info && std::isfinite(info->duration) && info->duration > 0;
}

}  // namespace

// The host and the file manager are held by reference and must outlive this object; the store is
// its own.
ScreenRecordingRecovery::ScreenRecordingRecovery(ScreenRecordingRecoveryHost& host, ScreenRecordingManifestStore store,
                                                 ScreenRecordingFileManager& manager)
    : host_(host), store_(std::move(store)), manager_(manager) {}

ProjectFrameRate ScreenRecordingRecovery::nearestFrameRate(double framesPerSecond) {
    // NaN would lose each comparison below and infinity would be equally far from every rate, so
    // both take the fallback here, as do zero and negative rates.
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0) return ProjectFrameRate::fallback();
    ProjectFrameRate best = ProjectFrameRate::fallback();
    double bestDistance = INFINITY;
    for (ProjectFrameRate::Value rate : ProjectFrameRate::allCases()) {
        const double distance = std::fabs(framesPerSecond - static_cast<double>(rate));
        // The strict comparison keeps the earlier case on a tie. With 24 and 25 among the cases, a
        // probed 24.4 is 0.4 from the first and 0.6 from the second, so 24 wins.
        if (distance < bestDistance) {
            best = rate;
            bestDistance = distance;
        }
    }
    return best;
}

// MARK: - Helpers the finishing uses too

ScreenRecordingManifest::DirectoryObservation ScreenRecordingRecovery::directoryObservation(
    const std::string& temporaryPath, const std::string& finalPath, const ScreenRecordingFileManager& manager) {
    const std::string folder = fs::path(finalPath).parent_path().string();
    struct stat st {};
    // A missing folder must not read as two missing files, or a recording on an unmounted volume
    // would look deleted. A bare file name has no parent folder and counts as unavailable too.
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ScreenRecordingManifest::DirectoryObservation::volumeUnavailable();
    return ScreenRecordingManifest::DirectoryObservation::reachable(manager.fileExists(temporaryPath),
                                                                   manager.fileExists(finalPath));
}

std::vector<std::string> ScreenRecordingRecovery::removeFiles(const std::vector<std::string>& paths,
                                                              ScreenRecordingFileManager& manager) {
    std::vector<std::string> remaining;
    for (const std::string& path : paths) {
        // A file that is already gone counts as removed.
        if (!manager.fileExists(path)) continue;
        try {
            manager.removeItem(path);
        } catch (const std::exception&) {
        }
        // Looking again decides the outcome, not the exception: a removal that threw but left no
        // file is a success, and one failure does not stop the rest.
        if (manager.fileExists(path)) remaining.push_back(path);
    }
    return remaining;
}

void ScreenRecordingRecovery::reportUndeletedFiles(const std::vector<std::string>& paths,
                                                   ScreenRecordingRecoveryHost& host) {
    if (paths.empty()) return;
    host.showNotice(localizedFormat("These files couldn’t be deleted, so the recording is still on record: %@",
                                    lastComponents(paths)));
}

std::string ScreenRecordingRecovery::defaultRecordingFileName() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    // The extension is added after the localization, so a translation cannot change it.
    return localizedFormat("Screen Recording %@", stamp.toStdString()) + ".mov";
}

// MARK: - The check

void ScreenRecordingRecovery::clearManifest() {
    // An exception here is swallowed, so callers go on with their decision; a manifest that stays
    // on disk is read again by a later check.
    try {
        store_.clear();
    } catch (const std::exception&) {
    }
}

std::vector<std::string> ScreenRecordingRecovery::removeOwnedFiles(const ScreenRecordingManifest& manifest,
                                                                   const std::vector<std::string>& paths) {
    // A record names the files it may delete; a path of any other form is left alone and, as it
    // is still there, keeps the record.
    std::vector<std::string> owned;
    std::vector<std::string> refused;
    for (const std::string& path : paths) {
        // Refused paths that do not exist are dropped, since they leave nothing behind to report.
        if (ScreenRecordingRecoveryPlan::mayMoveOrRemove(manifest, path))
            owned.push_back(path);
        else if (manager_.fileExists(path))
            refused.push_back(path);
    }
    std::vector<std::string> remaining = removeFiles(owned, manager_);
    // Callers take an empty answer as leave to clear the manifest, so refused files must be in the
    // list as well as those that failed to go.
    remaining.insert(remaining.end(), refused.begin(), refused.end());
    return remaining;
}

void ScreenRecordingRecovery::checkForPendingRecovery() {
    if (hasAttempted_) return;
    // Returning before the flag is set means a check made while the recorder is busy does not use
    // up the one attempt.
    if (host_.recorderState().kind() != ScreenRecordingState::Kind::idle || host_.holdsSessionManifest() || pending_)
        return;
    // Set before loading, so a damaged manifest is reported once and not at each call.
    hasAttempted_ = true;

    std::optional<ScreenRecordingManifest> manifest;
    try {
        manifest = store_.load();
    } catch (const std::exception&) {
        host_.showNotice(damagedNotice());
        return;
    }
    // No manifest means that nothing was left behind, unlike the exception above, which means it
    // could not be read.
    if (!manifest) return;

    const auto mainObservation = directoryObservation(manifest->mainTemporaryPath, manifest->mainFinalPath, manager_);
    std::optional<ScreenRecordingManifest::DirectoryObservation> micObservation;
    // A microphone is observed just when both of its paths are on record; otherwise the plan gets
    // no observation for it.
    if (manifest->micTemporaryPath && manifest->micFinalPath)
        micObservation = directoryObservation(*manifest->micTemporaryPath, *manifest->micFinalPath, manager_);
    const ScreenRecordingRecoveryPlan plan = ScreenRecordingRecoveryPlan::make(*manifest, mainObservation, micObservation);

    switch (plan.action.kind()) {
        // The manifest stays and nothing is shown. The flag is already set, so another look needs
        // it set back or a new run.
        case Action::Kind::waitForVolume: return;
        case Action::Kind::reportDamaged:
            // Paths the recorder never writes: someone else's files. Touch nothing, keep the record.
            host_.showNotice(damagedNotice());
            return;
        case Action::Kind::discardTemporaries: {
            const auto remaining = removeOwnedFiles(*manifest, plan.action.paths());
            // The manifest is what names the files for another try, so it outlives a removal that
            // did not fully succeed.
            if (!remaining.empty()) {
                reportUndeletedFiles(remaining, host_);
                return;
            }
            clearManifest();
            return;
        }
        case Action::Kind::reportMissing:
            host_.showNotice(localizedFormat("A recording from the last session is no longer where it was saved: %@",
                                             lastComponents(plan.action.paths())));
            // Clearing after the notice keeps the same loss from being reported again by the next
            // check.
            clearManifest();
            return;
        case Action::Kind::offerImport: offerImport(*manifest, plan); return;
        case Action::Kind::offerSalvage: offerSalvage(*manifest, plan); return;
    }
}

void ScreenRecordingRecovery::offerImport(const ScreenRecordingManifest& manifest,
                                          const ScreenRecordingRecoveryPlan& plan) {
    const std::optional<MediaInfo> info = host_.probe(plan.action.mainFinalPath());
    // A saved file that does not probe as a movie is not offered. The record goes, and the file
    // itself is not touched.
    if (!isUsableMovie(info)) {
        clearManifest();
        return;
    }
    const bool microphoneMissing = plan.action.microphoneMissing();
    ScreenRecordingResult result;
    result.mainURL = plan.action.mainFinalPath();
    result.microphoneURL = plan.action.micFinalPath();
    result.duration = info->duration;
    result.pixelSize = sizeOf(*info);
    result.frameRate = nearestFrameRate(info->frameRate);
    result.isPartial = microphoneMissing;
    result.partialReason =
        microphoneMissing
            ? localized("This recording was saved but never added to the timeline. Its microphone track is missing.")
            : localized("This recording was saved but never added to the timeline.");
    // The files already have their final names, so needsCommit is false. The document generation
    // is taken now and handed to the landing with the decision, which may come much later.
    offerPendingRecovery({manifest, plan, PendingRecovery::Kind::recording, false, host_.primaryDocumentGeneration(),
                          std::move(result)});
}

void ScreenRecordingRecovery::offerSalvage(const ScreenRecordingManifest& manifest,
                                           const ScreenRecordingRecoveryPlan& plan) {
    using FileKind = ScreenRecordingManifest::FileResolution::Kind;
    std::optional<std::string> movie = plan.action.mainTemporaryPath();
    // An interruption between the two moves leaves the movie under its final name and the
    // microphone under its temporary one; the movie is then read from its final place.
    if (!movie && plan.mainResolution.kind() == FileKind::committed) movie = manifest.mainFinalPath;
    std::optional<MediaInfo> info;
    if (movie) info = host_.probe(*movie);

    const std::optional<std::string>& microphone = plan.action.micTemporaryPath();
    std::optional<double> microphoneSeconds;
    // The length serves as proof that the file holds usable sound; the result does not store it.
    if (microphone) microphoneSeconds = host_.audioTrackDuration(*microphone);

    // One file still under a temporary name is enough to need a commit, even when the movie has
    // already moved.
    const bool hasTemporary = plan.action.mainTemporaryPath() || plan.action.micTemporaryPath();
    if (movie && isUsableMovie(info)) {
        ScreenRecordingResult result;
        result.mainURL = *movie;
        if (microphoneSeconds) result.microphoneURL = microphone;
        result.duration = info->duration;
        result.pixelSize = sizeOf(*info);
        result.frameRate = nearestFrameRate(info->frameRate);
        result.isPartial = true;
        // Late sessions are remembered in memory, so the first text can appear just in the run
        // that noted the session.
        result.partialReason =
            lateSessions_.contains(manifest.sessionID)
                ? localized("The recording’s files took too long to close after the stop, so this recording may be "
                            "incomplete.")
                : localized("Orvik quit while this recording was still being written.");
        offerPendingRecovery({manifest, plan, PendingRecovery::Kind::recording, hasTemporary,
                              host_.primaryDocumentGeneration(), std::move(result)});
        return;
    }
    // Reached when no movie is usable. The audio file takes the place of the main file in the
    // result, and duration, size and frame rate keep their defaults.
    if (microphone && microphoneSeconds) {
        ScreenRecordingResult result;
        result.mainURL = *microphone;
        result.isPartial = true;
        result.partialReason = localized(
            "Only the microphone audio from the interrupted recording could be recovered — the screen recording "
            "itself is unusable.");
        offerPendingRecovery({manifest, plan, PendingRecovery::Kind::microphoneOnly, true,
                              host_.primaryDocumentGeneration(), std::move(result)});
        return;
    }
    // Neither file is usable, so the temporary ones are removed. A movie already under its final
    // name is not in this list and stays.
    std::vector<std::string> leftovers;
    if (plan.action.mainTemporaryPath()) leftovers.push_back(*plan.action.mainTemporaryPath());
    if (plan.action.micTemporaryPath()) leftovers.push_back(*plan.action.micTemporaryPath());
    const auto remaining = removeOwnedFiles(manifest, leftovers);
    if (!remaining.empty()) {
        reportUndeletedFiles(remaining, host_);
        return;
    }
    clearManifest();
}

// MARK: - The offer as the user and the AI read it

std::string PendingRecovery::recoveredFile() const {
    // With a commit outstanding this is the planned name; the commit may pick another if that one
    // is taken by then.
    if (!needsCommit) return result.mainURL;
    if (kind == Kind::microphoneOnly && manifest.micFinalPath) return *manifest.micFinalPath;
    return manifest.mainFinalPath;
}

bool PendingRecovery::isDiscardable() const {
    using FileKind = ScreenRecordingManifest::FileResolution::Kind;
    // A movie that was moved before the interruption rules out discarding, even while its
    // microphone file still waits under a temporary name.
    if (!needsCommit || plan.mainResolution.kind() == FileKind::committed) return false;
    return !(plan.microphoneResolution && plan.microphoneResolution->kind() == FileKind::committed);
}

// MARK: - Offer and decision

void ScreenRecordingRecovery::setPending(std::optional<PendingRecovery> recovery) {
    // An equal value is no change, so the host is not told. Otherwise the new value is stored
    // first, so that the host reads it when called.
    if (pending_ == recovery) return;
    pending_ = std::move(recovery);
    host_.pendingRecoveryChanged();
}

void ScreenRecordingRecovery::offerPendingRecovery(PendingRecovery recovery) {
    const auto offered = ScreenRecordingState::partialRecovery(recovery.result);
    // A session begun meanwhile keeps the recorder: the record stays for the next run.
    if (!ScreenRecordingState::canTransition(host_.recorderState(), offered)) return;
    // The offer is stored after the recorder has accepted the state, so a refused change leaves no
    // offer behind.
    if (!host_.transitionRecorder(offered)) return;
    setPending(std::move(recovery));
}

void ScreenRecordingRecovery::returnToIdle() {
    // A state that may not go to idle is left as it is.
    if (ScreenRecordingState::canTransition(host_.recorderState(), ScreenRecordingState::idle()))
        host_.transitionRecorder(ScreenRecordingState::idle());
}

std::optional<ScreenRecordingResult> ScreenRecordingRecovery::resolvePendingRecovery(
    RecoveryDecision decision, const ScreenRecordingLanding& landing) {
    if (!pending_) return std::nullopt;
    // A copy is needed, because the next line empties the member. With the offer gone before any
    // work starts, a second call made meanwhile finds nothing to decide.
    const PendingRecovery recovery = *pending_;
    setPending(std::nullopt);
    std::optional<ScreenRecordingResult> answer = resolve(recovery, decision, landing);
    // Idle is asked for after every outcome, so the finished and failed states set while resolving
    // are passed through on the way.
    returnToIdle();
    return answer;
}

std::optional<ScreenRecordingResult> ScreenRecordingRecovery::resolve(const PendingRecovery& recovery,
                                                                      RecoveryDecision decision,
                                                                      const ScreenRecordingLanding& landing) {
    if (decision == RecoveryDecision::discard) {
        // Only temporary files go: a file with its final name is the user's recording.
        const auto remaining = removeOwnedFiles(recovery.manifest, recovery.manifest.temporaryPaths());
        // Leftover files keep the manifest. Discarding answers none whether or not all files went.
        if (!remaining.empty()) {
            reportUndeletedFiles(remaining, host_);
            return std::nullopt;
        }
        clearManifest();
        return std::nullopt;
    }

    ScreenRecordingResult result = recovery.result;
    // Keeping and landing both need final names, so the commit comes before the two part ways.
    if (recovery.needsCommit) {
        try {
            result = commitRecoveredRecording(recovery);
        } catch (const std::exception& error) {
            // The manifest is not cleared here, so what the commit last persisted is there for a
            // later check.
            host_.showNotice(localizedFormat("That recovered recording couldn’t be saved: %@", error.what()));
            return std::nullopt;
        }
    }

    // Sound alone is not put on the timeline: with a microphone-only recovery, addToTimeline also
    // ends as a saved file.
    if (decision == RecoveryDecision::keepFile || recovery.kind == PendingRecovery::Kind::microphoneOnly) {
        host_.showNotice(localizedFormat("The recovered recording was saved as %@.",
                                         fs::path(result.mainURL).filename().string()));
        clearManifest();
        return result;
    }

    // The files may have moved by now, but the manifest is still kept, so the recording stays on
    // record although nothing is landed.
    if (!ScreenRecordingState::canTransition(host_.recorderState(), ScreenRecordingState::importing()))
        return std::nullopt;
    host_.transitionRecorder(ScreenRecordingState::importing());
    PendingRecovery landed = recovery;
    // The landing must see the committed paths, not the temporary ones of the offer. The manifest
    // in this copy stays as it was loaded.
    landed.result = result;
    const auto placed = host_.landRecoveredRecording(result, recovery.documentGeneration, landed, landing);
    // The manifest goes once clips hold the recording. A failed landing keeps it and puts the
    // recorder in the failed state.
    if (placed) {
        clearManifest();
        host_.transitionRecorder(ScreenRecordingState::finished(result));
        return result;
    }
    host_.transitionRecorder(ScreenRecordingState::failed(
        ScreenRecordingError::writerFailed(localized("The recovered recording wasn’t added to the timeline."))));
    return std::nullopt;
}

// MARK: - Commit

ScreenRecordingResult ScreenRecordingRecovery::commitRecoveredRecording(const PendingRecovery& recovery) {
    // Works on copies, so the caller's offer is unchanged when a step throws. Each move is framed
    // by two writes of the manifest, one stage before it and one after, so an interruption leaves
    // a record of how far the commit came.
    ScreenRecordingManifest manifest = recovery.manifest;
    ScreenRecordingResult result = recovery.result;
    const auto taken = [this](const std::string& path) { return manager_.fileExists(path); };
    auto persist = [&](Stage stage) {
        manifest.stage = stage;
        store_.persist(manifest);
    };
    // Recovery moves only the record's own temporary files, of the recorder's form.
    auto checkOwned = [&](const std::string& path) {
        if (!ScreenRecordingRecoveryPlan::mayMoveOrRemove(manifest, path))
            throw ScreenRecordingFailure(ScreenRecordingError::writerFailed(damagedNotice()));
    };
    auto freeName = [&](const std::string& path) {
        const std::string free = ScreenRecordingFileNaming::availableURL(path, taken);
        // The chosen name is tested again, because the search can end without a free one; moving
        // there would meet an existing file.
        if (taken(free))
            throw ScreenRecordingFailure(ScreenRecordingError::writerFailed(localizedFormat(
                "No free file name is left for “%@”, so the recording was kept under its temporary name. It will "
                "be offered again at the next launch.",
                fs::path(path).filename().string())));
        return free;
    };
    const bool microphoneOnly = recovery.kind == PendingRecovery::Kind::microphoneOnly;

    if (microphoneOnly) {
        // The unusable movie is removed before the sound is saved. If it will not go, that is
        // reported and the commit carries on.
        reportUndeletedFiles(removeOwnedFiles(manifest, {manifest.mainTemporaryPath}), host_);
    } else if (manager_.fileExists(manifest.mainTemporaryPath)) {
        // Checked before a name is chosen or a stage written, so a refused path leaves the stored
        // manifest as it was.
        checkOwned(manifest.mainTemporaryPath);
        const std::string finalMovie = freeName(manifest.mainFinalPath);
        const std::string temporary = manifest.mainTemporaryPath;
        // The manifest takes the chosen name before the move. If "Rec.mov" is taken and "Rec
        // 2.mov" is chosen, a record still naming the first would point to another file after an
        // interruption.
        manifest = manifest.retargetingMain(finalMovie);
        persist(Stage::committingMain);
        manager_.moveItem(temporary, finalMovie);
        result.mainURL = finalMovie;
        persist(Stage::mainCommitted);
    }

    // Without a temporary microphone file this step is skipped, and the stage written for the
    // movie is the last one.
    if (manifest.micTemporaryPath && manifest.micFinalPath && manager_.fileExists(*manifest.micTemporaryPath)) {
        const std::string temporary = *manifest.micTemporaryPath;
        checkOwned(temporary);
        // The record's own target, as the commit chose it: never renamed after the movie.
        const std::string finalMicrophone = freeName(*manifest.micFinalPath);
        manifest = manifest.retargetingMicrophone(finalMicrophone);
        // Microphone-only stages differ from the usual ones, so the stored record shows that the
        // sound was committed without a movie.
        persist(microphoneOnly ? Stage::microphoneOnlyCommitting : Stage::committingMicrophone);
        manager_.moveItem(temporary, finalMicrophone);
        result.microphoneURL = finalMicrophone;
        // The notice in resolve takes its file name from mainURL, so it must follow the sound to
        // its final name.
        if (microphoneOnly) result.mainURL = finalMicrophone;
        persist(microphoneOnly ? Stage::microphoneOnlyCommitted : Stage::allCommitted);
    }
    return result;
}

}  // namespace tavlen
