/*
 * Writes small documents whose text a test chooses, so that a reader's output can be compared with
 * it exactly. For .docx and .odt, one function turns paragraphs into XML and another packs XML
 * into the archive; a test can chain them or hand its own XML to the second. Everything reaches
 * the disk through writeFile, which makes missing parent folders.
 */
#pragma once
// Documents made at test time: PDFs written object by object (so the text is known exactly),
// .docx and .odt zipped by the zip tool from XML written here, and plain files.
#include "Tavlen/tests/media/MediaFixtures.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavlen::documenttest {

// Binary mode keeps the bytes unchanged, which the byte offsets inside a PDF rely on.
inline void writeFile(const std::filesystem::path& file, const std::string& bytes = "x") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Parentheses delimit a PDF string and a backslash starts an escape, so each gets a backslash in
// front: a(b) becomes a\(b\).
inline std::string pdfEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// One page per entry, each line of an entry drawn in Helvetica below the one before; an empty
// entry is a page without text, as a scanned page is to a text reader.
inline void writePdf(const std::filesystem::path& file, const std::vector<std::vector<std::string>>& pages) {
    // An object's number is its index here plus one, and the references are written as fixed
    // numbers, so the order of the pushes must hold: 1 catalog, 2 page tree, 3 font, then a page
    // and its content in turn. Two pages are objects 4 and 6, with contents 5 and 7.
    std::vector<std::string> objects;
    const std::size_t count = pages.size();
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < count; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < count; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        std::string stream;
        // Lines start at 720 points and go down by 24, so the 31st would sit at 0, the lower edge
        // of the page.
        int y = 720;
        for (const std::string& line : pages[i]) {
            stream += "BT /F1 14 Tf 72 " + std::to_string(y) + " Td (" + pdfEscaped(line) + ") Tj ET\n";
            y -= 24;
        }
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is noted before the object is appended, so it points at the object's first
        // byte. The first is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, because number 0 is the reserved free
    // entry.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        // Entries have a fixed width of 20 bytes with the line end, so the offset is padded to ten
        // digits: 9 becomes 0000000009.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    writeFile(file, pdf);
}

inline std::string xmlEscaped(const std::string& text) {
    std::string out;
    // Each character is looked at once, so the ampersand of an escape just added is not escaped
    // again.
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Zips the parts (name, content) into `file` with the zip tool, the first part stored as is.
inline void zipParts(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& parts) {
    // The command changes into this folder before it zips, so file must be an absolute path. Paths
    // and the first part's name stand in single quotes and must not contain one; parts must not be
    // empty.
    const std::filesystem::path work = file.parent_path() / (file.filename().string() + ".parts");
    std::filesystem::remove_all(work);
    for (const auto& [name, content] : parts) writeFile(work / name, content);
    // The zip tool adds to an archive that exists, so old entries would stay in it.
    std::filesystem::remove(file);
    // The first call stores the first part without compression at the head of the archive; the
    // second adds the rest and excludes that part, which would otherwise be replaced by a
    // compressed one.
    mediatest::runTool({"sh", "-c", "cd '" + work.string() + "' && zip -q -X -0 '" + file.string() + "' '" + parts[0].first +
                                        "' && zip -q -X -r '" + file.string() + "' . -x '" + parts[0].first + "'"});
    std::filesystem::remove_all(work);
}

// One run per paragraph; the preserve attribute keeps blanks at the ends of the text.
inline std::string docxBody(const std::vector<std::string>& paragraphs) {
    std::string body;
    for (const std::string& paragraph : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + xmlEscaped(paragraph) + "</w:t></w:r></w:p>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "</w:body></w:document>";
}

inline void writeDocx(const std::filesystem::path& file, const std::string& documentXml) {
    zipParts(file, {{"[Content_Types].xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
                     "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                     "</Types>"},
                    {"word/document.xml", documentXml}});
}

inline std::string odtContent(const std::vector<std::string>& paragraphs) {
    std::string body;
    for (const std::string& paragraph : paragraphs) body += "<text:p>" + xmlEscaped(paragraph) + "</text:p>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\"><office:body>"
           "<office:text>" + body + "</office:text></office:body></office:document-content>";
}

inline void writeOdt(const std::filesystem::path& file, const std::string& contentXml) {
    // The mimetype part must stay first, because OpenDocument wants it at the head of the archive
    // and uncompressed, and zipParts does that for the first part only.
    zipParts(file, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", contentXml}});
}

}  // namespace tavlen::documenttest
