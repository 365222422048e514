#pragma once
// Files a process must not leave behind when it ends at once, past every destructor (the
// benchmark's and the smoke driver's endings, which may come from a background thread while the
// main thread is blocked). Their owners register them while they exist.
#include <filesystem>

namespace platform::AbruptExit {

void removeOnExit(const std::filesystem::path& file);
void forget(const std::filesystem::path& file);
// Removes every registered file; called right before the process ends. Never throws.
void removeAll() noexcept;

}  // namespace platform::AbruptExit
