#pragma once
// Conversion of subtitle text and files between the five formats.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/subtitles/SubtitleFormat.h"

namespace tavlen::SubtitleConverter {

// Never fails.
std::string convert(std::string_view text, SubtitleFormat from, SubtitleFormat to);
// Throws SubtitleFileReadError (unknown extension, undecodable bytes) or platform::FileError.
std::string convertedContents(const std::filesystem::path& file, SubtitleFormat to);
// Writes "<stem>.<ext>" (or "<stem> 2.<ext>", "<stem> 3.<ext>", ...) beside the source or in
// `outputDirectory`, never replacing an existing file. Gives the path written.
std::filesystem::path convertFile(const std::filesystem::path& file, SubtitleFormat to,
                                  const std::optional<std::filesystem::path>& outputDirectory =
                                      std::nullopt);

}  // namespace tavlen::SubtitleConverter
