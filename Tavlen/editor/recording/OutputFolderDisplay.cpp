/*
 * Shortens a folder path for display by comparing it with the home path component by component, as
 * text only: the disk isn't read and links aren't followed.
 */
#include "Tavlen/editor/recording/OutputFolderDisplay.h"

#include <filesystem>

namespace tavlen {

namespace {

namespace fs = std::filesystem;

// "/a/b/" and "/a/./b" are the folder "/a/b".
fs::path displayTidyFolder(const std::string& path) {
    fs::path tidy = fs::path(path).lexically_normal();
    // A normalised "/a/b/" still ends in an empty component, which would never match the end of
    // "/a/b".
    if (tidy.has_relative_path() && !tidy.has_filename()) tidy = tidy.parent_path();
    return tidy;
}

}  // namespace

std::string recordingFolderDisplay(const std::string& folder, const std::string& home) {
    if (folder.empty()) return folder;
    const fs::path where = displayTidyFolder(folder);
    if (home.empty() || home.front() != '/') return where.string();
    const fs::path base = displayTidyFolder(home);
    auto w = where.begin();
    // Both iterators move together, so w ends at the first component below home: "/home/ab/x" with
    // home "/home/ab" leaves "x" and gives "~/x".
    for (auto b = base.begin(); b != base.end(); ++b, ++w)
        if (w == where.end() || *w != *b) return where.string();
    std::string shown = "~";
    for (; w != where.end(); ++w) shown += "/" + w->string();
    return shown;
}

}  // namespace tavlen
