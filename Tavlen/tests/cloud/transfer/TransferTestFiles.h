#pragma once
// What the transfer tests share: a large file of known bytes, the part files a folder holds,
// and cmp as the judge of two files.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/tests/cloud/transfer/PatternFile.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace transfertest {

// The names in `folder` that contain ".part-".
std::vector<std::string> partFiles(const std::filesystem::path& folder);
// cmp's verdict: true when it says the two files are equal.
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
std::string readAll(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

// The progress a transfer reported, from whatever thread it came.
struct ProgressSeen {
    std::mutex lock;
    std::vector<double> values;
    tavlen::PellamAPI::Progress callback() {
        return [this](double f) {
            std::lock_guard guard(lock);
            values.push_back(f);
        };
    }
};
// What a caller must see: whole percents, rising, the last one 1.0.
void expectWholeRisingSteps(const std::vector<double>& values);

}  // namespace transfertest
