#pragma once
// What to do with a recording an earlier run left behind, decided from its manifest and what
// is on disk. A pure decision: nothing here touches a file.
#include "core/recording/ScreenRecordingManifest.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class ScreenRecordingRecoveryAction {
public:
    enum class Kind {
        waitForVolume,       // a destination folder is not there: decide at a later launch
        offerSalvage,        // a never-committed temporary file survives
        offerImport,         // the movie is committed but was never handed on
        reportMissing,       // committed (or announced) files are gone: their final paths
        discardTemporaries,  // nothing worth keeping: the temporary paths to clean up
        reportDamaged,       // the record names paths the recorder never writes: touch nothing
    };

    static ScreenRecordingRecoveryAction waitForVolume() { return ScreenRecordingRecoveryAction(Kind::waitForVolume); }
    static ScreenRecordingRecoveryAction offerSalvage(std::optional<std::string> mainTemporaryPath,
                                                      std::optional<std::string> micTemporaryPath);
    static ScreenRecordingRecoveryAction offerImport(std::string mainFinalPath, std::optional<std::string> micFinalPath,
                                                     bool microphoneMissing);
    static ScreenRecordingRecoveryAction reportMissing(std::vector<std::string> paths);
    static ScreenRecordingRecoveryAction discardTemporaries(std::vector<std::string> paths);
    static ScreenRecordingRecoveryAction reportDamaged(std::vector<std::string> paths);

    Kind kind() const { return kind_; }
    // offerSalvage: the temporary files that can be salvaged.
    const std::optional<std::string>& mainTemporaryPath() const { return mainTemporaryPath_; }
    const std::optional<std::string>& micTemporaryPath() const { return micTemporaryPath_; }
    // offerImport: the committed files; the microphone's only when it is committed too.
    const std::string& mainFinalPath() const { return mainFinalPath_; }
    const std::optional<std::string>& micFinalPath() const { return micFinalPath_; }
    // offerImport: the recording had a microphone file that is not committed.
    bool microphoneMissing() const { return microphoneMissing_; }
    // reportMissing, discardTemporaries and reportDamaged: their paths.
    const std::vector<std::string>& paths() const { return paths_; }

    friend bool operator==(const ScreenRecordingRecoveryAction&, const ScreenRecordingRecoveryAction&) = default;

private:
    explicit ScreenRecordingRecoveryAction(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::optional<std::string> mainTemporaryPath_;
    std::optional<std::string> micTemporaryPath_;
    std::string mainFinalPath_;
    std::optional<std::string> micFinalPath_;
    bool microphoneMissing_ = false;
    std::vector<std::string> paths_;
};

struct ScreenRecordingRecoveryPlan {
    using FileResolution = ScreenRecordingManifest::FileResolution;
    using DirectoryObservation = ScreenRecordingManifest::DirectoryObservation;

    ScreenRecordingRecoveryAction action;
    FileResolution mainResolution;
    // None when there is no microphone file or it was not observed.
    std::optional<FileResolution> microphoneResolution;

    // Pass a microphone observation only when the manifest has both microphone paths.
    static ScreenRecordingRecoveryPlan make(const ScreenRecordingManifest& manifest,
                                            const DirectoryObservation& mainObservation,
                                            const std::optional<DirectoryObservation>& microphoneObservation);

    // The decision over the two verdicts, for a manifest whose paths passed the check below.
    static ScreenRecordingRecoveryAction decide(const ScreenRecordingManifest& manifest,
                                                const FileResolution& mainResolution,
                                                const std::optional<FileResolution>& microphoneResolution);

    // Recovery moves or deletes a file only when its path has the form the recorder gives its
    // temporary files: in the folder of its final path, named "." + the final stem + "." +
    // the session id + ".partial" + the final extension, both paths absolute and without
    // "." or ".." components. The final path may also be a numbered free name of the planned
    // one ("Demo 2.mov" for ".Demo.<id>.partial.mov", "Demo-Mic 2.m4a" for
    // ".Demo-Mic.<id>.partial.m4a"), as a commit onto a taken name leaves it.
    // A record that names any other path was damaged or planted.
    static bool isRecorderTemporaryPath(const std::string& temporaryPath, const std::string& finalPath,
                                        const platform::Uuid& sessionID);
    // The manifest's temporary paths that fail that rule (a microphone temporary path without
    // a final path to check it by fails it too), movie first.
    static std::vector<std::string> foreignTemporaryPaths(const ScreenRecordingManifest& manifest);
    // Whether recovery may move or delete `path` for this manifest: one of its temporary
    // paths, of the recorder's form. Every move and removal of a recovery asks this first.
    static bool mayMoveOrRemove(const ScreenRecordingManifest& manifest, const std::string& path);

    friend bool operator==(const ScreenRecordingRecoveryPlan&, const ScreenRecordingRecoveryPlan&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingRecoveryAction> {
    std::size_t operator()(const tavlen::ScreenRecordingRecoveryAction& a) const noexcept;
};
template <>
struct std::hash<tavlen::ScreenRecordingRecoveryPlan> {
    std::size_t operator()(const tavlen::ScreenRecordingRecoveryPlan& p) const noexcept;
};
