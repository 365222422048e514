#pragma once
// The JSON files the eSpeak models read from their model folder, read with the bounds every
// outside file gets: a regular file, at most `maxBytes`, JSON. Errors name the file.
#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavlen::espeakfiles {

// Throws std::runtime_error "The voice model's NAME can't be read: why".
nlohmann::json readJson(const std::filesystem::path& file, std::size_t maxBytes);

// The path as a message shows it: at most 120 bytes, its middle elided.
std::string shown(const std::filesystem::path& path);

}  // namespace tavlen::espeakfiles
