// Media files: moving a file to the trash.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavlen {

// Moves `source` into the user's freedesktop Trash. Gives nothing when it went, with where it lies
// now in `inTrash`; otherwise why it did not.
std::optional<std::string> moveToTrash(const std::filesystem::path& source, std::optional<std::filesystem::path>& inTrash);

}  // namespace tavlen
