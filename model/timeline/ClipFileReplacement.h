#pragma once
// Pointing an existing clip at another video, image or audio file, after
// checking that the file suits the clip. Messages are written for the AI
// agent that calls it.

#include "model/timeline/EditClip.h"

#include <optional>
#include <string>

namespace tavlen {

enum class ClipSoundMode { separate, only };
std::string_view rawValue(ClipSoundMode m);

struct ClipFileReplacement {
    enum class Kind { video, image, audio };

    std::string url;
    Kind kind = Kind::video;
    double duration = 0;
    std::optional<MediaInfo> info;
    bool hasAudio = false;
    std::optional<std::string> stillVideo;

    // Changes the clip, or throws AIToolFailure (empty details) and leaves it unchanged.
    void apply(EditClip& clip, double sourceIn, double maxImageSeconds) const;
    static std::optional<std::string> pictureChangeNote(const EditClip& oldClip, const EditClip& newClip);

    friend bool operator==(const ClipFileReplacement&, const ClipFileReplacement&) = default;
};

}  // namespace tavlen

template <>
std::optional<tavlen::ClipSoundMode> tavlen::json::fromRaw<tavlen::ClipSoundMode>(std::string_view raw);
