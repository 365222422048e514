/*
 * Extracts plain text from PDF, word-processor, RTF and text files and hands it out in slices
 * counted in graphemes. readDocument settles access and arguments first, then passes read to
 * MediaRead::analysis() through runThen and builds the reply in a second callback. read picks a
 * reader by extension, refuses irregular or oversized files before extracting anything, and runs
 * the result through tidy. Each call reads the file anew, so the offsets from one call fit the
 * next only while the file stays unchanged.
 */
#include "Tavlen/ai/files/AIDocumentReader.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/files/DocumentText.h"
#include "Tavlen/media/read/MediaRead.h"
#include "core/subtitles/TextDecoding.h"
#include "platform/system/RegularFile.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <charconv>
#include <memory>
#include <system_error>
#include <variant>

namespace fs = std::filesystem;

namespace tavlen::AIDocumentReader {

using mcpkit::JSONValue;

namespace {

// Indexed by the numeric value of Kind, so the order here must follow the enum.
constexpr std::array<std::string_view, 4> kKinds{"pdf", "word", "rtf", "text"};

// Returns the extension without its dot, so "Report.PDF" gives "pdf"; a name without one gives an
// empty string. The cast to unsigned char is needed because tolower is undefined for negative
// values.
std::string lowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// A path ending in a slash, as a folder such as "notes.rtfd/" may be given, has an empty file
// name; its parent path then carries the real one.
std::string fileName(const fs::path& file) {
    const fs::path clean = file.has_filename() ? file : file.parent_path();
    return clean.filename().string();
}

// Bytes as the file manager shows them, one decimal, never in the locale's spelling.
std::string sizeText(std::uintmax_t bytes) {
    // Units are steps of 1024, and anything below a gigabyte is shown in megabytes, so 512 KB
    // reads as "0.5 MB".
    const bool giga = bytes >= 1024ull * 1024 * 1024;
    const double value = static_cast<double>(bytes) / (giga ? 1024.0 * 1024 * 1024 : 1024.0 * 1024);
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end) + (giga ? " GB" : " MB");
}

// substr stops at the end of the data, so input shorter than the prefix simply does not match.
bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// A file shorter than count makes the read fail, and the string is then cut to the bytes that did
// arrive. A file that cannot be opened gives an empty string, not an exception.
std::string leadingBytes(const fs::path& file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(in ? count : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

// Word files are told apart by what they hold, as a .doc is often RTF or a renamed .docx.
std::string wordText(const fs::path& file, const std::string& extension) {
    const std::string head = leadingBytes(file, 64);
    std::size_t start = 0;
    while (start < head.size() && std::isspace(static_cast<unsigned char>(head[start]))) ++start;
    // The ZIP signature must be the very first bytes, while RTF may follow white space. The
    // extension only decides when neither signature is found: "doc" then goes to the legacy reader
    // and the rest to the zipped one.
    if (startsWith(head, "PK\x03\x04")) return DocumentText::zippedXml(file);
    if (startsWith(std::string_view(head).substr(start), "{\\rtf")) return DocumentText::rtf(DocumentText::fileBytes(file));
    if (extension == "doc") return DocumentText::legacyWord(file);
    return DocumentText::zippedXml(file);
}

// The file the reader of `kind` opens: an RTFD document is a folder holding its text as TXT.rtf.
fs::path sourceFile(const fs::path& file, Kind kind) {
    // The error_code overload does not throw; a failed query counts as "not a folder" and the path
    // is returned unchanged.
    std::error_code error;
    return kind == Kind::rtf && fs::is_directory(file, error) ? file / "TXT.rtf" : file;
}

}  // namespace

std::string_view rawValue(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Judges by the extension alone and never opens the file, so a kind returned here does not prove
// that the content can be read.
std::optional<Kind> kind(const fs::path& file) {
    const std::string ext = lowerExtension(file.has_filename() ? file : file.parent_path());
    if (ext == "pdf") return Kind::pdf;
    if (ext == "doc" || ext == "docx" || ext == "odt") return Kind::word;
    if (ext == "rtf" || ext == "rtfd") return Kind::rtf;
    if (ext == "txt" || ext == "md" || ext == "markdown" || ext == "text" || ext == "csv") return Kind::text;
    return std::nullopt;
}

// Refusals are thrown as Unsupported with wording meant for the reply; other exceptions from the
// readers pass through to the caller.
Document read(const fs::path& file) {
    const std::string name = fileName(file);
    const std::string ext = lowerExtension(file.has_filename() ? file : file.parent_path());
    // Checked before kind, which knows nothing of this extension and would lead to the general
    // message without the export advice.
    if (ext == "pages")
        throw Unsupported("Orvik cannot read Pages files. Ask the user to export it as PDF or Word (File > Export To in "
                          "Pages).");
    const std::optional<Kind> found = kind(file);
    if (!found)
        throw Unsupported("Orvik cannot read " + name +
                          " as a document. It reads PDF, Word (.doc, .docx), RTF, ODT, .txt and .md.");
    // Every reader below opens the file by its path: a pipe would hold the reading thread for
    // ever, and a file of /proc is made up as it is read. Neither is a document.
    const fs::path source = sourceFile(file, *found);
    // Tests the source and not the given path, because for an RTFD document the given path is a
    // folder and TXT.rtf inside it is what gets opened.
    if (std::optional<std::string> why = platform::RegularFile::problem(source))
        throw Unsupported("Orvik cannot read " + name + " as a document: " + *why);
    // The size is looked at before a byte is read, so a huge file is refused at once.
    std::error_code error;
    const auto size = fs::file_size(source, error);
    // If the size cannot be determined the file is not refused here, and the reader is left to
    // deal with it.
    if (!error && size > DocumentText::mostBytes)
        throw Unsupported(name + " is " + sizeText(size) + "; Orvik reads documents of up to " +
                          sizeText(DocumentText::mostBytes) +
                          ". Ask the user for a smaller file, or for the part you need as PDF or text.");
    Document document{*found, {}, std::nullopt};
    switch (*found) {
    case Kind::text: {
        std::optional<std::string> text = TextDecoding::decode(DocumentText::fileBytes(file));
        if (!text) throw Unsupported(name + " is not UTF-8, UTF-16 or GBK text.");
        document.text = std::move(*text);
        break;
    }
    // The only kind that fills in the page count; for the others it stays empty.
    case Kind::pdf: {
        std::optional<DocumentText::PdfText> text = DocumentText::pdf(file);
        if (!text) throw Unsupported(name + " could not be opened as a PDF (damaged or password-protected?).");
        document.text = std::move(text->text);
        document.pages = text->pages;
        break;
    }
    // Needs the extension as well, since this kind covers doc, docx and odt.
    case Kind::word: document.text = wordText(file, ext); break;
    case Kind::rtf: document.text = DocumentText::rtf(DocumentText::fileBytes(source)); break;
    }
    document.text = tidy(document.text);
    return document;
}

// Unifies line endings, strips spaces and tabs at line ends and reduces runs of empty lines to
// one: "a \r\n\r\n\r\nb" becomes "a\n\nb". It runs before any slicing, so character offsets refer
// to the tidied text and not to the file.
std::string tidy(std::string_view text) {
    std::string unified;
    unified.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A carriage return becomes a line feed whether alone or paired; the extra step skips the
        // second half of a pair so that it does not count as an empty line.
        if (text[i] == '\r') {
            unified += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            unified += text[i];
        }
    }
    std::string out;
    out.reserve(unified.size());
    int emptyLines = 0;
    bool firstLine = true;
    std::size_t start = 0;
    // The comparison includes the end position, so whatever follows the last line feed is handled
    // as a line too, even if empty. The loop ends because start then moves one past the end.
    while (start <= unified.size()) {
        std::size_t end = unified.find('\n', start);
        if (end == std::string::npos) end = unified.size();
        std::string_view line(unified.data() + start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        // The counter only goes up for empty lines, as the first half of the test short-circuits.
        // The first empty line of a run is kept and later ones are dropped.
        const bool keep = !line.empty() || ++emptyLines <= 1;
        if (!line.empty()) emptyLines = 0;
        if (keep) {
            // The line feed goes before each kept line except the first, so dropped lines leave no
            // stray breaks.
            if (!firstLine) out += '\n';
            out += line;
            firstLine = false;
        }
        start = end + 1;
    }
    return std::string(platform::text::trimWhiteSpace(out));
}

// Counts in graphemes, so a slice never splits a character made of several code points. With 10
// graphemes, from 4 and maxChars 3 give items 4 to 6 and nextStart 7; from 8 gives the last two
// and no nextStart.
Piece piece(std::string_view text, std::int64_t from, std::int64_t maxChars) {
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    // The boundaries include both the start and the end of the text, so there is one more of them
    // than there are graphemes.
    const std::size_t count = bounds.empty() ? 0 : bounds.size() - 1;
    // A negative start becomes 0 and one past the end becomes count, which yields an empty slice.
    // The length is at least 1, so following nextStart always makes progress.
    const std::size_t start = from < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(from), count);
    const std::size_t length = maxChars < 1 ? 1 : static_cast<std::size_t>(maxChars);
    const std::size_t end = start + length;
    const std::size_t last = std::min(end, count);
    Piece result;
    result.count = count;
    result.start = start;
    // Empty text may have no boundaries to index, hence the guard.
    if (count > 0) result.text = std::string(text.substr(bounds[start], bounds[last] - bounds[start]));
    if (end < count) result.nextStart = end;
    return result;
}

// Problems found before runThen are thrown as AIToolError, while those met during reading arrive
// through done. When access still has to be asked for, done receives the question and nothing is
// read.
void readDocument(const AIToolRouter::Call& call, const AICallContext& context, AIWorkspace& workspace,
                  const VideoEditProject* project, AIToolRouter::Done done) {
    const AIToolArguments& arguments = call.arguments;
    const std::string given = arguments.requiredString("file");
    const fs::path file = workspace.fileURL(given, context);
    // Asked first, so a path outside the opened folders tells nothing about whether it exists.
    if (std::optional<AIToolResult> question = workspace.requireReadAccess({file}, "read", arguments, project, context))
        return done(std::move(*question));
    std::error_code error;
    if (!fs::exists(file, error)) throw AIToolError(given + " does not exist.");
    // Arguments out of range are adjusted instead of refused: a negative from_char starts at 0 and
    // max_chars is held between its two limits.
    const std::int64_t from = std::max<std::int64_t>(arguments.integer("from_char").value_or(0), 0);
    const std::int64_t maxChars = std::clamp(arguments.integer("max_chars").value_or(defaultMaxChars), leastMaxChars,
                                             mostMaxChars);

    using Outcome = std::variant<Document, Unsupported, DocumentText::ReadError>;
    const std::string name = fileName(file);
    runThen(
        MediaRead::analysis(),
        [file, name]() -> Outcome {
            // Failures are returned as values, so the second callback can tell them apart.
            // Unsupported has its own handler so its wording reaches the reply as it is, without
            // the "could not read" prefix.
            try {
                return read(file);
            } catch (const Unsupported& refusal) {
                return refusal;
            } catch (const std::exception& failure) {
                return DocumentText::ReadError("Orvik could not read " + name + ": " + failure.what());
            }
        },
        [file, from, maxChars, display = workspace.displayPath(file, context), done = std::move(done)](Outcome outcome) {
            if (auto* refusal = std::get_if<Unsupported>(&outcome)) return done(AIToolError(refusal->message()));
            if (auto* failure = std::get_if<DocumentText::ReadError>(&outcome)) return done(AIToolError(failure->what()));
            const Document& document = std::get<Document>(outcome);
            // The whole document has been read and tidied by now; from_char and max_chars limit
            // what is returned, not what is read.
            const Piece cut = piece(document.text, from, maxChars);
            JSONValue::Object payload{{"file", display},
                                      {"kind", std::string(rawValue(document.kind))},
                                      {"characters", static_cast<double>(cut.count)},
                                      {"from_char", static_cast<double>(cut.start)},
                                      {"text", cut.text}};
            if (document.pages) payload["pages"] = static_cast<double>(*document.pages);
            // next_from_char is present only while text remains, so a caller can repeat until it
            // is missing.
            if (cut.nextStart) {
                payload["next_from_char"] = static_cast<double>(*cut.nextStart);
                payload["note"] = "There is more: call read_document again with from_char = next_from_char.";
            } else if (cut.count == 0) {
                payload["note"] = "No text found. A scanned PDF has pictures of text only; Orvik does not read those.";
            }
            done(AIToolResult::ok(JSONValue(std::move(payload))));
        });
}

}  // namespace tavlen::AIDocumentReader
