#pragma once
// What one export renders and where it goes, as its starter hands it to the exporter.
#include "Tavlen/export/plan/ExportEncodeOptions.h"
#include "Tavlen/export/graph/ExportLookTables.h"
#include "core/subtitles/BurnInStyle.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace tavlen {

struct TimelineState;

struct ExportRequest {
    std::shared_ptr<const TimelineState> state;  // prepared by the starter (selection, subtitles)
    ExportEncodeOptions encode;                  // ExportEncodeOptions::from(the settings)
    BurnInStyle style;
    std::optional<std::filesystem::path> fontFile;
    std::filesystem::path output;
    // The neighbours' hooks and where work folders go (empty: the user's cache folder).
    VideoEditExportGraph::LookTableWriter lookTables;
    std::filesystem::path workRoot;
};

}  // namespace tavlen
