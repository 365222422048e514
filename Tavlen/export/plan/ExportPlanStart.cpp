/*
 * Copies an export request into the plan builder's own request and runs the builder, blocking
 * until the plan is made; its errors pass through to the caller.
 */
#include "Tavlen/export/plan/ExportPlanStart.h"

#include "Tavlen/export/plan/ExportPlan.h"

namespace tavlen {

VideoEditExportGraph::Plan planExport(const ExportRequest& request, const ExportCancellation& token,
                                      std::function<void(const std::string&)> onStage) {
    VideoEditExportGraph::PlanRequest r;
    // With a null state, the plan is built from a default-constructed timeline.
    if (request.state) r.state = *request.state;
    r.encode = request.encode;
    r.style = request.style;
    r.fontFile = request.fontFile;
    r.output = request.output;
    r.token = token;
    r.onStage = std::move(onStage);
    r.lookTables = request.lookTables;
    r.workRoot = request.workRoot;
    return VideoEditExportGraph::plan(r);
}

}  // namespace tavlen
