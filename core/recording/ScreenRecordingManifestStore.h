#pragma once
// The one manifest file of screen recording: written atomically, read strictly, removed when
// the recording is settled. Every call goes to the file system; nothing is cached.
#include "core/recording/ScreenRecordingManifest.h"

#include <optional>
#include <string>

namespace tavlen {

class ScreenRecordingManifestStore {
public:
    static constexpr const char* fileName = "active-recording-manifest.json";

    // The file "active-recording-manifest.json" in `directory`.
    explicit ScreenRecordingManifestStore(const std::string& directory);
    // The application's store: the folder "Tavlen" in the user's data folder.
    static ScreenRecordingManifestStore application();

    const std::string& fileURL() const { return fileURL_; }  // an absolute file path
    // Whether anything (a file, a folder, a link) is at the path.
    bool fileExists() const;

    // Creates the folder as needed and replaces the file atomically: on disk is always the
    // previous manifest or this one. Throws platform::FileError.
    void persist(const ScreenRecordingManifest& manifest) const;
    // None when nothing is at the path. Anything else that is not a regular file of at most
    // ScreenRecordingManifest::maxFileBytes holding a valid manifest fails the read, and the
    // file is left as it is. Throws platform::FileError or ScreenRecordingManifestError.
    std::optional<ScreenRecordingManifest> load() const;
    // Removes what is at the path, if anything. Throws platform::FileError.
    void clear() const;

    friend bool operator==(const ScreenRecordingManifestStore&, const ScreenRecordingManifestStore&) = default;

private:
    std::string fileURL_;
};

}  // namespace tavlen
