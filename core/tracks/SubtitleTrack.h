#pragma once
// Which of a project's two subtitle tracks: the original document or its translation.

namespace tavlen {

enum class SubtitleTrack { original, translation };

}  // namespace tavlen
