#pragma once
// The exporter's way into the plan builder, kept apart from the timeline's headers.
#include "Tavlen/export/plan/ExportPlanResult.h"
#include "Tavlen/export/plan/ExportRequest.h"
#include "Tavlen/media/read/ExportCancellationToken.h"

#include <functional>
#include <string>

namespace tavlen {

VideoEditExportGraph::Plan planExport(const ExportRequest& request, const ExportCancellation& token,
                                      std::function<void(const std::string&)> onStage);

}  // namespace tavlen
