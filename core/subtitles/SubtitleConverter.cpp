#include "core/subtitles/SubtitleConverter.h"

#include <system_error>

#include "core/media/ExportFileName.h"
#include "core/subtitles/SubtitleFileError.h"
#include "core/subtitles/SubtitleFileWrite.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/TextDecoding.h"
#include "platform/system/AtomicFile.h"
#include "platform/text/Elided.h"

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
    for (int counter = 2; fs::exists(fs::symlink_status(candidate, ec)); ++counter) {
        // Bounded as every free-name search is.
        if (counter > ExportFileName::mostNumber)
            throw platform::FileError("\u201C" + platform::text::shownText(stem + "." + extension, 120) +
                                      "\u201D and every numbered name up to " + std::to_string(ExportFileName::mostNumber) +
                                      " are taken in \u201C" + platform::text::shownText(folder.string(), 200) +
                                      "\u201D. Choose another folder.");
        candidate = folder / (stem + " " + std::to_string(counter) + "." + extension);
    }

    // Written whole under a hidden name first, then moved to the free name without replacing
    // anything that appeared there meanwhile.
    // A conversion killed midway left its hidden file under the same free name.
    subtitle_files::removeStalePartials(candidate);
    fs::path temp = subtitle_files::partialPath(candidate);
    subtitle_files::writeNew(temp, text);
    try {
        subtitle_files::moveWithoutReplacing(temp, candidate);
    } catch (...) {
        fs::remove(temp, ec);
        throw;
    }
    return candidate;
}

}  // namespace tavlen::SubtitleConverter
