#pragma once
// Moves a finished recording's files from their hidden temporary names to their final names,
// persisting the manifest before each move (what is about to happen) and after it (what has).
#include "Tavlen/editor/workspace/recording/ScreenRecordingFileManager.h"
#include "core/recording/ScreenRecordingManifest.h"
#include "core/recording/ScreenRecordingManifestStore.h"
#include "core/recording/ScreenRecordingRequest.h"

#include <functional>
#include <optional>
#include <string>

namespace tavlen {

struct ScreenRecordingFileCommit {
    struct Committed {
        ScreenRecordingManifest manifest;          // as last persisted
        std::string mainURL;                       // the movie's final path
        std::optional<std::string> microphoneURL;  // none when no microphone file was committed
        friend bool operator==(const Committed&, const Committed&) = default;
    };
    // Called with every manifest the commit has persisted, at once: the coordinator keeps it, so
    // after a failure its copy equals the file.
    using Persisted = std::function<void(const ScreenRecordingManifest&)>;

    // What may be replaced at the movie's output path: only the file the user agreed to replace
    // when the recording started, and only while it is still that file. Anything else there
    // (another file that has taken the name meanwhile) keeps its place and the movie takes a
    // free name.
    struct Replacement {
        bool replacesExisting = false;                             // the session's permission
        std::optional<ScreenRecordingFileIdentity> agreedTarget;  // the file as it was then
    };

    ScreenRecordingManifestStore store;
    ScreenRecordingFileManager* manager = &ScreenRecordingFileManager::standard();

    // Throws ScreenRecordingFailure (writerFailed) when the temporary movie is gone or no free
    // name is left, platform::FileError from the store or a move. Never retries, never rolls
    // back: the first error ends it, the manifest file holding the last stage persisted.
    Committed commit(const ScreenRecordingRequest& request, const ScreenRecordingManifest& manifest,
                     bool includesMicrophone, const Replacement& replacement, const Persisted& persisted = {}) const;

    // The taken-test of the free-name rule: anything at the path.
    bool isTaken(const std::string& path) const { return manager->fileExists(path); }
};

}  // namespace tavlen
