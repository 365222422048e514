#pragma once
// The plain text of document files, read the way each format keeps it: PDF through Poppler,
// .docx and .odt from the XML inside their zip, RTF by stripping its control words, and legacy
// Word files through antiword (else catdoc) as child processes. Every reader is bounded: the
// bytes it takes in and the time it spends. They may run on any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlen::DocumentText {

// The most bytes a reader takes in: the file itself, one unpacked XML part, a converter's output.
inline constexpr std::uint64_t mostBytes = 256ull * 1024 * 1024;
// The longest a reader may take on one document.
inline constexpr std::chrono::seconds mostTime{60};

// A document that cannot be read, with the reason as a plain sentence fragment.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of the file, at most `mostBytes` (more is refused before anything is read); anything
// but a regular file is refused before it is opened.
std::string fileBytes(const std::filesystem::path& file);

struct PdfText {
    std::string text;
    int pages = 0;
};
// Nothing when Poppler cannot open the file or it is locked by a password.
std::optional<PdfText> pdf(const std::filesystem::path& file);

// .docx (word/document.xml) and .odt (content.xml): by the part that the zip holds.
std::string zippedXml(const std::filesystem::path& file);
// The text of the two XML parts, for callers that already hold them.
std::string wordprocessingXmlText(std::string_view documentXml);
std::string openDocumentXmlText(std::string_view contentXml);

// Text of RTF source; throws ReadError when it is not RTF.
std::string rtf(std::string_view source);

// A Word 97–2003 file through antiword, else catdoc, each under the time limit.
std::string legacyWord(const std::filesystem::path& file);

}  // namespace tavlen::DocumentText
