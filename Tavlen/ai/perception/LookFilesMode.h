#pragma once
// Several files at once: one frame of each (the middle of a video, a picture as it is), in one
// answer with one contact sheet; a file without pictures gets a note on what to do instead.
// Main thread; the files are read one after another on the analysis queue.
#include "Tavlen/ai/perception/LookRequest.h"

#include <memory>
#include <string>

namespace tavlen {

class LookFilesMode {
public:
    static constexpr std::size_t mostFiles = 24;
    static constexpr int frameSide = 768;

    ~LookFilesMode();
    void run(LookRequest request);

    // The file name, or its first 16 characters, "…" and its last 10 when longer than 28.
    static std::string frameLabel(const std::string& fileName);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavlen
