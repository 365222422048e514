#pragma once
// The application "bundle": the folder that holds the orvik executable. Helpers (orvik-mcp,
// a bundled ffmpeg) sit in the same folder; resources are in ../share/orvik, then the
// source tree's resources/ for a build tree.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::Bundle {

inline constexpr const char* kIdentifier = "com.tavlen.Tavlen";

std::string shortVersion();
// Folder of the running executable (/proc/self/exe).
std::filesystem::path executableFolder();
// "Contents/Helpers/<name>": the file of that name beside the executable, when it exists.
std::optional<std::filesystem::path> helper(const std::string& name);
// Resource folders in search order (existing ones only).
std::vector<std::filesystem::path> resourceFolders();
// The first resource file of that relative name, when one exists.
std::optional<std::filesystem::path> resource(const std::string& relative);

}  // namespace platform::Bundle
