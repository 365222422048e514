/*
 * Keeps one list of recently used project files, newest first, without duplicates and capped at
 * kLimit. setStore fills it from the saved texts; note and forget change it and write the whole
 * list back through the store.
 */
#include "Tavlen/editor/workspace/RecentProjects.h"

#include "Tavlen/media/formatting/MediaFormatters.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace tavlen {

RecentProjects& RecentProjects::shared() {
    static RecentProjects list;
    return list;
}

// Replaces the list in memory, so anything noted before this call is dropped from it.
void RecentProjects::setStore(Store store) {
    store_ = std::move(store);
    files_.clear();
    if (!store_.load) return;
    for (const std::string& text : store_.load()) {
        fs::path file(text);
        // Only absolute paths name a document; anything else in the settings is ignored.
        if (file.is_absolute() && std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
        if (files_.size() == kLimit) break;
    }
}

void RecentProjects::note(const fs::path& file) {
    // Removing the old entry first moves a known file to the front: noting B in A, B, C gives B,
    // A, C.
    std::erase(files_, file);
    files_.insert(files_.begin(), file);
    if (files_.size() > kLimit) files_.resize(kLimit);
    save();
}

void RecentProjects::forget(const fs::path& file) {
    if (std::erase(files_, file) > 0) save();
}

// The limit counts the files returned, not the entries looked at. Missing files are skipped but
// stay in the list, so they show again once they are back.
std::vector<fs::path> RecentProjects::existingURLs(std::size_t limit) const {
    std::vector<fs::path> result;
    for (const fs::path& file : files_) {
        if (result.size() >= limit) break;
        std::string ext = file.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext != ".orvik" && ext != ".tavlenproj") continue;
        std::error_code ec;
        // With an error code, a path that cannot be checked counts as missing and does not throw.
        if (!fs::exists(file, ec)) continue;
        result.push_back(file);
    }
    return result;
}

std::optional<std::chrono::system_clock::time_point> RecentProjects::modificationDate(const fs::path& file) {
    return contentModificationDate(file);
}

void RecentProjects::save() const {
    // Without a save function the list lives in memory only.
    if (!store_.save) return;
    std::vector<std::string> texts;
    texts.reserve(files_.size());
    for (const fs::path& f : files_) texts.push_back(f.string());
    store_.save(texts);
}

}  // namespace tavlen
