#pragma once
// The processor time and the bytes read of each thread of a process, from /proc, for the
// benchmarks that tell the work of one named thread (or queue) from another's.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

namespace bench {

struct ThreadTime {
    std::string name;  // as the thread set it (at most 15 bytes)
    double cpu = 0;    // user + system seconds
    double read = 0;   // bytes read (rchar: files, pipes and sockets alike)
};

// Every live thread of `pid` ("self" for this process) by thread id; empty when it is gone. A
// thread that has ended is no longer listed: callers that sample keep the last figures seen.
inline std::map<pid_t, ThreadTime> threadTimes(const std::string& pid = "self") {
    std::map<pid_t, ThreadTime> out;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
        std::ifstream comm(task.path() / "comm"), stat(task.path() / "stat"), io(task.path() / "io");
        ThreadTime t;
        std::string line;
        std::getline(comm, t.name);
        std::getline(stat, line);
        // The fields after the name in parentheses: state is the 3rd, utime the 14th, stime the 15th.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        t.cpu = (utime + stime) / tick;
        for (std::string entry; std::getline(io, entry);)
            if (entry.rfind("rchar:", 0) == 0) t.read = std::stod(entry.substr(6));
        out[static_cast<pid_t>(std::stol(task.path().filename().string()))] = t;
    }
    return out;
}

// The processor seconds of this process's threads, summed by thread name.
inline std::map<std::string, double> threadSeconds() {
    std::map<std::string, double> out;
    for (const auto& [tid, t] : threadTimes()) out[t.name] += t.cpu;
    return out;
}

}  // namespace bench
