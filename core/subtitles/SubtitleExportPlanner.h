#pragma once
// Subtitle exports: which document to write, its file name, and the verified write.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/subtitles/SubtitleFormat.h"
#include "core/subtitles/SubtitleTrackChoice.h"

namespace tavlen::SubtitleExportPlanner {

// The written file did not read back as the cues that were written.
class WriteError : public std::exception {
public:
    explicit WriteError(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    const std::string& errorDescription() const { return message; }

    std::string message;
};

std::optional<SubtitleDocumentModel> document(SubtitleTrackChoice choice,
                                              const SubtitleDocumentModel& original,
                                              const std::optional<SubtitleDocumentModel>& translation);
// Each original cue gets its translation (same id, non-empty text) as a second line.
SubtitleDocumentModel bilingualDocument(const SubtitleDocumentModel& original,
                                        const std::optional<SubtitleDocumentModel>& translation);
std::string fileName(const std::string& base, SubtitleTrackChoice choice,
                     const std::optional<std::string>& sourceLanguage,
                     const std::optional<std::string>& targetLanguage, SubtitleFormat format);
// Writes a hidden temporary file beside `destination`, reads it back, checks the cue count and
// only then puts it in place. The destination is untouched when anything fails.
// Without `replacing`, a file that appeared under the destination's name meanwhile stays and the
// write fails.
std::filesystem::path writeValidated(const SubtitleDocumentModel& document, SubtitleFormat format,
                                     const std::filesystem::path& destination, bool replacing = true);

}  // namespace tavlen::SubtitleExportPlanner
