#pragma once
// What the kernel says of this process's threads: their ids, names and nice values.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mediatest {

struct ThreadFacts {
    int tid = 0;
    std::string name;
    int nice = 0;
};

inline std::vector<ThreadFacts> threadsOfThisProcess() {
    std::vector<ThreadFacts> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        ThreadFacts t;
        t.tid = std::stoi(entry.path().filename().string());
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "tid (name) state ppid ...": the name may hold spaces, so fields count from its ')'.
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;  // gone meanwhile
        t.name = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 19 && rest >> field; ++i) {
            if (i == 19) t.nice = std::stoi(field);
        }
        out.push_back(t);
    }
    return out;
}

inline int niceOfCallingThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

}  // namespace mediatest
