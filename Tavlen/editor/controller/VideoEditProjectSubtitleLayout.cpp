// The live edit of a subtitle box's placement, step by step from the gesture's snapshot.
#include "Tavlen/editor/controller/VideoEditProject.h"

namespace tavlen {

void VideoEditProject::liveSetSubtitleLayout(const SubtitleLayout& layout, bool translation,
                                             const std::optional<SubtitleLayout>& other) {
    liveEdit([&](TimelineState& s) {
        if (translation) {
            s.translationLayout = layout;
            if (other) s.subtitleLayout = *other;
        } else {
            s.subtitleLayout = layout;
            if (other) s.translationLayout = *other;
        }
    });
}

}  // namespace tavlen
