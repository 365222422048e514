/*
 * Picks or builds the subtitle document to export, names its file and writes it with a read-back
 * check. document() hands the bilingual choice to bilingualDocument(), which joins the two tracks
 * by cue id. writeValidated() serializes to a temporary file, parses that file again and moves it
 * to the destination only if the cue count agrees.
 */
#include "core/subtitles/SubtitleExportPlanner.h"

#include <system_error>
#include <unordered_map>

#include "core/subtitles/SubtitleFileError.h"
#include "core/subtitles/SubtitleFileWrite.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "platform/system/AtomicFile.h"
#include "platform/text/Encodings.h"

namespace tavlen::SubtitleExportPlanner {

namespace fs = std::filesystem;

// Only the translation choice can come back empty, when no translation exists; the bilingual
// choice then still yields the original cues.
std::optional<SubtitleDocumentModel> document(
    SubtitleTrackChoice choice, const SubtitleDocumentModel& original,
    const std::optional<SubtitleDocumentModel>& translation) {
    switch (choice) {
        case SubtitleTrackChoice::original: return original;
        case SubtitleTrackChoice::translation: return translation;
        case SubtitleTrackChoice::bilingual: return bilingualDocument(original, translation);
    }
    return original;
}

SubtitleDocumentModel bilingualDocument(const SubtitleDocumentModel& original,
                                        const std::optional<SubtitleDocumentModel>& translation) {
    // Holds pointers into the translation's cues, which stay put for the whole call, so no text is
    // copied until it is appended.
    std::unordered_map<platform::Uuid, const std::string*> translated;
    if (translation)
        for (const auto& cue : translation->cues)
            translated[cue.id] = &cue.text;  // a repeated id: the last cue wins
    SubtitleDocumentModel merged = original;
    for (auto& cue : merged.cues) {
        auto it = translated.find(cue.id);
        // "Hello" with the translation "Hallo" becomes "Hello\nHallo". Times come from the
        // original, and translated cues whose id it lacks are dropped.
        if (it != translated.end() && !it->second->empty()) cue.text += "\n" + *it->second;
    }
    merged.reindex();
    return merged;
}

// For base "movie", the bilingual choice with "en" and "de" gives "movie.en-de." plus the
// extension. With only one language known it gives "movie.en.", and with none the language part
// disappears.
std::string fileName(const std::string& base, SubtitleTrackChoice choice,
                     const std::optional<std::string>& sourceLanguage,
                     const std::optional<std::string>& targetLanguage, SubtitleFormat format) {
    std::optional<std::string> language;
    switch (choice) {
        case SubtitleTrackChoice::original: language = sourceLanguage; break;
        case SubtitleTrackChoice::translation: language = targetLanguage; break;
        case SubtitleTrackChoice::bilingual:
            if (sourceLanguage && targetLanguage) language = *sourceLanguage + "-" + *targetLanguage;
            else language = sourceLanguage ? sourceLanguage : targetLanguage;
            break;
    }
    std::string extension(fileExtension(format));
    if (language) return base + "." + *language + "." + extension;
    return base + "." + extension;
}

fs::path writeValidated(const SubtitleDocumentModel& document, SubtitleFormat format,
                        const fs::path& destination, bool replacing) {
    SubtitleDocumentModel copy = document;
    copy.reindex();
    std::string text = SubtitleSerializer::serialize(copy, format);
    fs::path temp = subtitle_files::partialPath(destination);
    std::error_code ec;
    try {
        subtitle_files::writeNew(temp, text);
        std::string readBack = platform::AtomicFile::read(temp);
        if (!platform::text::isValidUtf8(readBack))
            throw SubtitleFileReadError(SubtitleFileReadError::Code::inapplicableStringEncoding);
        auto parsed = SubtitleParser::parse(readBack, format, destination.filename().string());
        // Compares with the count the serializer reports for this format, not with
        // copy.cues.size(). Only the number of cues is checked, not their text or times.
        if (static_cast<std::int64_t>(parsed.cues.size()) !=
            SubtitleSerializer::emittedCueCount(copy, format))
            throw WriteError("Subtitle file verification failed for “" +
                             destination.filename().string() + "”.");
        // rename() swaps the new file in under the old name in one step, or creates it.
        if (replacing)
            platform::AtomicFile::moveIntoPlace(temp, destination);
        else
            subtitle_files::moveWithoutReplacing(temp, destination);
    } catch (...) {
        // The error_code overload keeps a failed cleanup from throwing in place of the error being
        // passed on.
        fs::remove(temp, ec);
        throw;
    }
    fs::remove(temp, ec);
    return destination;
}

}  // namespace tavlen::SubtitleExportPlanner
