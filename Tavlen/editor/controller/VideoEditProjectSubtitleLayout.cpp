// The live edit of a subtitle box's placement, step by step from the gesture's snapshot, and
// the style its subtitles are drawn with.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"

namespace tavlen {

BurnInStyle VideoEditProject::subtitleStyle() const {
    if (const auto& own = state().projectSubtitleStyle) return *own;
    return services_.burnInStyle ? services_.burnInStyle->style() : BurnInStyle::defaultStyle();
}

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
