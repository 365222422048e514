/*
 * Keeps recent files newest first, without repeats and at most kLimit long.
 */
#include "Tavlen/editor/RecentProjects.h"

#include <algorithm>

namespace tavlen {

RecentProjects& RecentProjects::shared() {
    static RecentProjects list;
    return list;
}

void RecentProjects::note(const std::filesystem::path& file) {
    // Removing first moves a known file to the front.
    remove(file);
    files_.insert(files_.begin(), file);
    if (files_.size() > kLimit) files_.resize(kLimit);
}

void RecentProjects::remove(const std::filesystem::path& file) {
    std::erase(files_, file);
}

}  // namespace tavlen
