#include "Tavlen/tools/burnin/SubtitleFileSave.h"

#include "core/subtitles/SubtitleSerializer.h"
#include "platform/system/AtomicFile.h"

namespace tavlen {

std::string subtitleFileText(const SubtitleDocumentModel& document, SubtitleFormat format) {
    SubtitleDocumentModel copy = document;
    copy.reindex();
    std::string text = SubtitleSerializer::serialize(copy, format);
    // Players read a mark at the start as part of the first line's number.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

void writeSubtitleFileText(const std::string& text, const std::filesystem::path& file) {
    // Saves killed midway leave their temporaries beside the file a link leads to, as large as
    // the file: each save takes the stale ones away, before it writes (they may fill the disk)
    // and after, as project saves do.
    const auto sweep = [](const std::filesystem::path& target) {
        platform::AtomicFile::removeStaleTemporaries(target, platform::AtomicFile::kStaleTemporaryAge);
    };
    try {
        sweep(platform::AtomicFile::linkTarget(file));
    } catch (const platform::FileError&) {
        // A loop of links: the write below says so.
    }
    sweep(platform::AtomicFile::writeThroughLinks(file, text));
}

void writeSubtitleFile(const SubtitleDocumentModel& document, SubtitleFormat format, const std::filesystem::path& file) {
    writeSubtitleFileText(subtitleFileText(document, format), file);
}

}  // namespace tavlen
