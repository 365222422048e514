#pragma once
// read_document: the text of a PDF, Word, ODT, RTF or plain-text document the user gave the AI,
// tidied and handed out in pieces of user-perceived characters. The reader is stateless; the
// tool body reads the file off the main thread on the media-read analysis queue.
#include "Tavlen/ai/router/AIToolRouter.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlen {

class AIWorkspace;
class VideoEditProject;

namespace AIDocumentReader {

enum class Kind { pdf, word, rtf, text };
std::string_view rawValue(Kind kind);

struct Document {
    Kind kind{};
    std::string text;
    std::optional<int> pages;  // PDF only
    bool operator==(const Document&) const = default;
};

// A refusal whose wording reaches the AI unchanged.
class Unsupported : public std::runtime_error {
public:
    explicit Unsupported(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

inline constexpr std::int64_t defaultMaxChars = 20000;
inline constexpr std::int64_t leastMaxChars = 500;
inline constexpr std::int64_t mostMaxChars = 100000;

std::optional<Kind> kind(const std::filesystem::path& file);
// Blocking; throws Unsupported, or another error for a file that cannot be read.
Document read(const std::filesystem::path& file);
std::string tidy(std::string_view text);

struct Piece {
    std::string text;
    std::size_t start = 0;                 // the start actually used
    std::optional<std::size_t> nextStart;  // absent when the piece reaches the end
    std::size_t count = 0;                 // characters of the whole text
};
Piece piece(std::string_view text, std::int64_t from, std::int64_t maxChars);

// The tool body; answers through `done` on the main thread.
void readDocument(const AIToolRouter::Call& call, const AICallContext& context, AIWorkspace& workspace,
                  const VideoEditProject* project, AIToolRouter::Done done);

}  // namespace AIDocumentReader

}  // namespace tavlen
