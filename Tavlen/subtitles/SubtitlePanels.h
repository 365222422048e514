#pragma once
// What the subtitles area hands the editor shell at start-up: the maker of the subtitle list
// panel that the editor shows in place of the inspector.
#include "Tavlen/editor/shell/VideoEditView.h"

namespace tavlen::SubtitlePanels {

SubtitlePanelMaker listPanelMaker();

}  // namespace tavlen::SubtitlePanels
