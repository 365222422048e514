#pragma once
// The crash-safe record of one recording: where its files are written, where they are to end
// up and how far their commit has come; and what an observation of the disk means for each
// file. Paths are absolute file paths.
#include "platform/system/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

// A manifest that can't be read: names the key path that failed.
class ScreenRecordingManifestError : public std::runtime_error {
public:
    ScreenRecordingManifestError(std::string keyPath, const std::string& reason);
    const std::string& keyPath() const { return keyPath_; }

private:
    std::string keyPath_;
};

struct ScreenRecordingRequest;

struct ScreenRecordingManifest {
    using Date = std::chrono::system_clock::time_point;

    enum class CommitStage {
        writing,                   // every file still at its temporary path
        committingMain,            // the movie's move is announced, may be under way
        mainCommitted,             // the movie is at its final path
        committingMicrophone,      // the microphone file's move is announced
        allCommitted,              // both files (or the only one) at their final paths
        microphoneOnlyCommitting,  // the movie is dropped; the microphone file's move announced
        microphoneOnlyCommitted,   // the microphone file alone is at its final path
    };
    static constexpr std::size_t stageCount = 7;
    static std::string_view rawValue(CommitStage stage);  // the case name
    static std::optional<CommitStage> stageFromRaw(std::string_view raw);

    // What was seen on disk for one file: nothing can be said while the folder of its final
    // path is not there (its volume not mounted, say).
    class DirectoryObservation {
    public:
        static DirectoryObservation reachable(bool tempExists, bool finalExists) {
            return DirectoryObservation(true, tempExists, finalExists);
        }
        static DirectoryObservation volumeUnavailable() { return DirectoryObservation(false, false, false); }
        bool isReachable() const { return reachable_; }
        bool tempExists() const { return tempExists_; }    // false when unavailable
        bool finalExists() const { return finalExists_; }  // false when unavailable
        friend bool operator==(const DirectoryObservation&, const DirectoryObservation&) = default;

    private:
        DirectoryObservation(bool r, bool t, bool f) : reachable_(r), tempExists_(t), finalExists_(f) {}
        bool reachable_;
        bool tempExists_;
        bool finalExists_;
    };

    // The verdict on one file.
    class FileResolution {
    public:
        enum class Kind { notCommitted, committed, committedButMissing, volumeUnavailable, lost };
        static FileResolution notCommitted(bool tempExists) { return FileResolution(Kind::notCommitted, tempExists); }
        static FileResolution committed() { return FileResolution(Kind::committed); }
        static FileResolution committedButMissing() { return FileResolution(Kind::committedButMissing); }
        static FileResolution volumeUnavailable() { return FileResolution(Kind::volumeUnavailable); }
        static FileResolution lost() { return FileResolution(Kind::lost); }

        Kind kind() const { return kind_; }
        // Whether the temporary file of a `notCommitted` file is still on disk; false otherwise.
        bool tempExists() const { return tempExists_; }
        bool observationIsInconclusive() const { return kind_ == Kind::volumeUnavailable; }
        // A partial recording that can be salvaged.
        bool hasSalvageablePartial() const { return kind_ == Kind::notCommitted && tempExists_; }
        friend bool operator==(const FileResolution&, const FileResolution&) = default;

    private:
        explicit FileResolution(Kind kind, bool tempExists = false) : kind_(kind), tempExists_(tempExists) {}
        Kind kind_;
        bool tempExists_;
    };

    platform::Uuid sessionID;
    Date startedAt;
    CommitStage stage = CommitStage::writing;
    std::string mainTemporaryPath;
    std::string mainFinalPath;
    std::optional<std::string> micTemporaryPath;
    std::optional<std::string> micFinalPath;

    // Copies with another final path; the stage and every other field unchanged.
    ScreenRecordingManifest retargetingMain(std::string to) const;
    // The manifest a recording starts with: stage writing, both files at their temporary paths
    // (the microphone's only when one is recorded).
    static ScreenRecordingManifest writing(const ScreenRecordingRequest& request, Date startedAt);
    ScreenRecordingManifest retargetingMicrophone(std::string to) const;

    FileResolution mainResolution(const DirectoryObservation& observation) const;
    // None when the manifest has no microphone temporary path.
    std::optional<FileResolution> microphoneResolution(const DirectoryObservation& observation) const;

    // The movie's temporary path, then the microphone's when there is one.
    std::vector<std::string> temporaryPaths() const;
    // The temporary paths that still matter at the current stage.
    std::vector<std::string> pendingTemporaryPaths() const;
    // The final paths that hold committed files at the current stage.
    std::vector<std::string> committedFinalPaths() const;
    // Whether `path` equals one of the temporary paths, as text: no normalisation, and final
    // paths never count.
    bool owns(std::string_view path) const;

    // The saved form: one compact JSON object, keys in field order, the microphone keys
    // only when present; "startedAt" in seconds since 2001-01-01 00:00:00 UTC.
    nlohmann::ordered_json toJson() const;
    std::string encoded() const;
    // Strict: every required key, of its type; a UUID; one of the seven stages; absolute
    // paths of bounded length; a finite start time in range. Extra keys are ignored; absent
    // or null microphone keys read as absent. Throws ScreenRecordingManifestError.
    static ScreenRecordingManifest fromJson(const nlohmann::ordered_json& json);
    static ScreenRecordingManifest decode(std::string_view bytes);

    // Bounds of the saved form.
    static constexpr std::size_t maxPathBytes = 4096;
    static constexpr std::size_t maxFileBytes = 1u << 20;
    static constexpr std::size_t maxNesting = 32;

    friend bool operator==(const ScreenRecordingManifest&, const ScreenRecordingManifest&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingManifest> {
    std::size_t operator()(const tavlen::ScreenRecordingManifest& m) const noexcept;
};
template <>
struct std::hash<tavlen::ScreenRecordingManifest::DirectoryObservation> {
    std::size_t operator()(const tavlen::ScreenRecordingManifest::DirectoryObservation& o) const noexcept {
        return (o.isReachable() ? 1u : 0u) | (o.tempExists() ? 2u : 0u) | (o.finalExists() ? 4u : 0u);
    }
};
template <>
struct std::hash<tavlen::ScreenRecordingManifest::FileResolution> {
    std::size_t operator()(const tavlen::ScreenRecordingManifest::FileResolution& r) const noexcept {
        return static_cast<std::size_t>(r.kind()) * 2u + (r.tempExists() ? 1u : 0u);
    }
};
