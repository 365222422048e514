#pragma once
// The shots mode of look: a video's or clip's shots, page by page, with a middle frame each.
#include "Tavlen/ai/perception/LookRequest.h"

#include <string>

namespace tavlen {

class LookShotsMode {
public:
    explicit LookShotsMode(LookServices services) : services_(services) {}
    // Answers through `request.done`; never throws.
    void run(LookRequest request);
    // "#3 12.5s": a shot's number and its start as printf's "%.1f" writes it.
    static std::string caption(int number, double start);

private:
    LookServices services_;
};

}  // namespace tavlen
