#include "Tavlen/subtitles/SubtitlePanels.h"

#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"

namespace tavlen::SubtitlePanels {

SubtitlePanelMaker listPanelMaker() {
    return [](const SubtitlePanelRequest& r, QWidget* parent) -> QWidget* {
        return new VideoEditSubtitlePanel(r.project, r.clock, r.onOpenGenerator, r.followsPlayback, r.defaults, parent);
    };
}

}  // namespace tavlen::SubtitlePanels
