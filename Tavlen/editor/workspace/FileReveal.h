#pragma once
// Shows a file in the desktop's file manager, selected: through the freedesktop file manager
// service on the session bus, else by opening the folder that holds it.
#include <filesystem>
#include <functional>

namespace tavlen::FileReveal {

// Returns at once; the file manager answers later. `done`, when given, hears on the main
// thread whether the file manager took the request (false: the folder was opened instead).
void showInFolder(const std::filesystem::path& file, std::function<void(bool)> done = {});

}  // namespace tavlen::FileReveal
