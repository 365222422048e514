#pragma once
// The shots mode of look: a video's or clip's shots, page by page, with a middle frame each.
#include "Tavlen/ai/perception/LookRequest.h"

namespace tavlen {

class LookShotsMode {
public:
    explicit LookShotsMode(LookServices services) : services_(services) {}
    // Answers through `request.done`; never throws.
    void run(LookRequest request);

private:
    LookServices services_;
};

}  // namespace tavlen
