#include "platform/system/AbruptExit.h"

#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

namespace platform::AbruptExit {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::set<std::string>& files() {
    static std::set<std::string> f;
    return f;
}

}  // namespace

void removeOnExit(const std::filesystem::path& file) {
    std::lock_guard guard(lock());
    files().insert(file.string());
}

void forget(const std::filesystem::path& file) {
    std::lock_guard guard(lock());
    files().erase(file.string());
}

void removeAll() noexcept {
    // A thread that holds the lock while the process ends would keep it forever: try, then go
    // on without the files rather than hang the ending.
    std::unique_lock guard(lock(), std::try_to_lock);
    if (!guard) return;
    for (const std::string& file : files()) ::unlink(file.c_str());
}

}  // namespace platform::AbruptExit
