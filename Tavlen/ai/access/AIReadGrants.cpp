#include "Tavlen/ai/access/AIReadGrants.h"

#include "mcp-kit/MCPBridge.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

AIReadGrants::AIReadGrants(std::vector<std::string> stored, fs::path home, Store store)
    : paths_(std::move(stored)), home_(std::move(home)), store_(std::move(store)) {}

fs::path AIReadGrants::resolved(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(path, error);
    return fs::path(mcpkit::MCPBridge::standardizedPath((error ? path : real).string()));
}

bool AIReadGrants::covers(const std::string& path, const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        if (entry == path) return true;
        const std::string prefix = entry == "/" ? entry : entry + "/";
        return path.starts_with(prefix);
    });
}

bool AIReadGrants::isTooBroad(const fs::path& folder, const fs::path& home) {
    const fs::path path = resolved(folder);
    if (path == resolved(home)) return true;
    std::vector<std::string> parts;
    for (const fs::path& part : path) parts.push_back(part.string());
    const std::size_t count = parts.size();
    if (count <= 2) return true;
    auto at = [&](std::size_t i) { return i < count ? parts[i] : std::string(); };
    if (at(1) == "Volumes" || at(1) == "mnt") return count <= 3;
    if (at(1) == "media") return count <= 4;
    if (at(1) == "run" && at(2) == "media") return count <= 5;
    return false;
}

std::vector<std::string> AIReadGrants::merging(const std::vector<fs::path>& files, std::vector<std::string> list,
                                               const fs::path& home) {
    for (const fs::path& file : files) {
        const fs::path target = resolved(file);
        // The folder the user was shown, with its own links resolved as every entry is.
        const fs::path shown = resolved(fs::path(mcpkit::MCPBridge::standardizedPath(file.string())).parent_path());
        // A file that is itself a link was agreed to as one file: its target's folder is
        // somewhere the user never saw, and the shown folder cannot hold the target.
        const bool isLink = target.parent_path() != shown;
        const std::string candidate =
            isLink || isTooBroad(target.parent_path(), home) ? target.string() : target.parent_path().string();
        if (covers(candidate, list)) continue;
        std::erase_if(list, [&](const std::string& entry) { return covers(entry, {candidate}); });
        list.push_back(candidate);
    }
    std::sort(list.begin(), list.end());
    return list;
}

void AIReadGrants::grant(const std::vector<fs::path>& files) {
    auto merged = merging(files, paths_, home_);
    if (merged == paths_) return;
    paths_ = std::move(merged);
    if (store_) store_(paths_);
    emit pathsChanged();
}

void AIReadGrants::forget(const std::string& path) {
    const bool removed = std::erase(paths_, path) > 0;
    if (store_) store_(paths_);
    if (removed) emit pathsChanged();
}

bool AIReadGrants::allows(const fs::path& file) const { return covers(resolved(file).string(), paths_); }

}  // namespace tavlen
