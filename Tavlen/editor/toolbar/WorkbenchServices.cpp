/*
 * Matches a running export to a project by document generation; an export without an owner matches
 * none.
 */
#include "Tavlen/editor/toolbar/WorkbenchServices.h"

#include "Tavlen/editor/controller/VideoEditProject.h"

namespace tavlen {

bool ExportActivity::isExporting(const VideoEditProject& project) const {
    return exporting_ && owner_ && *owner_ == project.documentGeneration();
}

}  // namespace tavlen
