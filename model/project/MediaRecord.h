#pragma once
// One media file of a project, with several independent ways of finding it again: its
// absolute path, a bookmark, a path relative to the project file, and its name and size.
#include "model/timeline/JsonCoding.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen {

struct MediaRecord {
    std::string path;                         // absolute path when the record was made
    std::optional<std::string> bookmark;      // opaque bookmark bytes
    std::optional<std::string> relativePath;  // from the project folder, at most three ".."
    std::string fileName;
    std::optional<std::int64_t> byteSize;

    // The record of the file at `file`. What can't be measured now (a file that is gone)
    // is taken from `previous`. Never fails.
    static MediaRecord make(const std::filesystem::path& file,
                            const std::optional<std::filesystem::path>& projectFolder,
                            const MediaRecord* previous);

    json::Json toJson() const;
    // Throws json::DecodingError for a missing "path" or a value of the wrong kind.
    static MediaRecord fromJson(const json::Json& j);

    friend bool operator==(const MediaRecord&, const MediaRecord&) = default;
};

}  // namespace tavlen
