#pragma once
// Private work folders of one run each ("<prefix><UUID>" in a per-user root that only this user
// may enter), their files, and the sweep at launch of the folders that runs killed before their
// end left behind. Qt-free and standard-only.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform::WorkFolders {

// Makes `root` with its parents, closes it to others (0700) and makes the new folder
// `root / name` with 0700 from the moment it exists. Throws std::filesystem::filesystem_error
// with `what` when the folder cannot be made (an existing one included).
std::filesystem::path makePrivate(const std::filesystem::path& root, const std::string& name, const char* what);

// Writes `bytes` to the new file `file`, readable by this user alone (0600). Throws
// std::filesystem::filesystem_error when it exists or cannot be written.
void writePrivateFile(const std::filesystem::path& file, std::string_view bytes);

// The folders directly inside `root` named one of `prefixes` followed by a UUID in its
// canonical upper-case text: real folders, never links to one. Listed at launch, before this
// run could make one of its own.
std::vector<std::filesystem::path> left(const std::filesystem::path& root, std::initializer_list<std::string_view> prefixes);

// Removes the listed folders, each checked again right before (it may have been replaced by a
// link since); links inside are removed, never followed. Never throws.
void removeLeft(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& root,
                std::initializer_list<std::string_view> prefixes);

}  // namespace platform::WorkFolders
