#pragma once
// Writing an edited subtitle document back to a file: lines numbered 1 to n, the chosen
// format, UTF-8 without a byte-order mark. The bytes go to a temporary file beside the target
// that then replaces it, so a crash or a full disk leaves the old file whole, and the next save
// sweeps the stale temporaries of saves killed midway; a link at the target is followed and the
// file keeps its permissions.
#include "core/subtitles/SubtitleDocumentModel.h"

#include <filesystem>
#include <string>

namespace tavlen {

// The file text the document is saved as.
std::string subtitleFileText(const SubtitleDocumentModel& document, SubtitleFormat format);
// Puts the file text in place of the file's content. Throws platform::FileError with a readable
// reason.
void writeSubtitleFileText(const std::string& text, const std::filesystem::path& file);
// Both steps. Throws platform::FileError with a readable reason.
void writeSubtitleFile(const SubtitleDocumentModel& document, SubtitleFormat format,
                       const std::filesystem::path& file);

}  // namespace tavlen
