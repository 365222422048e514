#pragma once
// The "Tavlen-ASR-" work folder of one harvest or detection, removed with everything in it
// when the run ends, whichever way it ends.
#include <filesystem>
#include <system_error>

#include "Tavlen/media/audio/AudioWindowReader.h"

namespace tavlen {

class HarvestFolder {
public:
    HarvestFolder() : path_(AudioWindowReader::makeTemporaryFolder()) {}
    ~HarvestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    HarvestFolder(const HarvestFolder&) = delete;
    HarvestFolder& operator=(const HarvestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tavlen
