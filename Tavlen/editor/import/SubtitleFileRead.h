#pragma once
// Reading a subtitle file the user picked or dropped: at most kMaxSubtitleFileBytes, only a
// regular file, decoded in any supported encoding and parsed in the format its extension
// names (plain text for any other name). Used by the editor's subtitle import and the Burn In
// tool; callers run it off the main thread.
#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/subtitles/SubtitleNumberHold.h"
#include "core/subtitles/SubtitleTextHold.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QObject;

namespace tavlen {

// What reading a subtitle file gave: the parsed document, or the notice that says why not.
struct SubtitleRead {
    std::optional<SubtitleDocumentModel> document;
    std::string failure;
};

SubtitleRead readSubtitleFile(const std::filesystem::path& file);

// A file read for a project holds its texts to the bound a project keeps (SubtitleTextHold.h):
// the sentence that says what of the file was held, or nothing when nothing was.
std::optional<std::string> heldTextsNote(const SubtitleTextHold& held, const std::string& fileName);

// And its numbers (SubtitleNumberHold.h): the sentences that say which were held, or nothing.
std::optional<std::string> heldNumbersNote(const SubtitleNumberHold& held, const std::string& fileName);

// Reads on a background queue and hands the result to `done` on the main thread, unless
// `context` was destroyed meanwhile.
void readSubtitleFileAsync(const std::filesystem::path& file, QObject* context,
                           std::function<void(SubtitleRead)> done);

}  // namespace tavlen
