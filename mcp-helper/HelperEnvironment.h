#pragma once
// The helper's settings come only from environment variables; they are read once into a map
// so that tests and the connection see one consistent copy.

#include <map>
#include <optional>
#include <string>

namespace orvikmcp {

using Environment = std::map<std::string, std::string>;

Environment processEnvironment();

// The value when the variable is present (an empty value counts as present).
std::optional<std::string> environmentValue(const Environment& environment, const std::string& name);

// A relative path counts from the current folder.
std::string absolutePath(const std::string& path);

// A fresh random version-4 UUID in upper-case canonical text.
std::string randomUUIDText();

}  // namespace orvikmcp
