/*
 * Finds media files again by trying the cheapest evidence first and walking folders last. The pass
 * over the URLs resolves one record at a time, and the folder of each file it finds becomes a
 * further search root for the URLs after it. One budget runs through all those searches, so the
 * order of the URLs can decide what is still found.
 */
#include "model/project/MediaResolution.h"

#include "core/media/FileURL.h"
#include "model/project/MediaBookmark.h"
#include "platform/system/RegularFile.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen::VideoEditProjectIO {

// The root counts as a component: "/a/b" gives "/", "a", "b".
static std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        std::string s = part.string();
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

std::optional<std::string> relativePath(const fs::path& folder, const fs::path& file) {
    std::error_code ec;
    // The weak form resolves links in the part that exists and keeps the rest as written, so a
    // file that is gone still gets a relative path. On an error the path is only tidied as text.
    fs::path f = fs::weakly_canonical(fs::absolute(folder), ec);
    if (ec) f = fs::absolute(folder).lexically_normal();
    fs::path t = fs::weakly_canonical(fs::absolute(file), ec);
    if (ec) t = fs::absolute(file).lexically_normal();
    std::vector<std::string> a = components(f), b = components(t);
    // A trailing separator leaves an empty last element; drop it.
    while (!a.empty() && (a.back() == "." || a.back().empty())) a.pop_back();
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    // Folder "/p/a/b" and file "/p/media/x.mp4" share "/" and "p", so 4 - 2 = 2 steps go up and
    // the result is "../../media/x.mp4".
    std::size_t up = a.size() - common;
    if (up > static_cast<std::size_t>(kMaxStepsUp)) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < up; ++i) out += out.empty() ? ".." : "/..";
    for (std::size_t i = common; i < b.size(); ++i) {
        if (!out.empty()) out += '/';
        out += b[i];
    }
    return out;
}

// Only a regular file is media that is there: a pipe or a device at the stored path is no
// file of the project, and every reader would refuse it.
static bool fileExists(const fs::path& p) { return p.is_absolute() && !platform::RegularFile::problem(p); }

std::optional<fs::path> search(const std::string& fileName, std::optional<std::int64_t> byteSize,
                               const fs::path& root, int& budget) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return std::nullopt;
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::path& p = it->path();
        std::string name = p.filename().string();
        if (!name.empty() && name.front() == '.') {
            // Without this the walk would still enter a hidden folder after skipping its entry.
            it.disable_recursion_pending();
            continue;
        }
        // Hidden entries were passed over above and cost nothing. The entry that brings the budget
        // to zero is not looked at, so a budget of 4000 covers 3999 entries.
        if (--budget <= 0) return std::nullopt;
        // Entries directly in the root have depth 0, so with a limit of 3 "root/a/b/x.mp4" (depth
        // 2) can match and "root/a/b/c/x.mp4" (depth 3) can't.
        if (it.depth() >= kMaxSearchDepth) {
            it.disable_recursion_pending();
            continue;
        }
        if (name != fileName) continue;
        std::error_code sec;
        // The link itself is examined, not its target, so a symbolic link with the right name is
        // no match.
        fs::file_status st = it->symlink_status(sec);
        if (sec || !fs::is_regular_file(st)) continue;
        // With no size to compare, the first file of that name wins.
        if (!byteSize) return p;
        std::uintmax_t size = it->file_size(sec);
        if (sec || static_cast<std::int64_t>(size) == *byteSize) return p;
    }
    return std::nullopt;
}

Resolution resolve(const MediaRecord& record, const std::optional<fs::path>& projectFolder,
                   const std::vector<fs::path>& searchRoots, int& budget) {
    fs::path stored(record.path);
    if (fileExists(stored)) return {true, stored, false};
    if (record.bookmark) {
        // The bookmark may lead to a path that is no longer usable media, so its answer has to
        // pass the same check as the stored path.
        if (auto p = MediaBookmark::resolve(*record.bookmark); p && fileExists(*p))
            return {true, *p, true};
    }
    if (record.relativePath && projectFolder) {
        fs::path p = (*projectFolder / *record.relativePath).lexically_normal();
        if (fileExists(p)) return {true, p, true};
    }
    if (!record.fileName.empty()) {
        for (const fs::path& root : searchRoots) {
            // Once the budget is spent, later records can still be found by path, bookmark or
            // relative path, but no longer by search.
            if (budget < 1) continue;
            if (auto p = search(record.fileName, record.byteSize, root, budget)) return {true, *p, true};
        }
    }
    return Resolution::missing();
}

LocateResult locate(const std::vector<std::string>& mediaURLs, const MediaRecordsByPath& records,
                    const std::optional<fs::path>& projectFolder) {
    LocateResult result;
    std::vector<fs::path> roots;
    if (projectFolder) roots.push_back(*projectFolder);
    int budget = kSearchBudget;
    for (const std::string& url : mediaURLs) {
        std::optional<fs::path> path = FileURL::toPath(url);
        if (!path) {
            result.missing.push_back(url);
            continue;
        }
        auto it = records.find(path->string());
        // A fresh record of a file that is gone has neither bookmark, relative path nor size, so
        // only the search by name is left for it.
        MediaRecord record = it != records.end() ? it->second : MediaRecord::make(*path, std::nullopt, nullptr);
        Resolution r = resolve(record, projectFolder, roots, budget);
        if (!r.found) {
            result.missing.push_back(url);
            continue;
        }
        fs::path folder = r.path.parent_path();
        // Files moved together tend to lie together, so this folder is worth searching for the
        // next ones. The check keeps a folder from being searched twice as a root for one record.
        if (std::find(roots.begin(), roots.end(), folder) == roots.end()) roots.push_back(folder);
        // Files found at their own path get no entry, so both result lists can be empty when
        // nothing has moved.
        if (r.relocated) result.relocations[url] = FileURL::fromPath(r.path);
    }
    return result;
}

}  // namespace tavlen::VideoEditProjectIO
