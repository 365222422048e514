#include "model/project/MediaBookmark.h"
#include "model/timeline/JsonRead.h"

#include "model/project/JsonTextGuard.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;

namespace tavlen::MediaBookmark {

static constexpr std::string_view kMagic = "orvik-bookmark/1\n";

std::optional<std::string> make(const fs::path& file) {
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    nlohmann::json j = {
        {"path", fs::absolute(file).lexically_normal().string()},
        {"dev", static_cast<std::uint64_t>(st.st_dev)},
        {"ino", static_cast<std::uint64_t>(st.st_ino)},
        {"size", static_cast<std::int64_t>(st.st_size)},
        {"mtime", static_cast<std::int64_t>(st.st_mtim.tv_sec)},
    };
    // A file name that is not UTF-8 has no JSON text: such a file gets no bookmark (it opens by
    // its path alone) rather than failing the project that names it.
    try {
        return std::string(kMagic) + j.dump();
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt;
    }
}

std::optional<Contents> read(std::string_view data) {
    if (data.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    // The blob comes from a project file: no deep tree, no NUL-cut text.
    if (JsonTextGuard::problem(data.substr(kMagic.size()))) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(data.substr(kMagic.size()), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto path = j.find("path");
    auto dev = j.find("dev");
    auto ino = j.find("ino");
    if (path == j.end() || !path->is_string() || dev == j.end() || !dev->is_number_unsigned() ||
        ino == j.end() || !ino->is_number_unsigned())
        return std::nullopt;
    Contents c;
    c.path = path->get<std::string>();
    if (c.path.empty() || c.path.front() != '/') return std::nullopt;
    c.device = dev->get<std::uint64_t>();
    c.inode = ino->get<std::uint64_t>();
    if (auto s = j.find("size"); s != j.end() && s->is_number_integer()) c.size = s->get<std::int64_t>();
    if (auto m = j.find("mtime"); m != j.end() && m->is_number_integer()) c.modified = m->get<std::int64_t>();
    return c;
}

static bool sameFile(const fs::path& p, const Contents& c) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_dev) == c.device &&
           static_cast<std::uint64_t>(st.st_ino) == c.inode;
}

// Breadth first, so the nearest match wins; symbolic links and hidden entries are not
// followed, which keeps the walk on this file system's own tree and bounded.
static std::optional<fs::path> walk(const fs::path& start, const Contents& c, const fs::path& skip,
                                    int& budget) {
    std::deque<std::pair<fs::path, int>> queue{{start, 0}};
    while (!queue.empty() && budget > 0) {
        auto [folder, depth] = std::move(queue.front());
        queue.pop_front();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (dirent* e = ::readdir(dir)) {
            std::string_view name = e->d_name;
            if (name.empty() || name.front() == '.') continue;
            if (--budget <= 0) break;
            fs::path child = folder / std::string(name);
            struct stat st {};
            if (::lstat(child.c_str(), &st) != 0) continue;
            if (static_cast<std::uint64_t>(st.st_dev) != c.device) continue;
            // Inode numbers are reused once a file is deleted; a moved or renamed file also
            // keeps its size and modification time, a newcomer with the old number rarely does.
            if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_ino) == c.inode &&
                static_cast<std::int64_t>(st.st_size) == c.size &&
                static_cast<std::int64_t>(st.st_mtim.tv_sec) == c.modified) {
                ::closedir(dir);
                return child;
            }
            if (S_ISDIR(st.st_mode) && depth + 1 < kDepthBelowStart && child != skip)
                queue.emplace_back(std::move(child), depth + 1);
        }
        ::closedir(dir);
    }
    return std::nullopt;
}

std::optional<fs::path> resolve(std::string_view data) {
    std::optional<Contents> c = read(data);
    if (!c) return std::nullopt;
    fs::path stored(c->path);
    if (sameFile(stored, *c)) return stored;

    int budget = kEntryBudget;
    fs::path start = stored.parent_path();
    fs::path walked;
    for (int level = 0; level < kParentLevels && budget > 0; ++level) {
        // Walking the whole root folder would reach every mounted system tree.
        if (start.empty() || start == start.root_path()) break;
        std::error_code ec;
        if (fs::is_directory(start, ec)) {
            if (auto found = walk(start, *c, walked, budget)) return found;
            walked = start;
        }
        start = start.parent_path();
    }
    std::error_code ec;
    if (fs::is_regular_file(stored, ec)) return stored;
    return std::nullopt;
}

}  // namespace tavlen::MediaBookmark
