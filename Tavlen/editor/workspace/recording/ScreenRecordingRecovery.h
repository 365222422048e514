#pragma once
// Recovery of a recording an earlier run left behind: at launch the manifest file is read, the
// files on disk observed and the recovery plan followed: clean up, report a loss, or offer the
// recording for the user's (or the AI's) decision, and carry that decision out.
#include "Tavlen/editor/workspace/recording/ScreenRecordingFileManager.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"
#include "core/recording/ScreenRecordingManifest.h"
#include "core/recording/ScreenRecordingManifestStore.h"
#include "core/recording/ScreenRecordingRecoveryPlan.h"
#include "core/recording/ScreenRecordingResult.h"
#include "core/recording/ScreenRecordingState.h"
#include "model/timeline/MediaInfo.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

// A recovered recording waiting for a decision.
struct PendingRecovery {
    enum class Kind { recording, microphoneOnly };

    ScreenRecordingManifest manifest;  // as loaded
    ScreenRecordingRecoveryPlan plan;
    Kind kind = Kind::recording;
    bool needsCommit = false;  // temporary files still have to move to final names
    std::int64_t documentGeneration = 0;  // of the primary project when the offer was made
    ScreenRecordingResult result;

    // What a sheet knows the offer by.
    const std::string& id() const { return result.mainURL; }
    // The file the recording is kept as: its final name while the files still have to move
    // there (the microphone's for a microphone-only recovery, when it has one), else the result's.
    std::string recoveredFile() const;
    // Nothing of it has reached its final place yet, so discarding loses no saved recording.
    bool isDiscardable() const;
    friend bool operator==(const PendingRecovery&, const PendingRecovery&) = default;
};

enum class RecoveryDecision { discard, keepFile, addToTimeline };

// What recovery needs of the recording coordinator and the projects around it; the coordinator
// implements it. Every call comes on the main thread.
class ScreenRecordingRecoveryHost {
public:
    virtual ~ScreenRecordingRecoveryHost() = default;
    virtual const ScreenRecordingState& recorderState() const = 0;
    // Makes the change only when the state machine allows it, then answers a pending quit.
    // False when it was refused.
    virtual bool transitionRecorder(const ScreenRecordingState& to) = 0;
    // A running session's manifest is held in memory.
    virtual bool holdsSessionManifest() const = 0;
    // The one-line notice of the primary project.
    virtual void showNotice(const std::string& text) = 0;
    virtual std::int64_t primaryDocumentGeneration() const = 0;
    // The primary project's landing of a recovered recording: the ids of the clips that hold
    // it, or none when nothing was placed (the project sets its own notice).
    virtual std::optional<std::vector<platform::Uuid>> landRecoveredRecording(const ScreenRecordingResult& result,
                                                                             std::int64_t documentGeneration,
                                                                             const PendingRecovery& recovery,
                                                                             const ScreenRecordingLanding& landing) = 0;
    // The recording probes (the toolchain's probe, the audio length of a microphone file).
    virtual std::optional<MediaInfo> probe(const std::string& path) = 0;
    virtual std::optional<double> audioTrackDuration(const std::string& path) = 0;
    // `pendingRecovery()` changed.
    virtual void pendingRecoveryChanged() {}
};

class ScreenRecordingRecovery {
public:
    ScreenRecordingRecovery(ScreenRecordingRecoveryHost& host, ScreenRecordingManifestStore store,
                            ScreenRecordingFileManager& manager = ScreenRecordingFileManager::standard());

    const std::optional<PendingRecovery>& pendingRecovery() const { return pending_; }
    bool hasAttemptedRecovery() const { return hasAttempted_; }
    // Only the set-up entry and the AI tool set it back, right before checking again.
    void setHasAttemptedRecovery(bool attempted) { hasAttempted_ = attempted; }
    const ScreenRecordingManifestStore& store() const { return store_; }

    // The session's writer was too late closing its files and was let go while Orvik ran on:
    // an offer of its files says so, not that Orvik quit.
    void noteLateWriter(const platform::Uuid& sessionID) { lateSessions_.insert(sessionID); }
    // Once per run (until set back): reads the manifest file and follows the plan.
    void checkForPendingRecovery();
    // Carries a decision out: the kept or landed recording, or none.
    std::optional<ScreenRecordingResult> resolvePendingRecovery(RecoveryDecision decision,
                                                                const ScreenRecordingLanding& landing);
    void offerPendingRecovery(PendingRecovery recovery);
    void returnToIdle();
    // Moves the recovery's temporary files to free final names, persisting the manifest around
    // each move. Throws the first file-system or store error.
    ScreenRecordingResult commitRecoveredRecording(const PendingRecovery& recovery);

    // What is at a temporary path and its final path; unavailable while the final folder is not.
    static ScreenRecordingManifest::DirectoryObservation directoryObservation(const std::string& temporaryPath,
                                                                              const std::string& finalPath,
                                                                              const ScreenRecordingFileManager& manager);
    // Removes each file that is there; answers those still present afterwards, in order.
    static std::vector<std::string> removeFiles(const std::vector<std::string>& paths,
                                                ScreenRecordingFileManager& manager);
    // The notice of leftover files; nothing for an empty list.
    static void reportUndeletedFiles(const std::vector<std::string>& paths, ScreenRecordingRecoveryHost& host);
    // "Screen Recording 2026-12-19 14.05.09.mov", in the local time zone.
    static std::string defaultRecordingFileName();

    // The rate of a recovered movie: the project rate nearest its probed rate, 24 when unknown.
    static ProjectFrameRate nearestFrameRate(double framesPerSecond);

private:
    void clearManifest();
    // Removal of a manifest's own temporary files only; any other path counts as still there.
    std::vector<std::string> removeOwnedFiles(const ScreenRecordingManifest& manifest,
                                              const std::vector<std::string>& paths);
    void offerImport(const ScreenRecordingManifest& manifest, const ScreenRecordingRecoveryPlan& plan);
    void offerSalvage(const ScreenRecordingManifest& manifest, const ScreenRecordingRecoveryPlan& plan);
    std::optional<ScreenRecordingResult> resolve(const PendingRecovery& recovery, RecoveryDecision decision,
                                                 const ScreenRecordingLanding& landing);
    void setPending(std::optional<PendingRecovery> recovery);

    ScreenRecordingRecoveryHost& host_;
    ScreenRecordingManifestStore store_;
    ScreenRecordingFileManager& manager_;
    bool hasAttempted_ = false;
    std::optional<PendingRecovery> pending_;
    std::set<platform::Uuid> lateSessions_;
};

}  // namespace tavlen
