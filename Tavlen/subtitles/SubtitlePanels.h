#pragma once
// What the subtitles area hands the editor shell at start-up: the maker of the subtitle list
// panel that the editor shows in place of the inspector, and the generation sheet.
#include "Tavlen/editor/shell/VideoEditView.h"

namespace tavlen::SubtitlePanels {

SubtitlePanelMaker listPanelMaker();
// Presents the subtitle generation panel as the editor's sheet while its switch is on; closing
// the sheet turns the switch off.
void attachGenerator(VideoEditView& view);

}  // namespace tavlen::SubtitlePanels
