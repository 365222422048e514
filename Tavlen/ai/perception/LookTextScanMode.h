#pragma once
// The text_scan mode of look: text that stays on screen in a video or clip (burned-in subtitles,
// watermarks, slides), with ready cover boxes for hiding it.
#include "Tavlen/ai/perception/LookRequest.h"

namespace tavlen {

class LookTextScanMode {
public:
    explicit LookTextScanMode(LookServices services) : services_(services) {}
    // Answers through `request.done`; never throws.
    void run(LookRequest request);

private:
    LookServices services_;
};

}  // namespace tavlen
