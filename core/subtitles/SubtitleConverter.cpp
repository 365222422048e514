/*
 * Converts subtitle text by parsing it from one format and serializing the result in another, and
 * does the same for files. convertFile finishes reading and converting before it looks for an
 * output name, so an unreadable source leaves nothing behind in the folder. The result reaches its
 * final name through a temporary file.
 */
#include "core/subtitles/SubtitleConverter.h"

#include <system_error>

#include "core/subtitles/SubtitleFileError.h"
#include "core/subtitles/SubtitleFileWrite.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/TextDecoding.h"
#include "platform/system/AtomicFile.h"

namespace tavlen::SubtitleConverter {

namespace fs = std::filesystem;

std::string convert(std::string_view text, SubtitleFormat from, SubtitleFormat to) {
    return SubtitleSerializer::serialize(SubtitleParser::parse(text, from, ""), to);
}

std::string convertedContents(const fs::path& file, SubtitleFormat to) {
    auto from = SubtitleFormats::detect(file.string());
    if (!from) throw SubtitleFileReadError(SubtitleFileReadError::Code::unsupportedScheme);
    auto text = TextDecoding::decode(platform::AtomicFile::read(file));
    if (!text) throw SubtitleFileReadError(SubtitleFileReadError::Code::inapplicableStringEncoding);
    return convert(*text, *from, to);
}

fs::path convertFile(const fs::path& file, SubtitleFormat to,
                     const std::optional<fs::path>& outputDirectory) {
    std::string text = convertedContents(file, to);
    fs::path folder = outputDirectory ? *outputDirectory : file.parent_path();
    std::string stem = file.stem().string();
    std::string extension(fileExtension(to));

    fs::path candidate = folder / (stem + "." + extension);
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name. The first try has no number, and counting then starts at 2.
    for (long long counter = 2; fs::exists(fs::symlink_status(candidate, ec)); ++counter)
        candidate = folder / (stem + " " + std::to_string(counter) + "." + extension);

    // Written whole under a hidden name first, then moved to the free name without replacing
    // anything that appeared there meanwhile.
    fs::path temp = subtitle_files::partialPath(candidate);
    subtitle_files::writeNew(temp, text);
    try {
        subtitle_files::moveWithoutReplacing(temp, candidate);
    } catch (...) {
        // The overload with an error code does not throw on a failed removal, so the caller gets
        // the error from the move.
        fs::remove(temp, ec);
        throw;
    }
    return candidate;
}

}  // namespace tavlen::SubtitleConverter
