#include "Tavlen/ai/access/AIReadGrants.h"

#include "mcp-kit/MCPBridge.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// What one agreement to read `file` may remember, or nothing.
std::optional<std::string> grantFor(const fs::path& file, const fs::path& home) {
    const fs::path target = AIReadGrants::resolved(file);
    // The folder the user was shown as holding the file, with its own links resolved as every entry is.
    const fs::path shown =
        AIReadGrants::resolved(fs::path(mcpkit::MCPBridge::standardizedPath(file.string())).parent_path());
    if (target.parent_path() == shown) {
        if (!AIReadGrants::isTooBroad(shown, home)) return shown.string();
    } else if (isFolder(target)) {
        // A link that leads to a folder, maybe "/" or the home: the user saw one file's name.
        return std::nullopt;
    }
    // The file alone: one that lies directly in a broad folder, or the target a link leads to.
    if (isFolder(target) && AIReadGrants::isTooBroad(target, home)) return std::nullopt;
    return target.string();
}

}  // namespace

AIReadGrants::AIReadGrants(std::vector<std::string> stored, fs::path home, Store store)
    : home_(std::move(home)), store_(std::move(store)) {
    for (std::string& path : stored) {
        std::error_code error;
        // A file on its own may lie anywhere; a folder (or what may become one) never too high up.
        const bool oneFile = fs::exists(path, error) && !isFolder(path);
        if (path.starts_with('/') && (oneFile || !isTooBroad(path, home_))) paths_.push_back(std::move(path));
    }
    if (paths_.size() != stored.size() && store_) store_(paths_);
}

fs::path AIReadGrants::resolved(const fs::path& path) {
    const fs::path plain(mcpkit::MCPBridge::standardizedPath(path.string()));
    std::error_code error;
    fs::path real = fs::weakly_canonical(plain, error);
    return fs::path(mcpkit::MCPBridge::standardizedPath((error ? plain : real).string()));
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
        const std::optional<std::string> candidate = grantFor(file, home);
        if (!candidate || covers(*candidate, list)) continue;
        std::erase_if(list, [&](const std::string& entry) { return covers(entry, {*candidate}); });
        list.push_back(*candidate);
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

bool AIReadGrants::wouldAllow(const fs::path& file, const std::vector<fs::path>& files) const {
    return covers(resolved(file).string(), merging(files, paths_, home_));
}

}  // namespace tavlen
