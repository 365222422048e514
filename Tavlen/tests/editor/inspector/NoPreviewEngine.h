#pragma once
// A preview engine that builds and shows nothing, for inspector tests whose project needs no
// picture.

#include "Tavlen/editor/controller/VideoEditProject.h"

namespace tavlen::testing {

class NoPreviewEngine : public PreviewEngine {
public:
    Build build(const TimelineState&) override { return {}; }
    void install(const TimelineState&, const Build&) override {}
};

}  // namespace tavlen::testing
