/*
 * Holds the current set of AI sources and gives the editor's chrome callbacks that build views
 * from it. The callbacks look at the sources when called, so install may run before attach, and
 * they answer false or null once this object is gone.
 */
#include "Tavlen/ai/ui/AIWorkbenchViews.h"

#include "Tavlen/ai/ui/AIActivityBanner.h"
#include "Tavlen/ai/ui/AIProjectsSidebarSection.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"

#include <QPointer>

namespace tavlen {

AIWorkbenchViews::AIWorkbenchViews(QObject* parent) : QObject(parent) {}

void AIWorkbenchViews::attach(AIActivitySources sources) {
    // An incomplete set is stored as an empty one, so views never see half of it.
    sources_ = sources.isComplete() ? sources : AIActivitySources{};
    emit sourcesChanged();
}

bool AIWorkbenchViews::hasProjects() const {
    return sources_.isComplete() && !AIProjectsSidebarSection::listedProjects(sources_).empty();
}

void AIWorkbenchViews::install(WorkbenchServices& services) {
    QPointer<AIWorkbenchViews> self(this);
    services.hasAIProjects = [self] { return self && self->hasProjects(); };
    services.makeAIProjectsList = [self](QWidget* parent) -> QWidget* {
        return self ? AIProjectsSidebarSection::makeList(*self, parent) : nullptr;
    };
    services.makeAIBanner = [self](VideoEditProject& project, QWidget* parent) -> WorkbenchActivityView* {
        return self ? new AIActivityBanner(*self, project, parent) : nullptr;
    };
}

}  // namespace tavlen
