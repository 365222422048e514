#pragma once
// A file ready to become a clip: its kind, the length the clip will have and, for movies,
// the probed facts. Drops, Paste and the AI tools all go through it.
#include "model/timeline/EditClip.h"
#include "model/timeline/MediaInfo.h"

#include <filesystem>
#include <optional>

namespace tavlen {

struct MediaFileImport {
    enum class Kind { video, image, audio };

    std::filesystem::path url;
    Kind kind = Kind::video;
    double duration = 0;  // always above 0, and at most the most a project's times reach (100 hours)
    std::optional<MediaInfo> info;  // movies only

    bool operator==(const MediaFileImport&) const = default;

    // A fresh clip (new id, timeline start 0) with the defaults of a new clip; an image clip
    // still points at the picture and is marked for conversion into a still movie.
    EditClip makeClip() const;
    // Whether the file may be longer than its clip can be, which keeps its first 100 hours.
    bool lengthHeld() const;

    static constexpr double stillImageDuration = 5;
};

}  // namespace tavlen
