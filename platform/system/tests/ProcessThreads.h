#pragma once
// How many threads of this process carry a name, as Linux keeps it (cut to 15 bytes): for the
// tests that check a worker started, or that none is left once its owner has stopped.
#include "platform/system/ThreadName.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace orviktest {

inline int threadsNamed(const std::string& name) {
    const std::string kept = platform::threadNameCut(name);
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == kept) ++count;
    }
    return count;
}

}  // namespace orviktest
