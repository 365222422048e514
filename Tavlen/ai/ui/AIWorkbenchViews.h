// The AI area's views: the activity banner, the AI projects list, the editing styles list and what they read.
#pragma once
// The AI area's views in the editor's window chrome: each editor's activity banner and the list
// of the projects AI clients work on, which the More menu opens. The editor lies below the AI
// area, so the shell hands these in through the editor's workbench services. The bridge that
// owns the AI state is made after the first editor, so the views reach it through this one
// object: until `attach` (and after `detach`) they show nothing. Main thread only.
#include "Tavlen/ai/ui/AIActivitySources.h"

#include <QObject>

namespace tavlen {

struct WorkbenchServices;

class AIWorkbenchViews : public QObject {
    Q_OBJECT
public:
    explicit AIWorkbenchViews(QObject* parent = nullptr);

    const AIActivitySources& sources() const { return sources_; }
    void attach(AIActivitySources sources);
    void detach() { attach({}); }

    // Whether the AI projects list has a project to show.
    bool hasProjects() const;
    // Sets the AI entries of the editor's chrome services to these views.
    void install(WorkbenchServices& services);

signals:
    void sourcesChanged();

private:
    AIActivitySources sources_;
};

}  // namespace tavlen
