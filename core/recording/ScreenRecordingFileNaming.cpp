/*
 * Splits a path into folder, stem and extension, joins such parts again, and tries numbered stems
 * until the caller's predicate reports one free.
 */
#include "core/recording/ScreenRecordingFileNaming.h"

#include <filesystem>

namespace tavlen::ScreenRecordingFileNaming {

PathParts split(const std::string& path) {
    const std::filesystem::path p(path);
    std::string extension = p.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return {p.parent_path().string(), p.stem().string(), extension};
}

std::string join(const std::string& folder, const std::string& stem, const std::string& extension) {
    std::string name = stem;
    if (!extension.empty()) name += "." + extension;
    return (std::filesystem::path(folder) / name).string();
}

std::string availableURL(const std::string& path, const IsTaken& isTaken) {
    if (!isTaken(path)) return path;
    const PathParts parts = split(path);
    // Numbers start at 2 and go after the whole stem, which is not parsed: a taken "Demo 2.mov"
    // leads to "Demo 2 2.mov", not "Demo 3.mov".
    for (int n = 2; n <= 999; ++n) {
        std::string candidate = join(parts.folder, parts.stem + " " + std::to_string(n), parts.extension);
        if (!isTaken(candidate)) return candidate;
    }
    return path;
}

}  // namespace tavlen::ScreenRecordingFileNaming
