#pragma once
// Starting the application: its executable, spawned detached from the helper.

#include <optional>
#include <string>

namespace orvikmcp {

inline constexpr const char* appExecutableName = "orvik";

// Whether the folder holds the application's executable, which makes it the bundle.
bool bundleHoldsApp(const std::string& folder);

// Spawns the executable in a session of its own, with standard input, output and error on the
// null device and no other inherited descriptor; the helper does not wait for it. With
// searchPath, a bare name is looked up on PATH. Gives the system's error text on failure.
std::optional<std::string> spawnDetached(const std::string& executable, bool searchPath);

}  // namespace orvikmcp
