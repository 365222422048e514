/*
 * Pulls plain text out of Word and OpenDocument files, which are zip archives holding their text
 * as XML. zippedXml picks the format by which part the archive contains, unpacks that part whole
 * within the byte bound, and hands it to the matching streaming parser. Each parser walks the
 * elements once, using depth counters to leave out content such as deleted text or annotations,
 * and turns paragraph ends, tabs and table cells into line ends and tabs. Failures found here
 * surface as ReadError.
 */
#include "Tavlen/ai/files/DocumentText.h"

#include <QString>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace tavlen::DocumentText {

namespace {

struct ZipCloser {
    // Discarding frees the archive without writing anything back, which suits one opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// One part of the archive, unpacked up to the byte bound (a small zip can unpack to far more).
std::optional<std::string> part(zip_t* archive, const char* name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, 0, &stat) != 0) return std::nullopt;
    // The declared size allows an early refusal before unpacking; it may be absent, so the read
    // loop counts the real bytes as well.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > mostBytes)
        throw ReadError(std::string("its ") + name + " unpacks to more than Orvik reads at once");
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(archive, name, 0));
    if (!entry) throw ReadError(std::string("its ") + name + " cannot be unpacked (damaged?)");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0) throw ReadError(std::string("its ") + name + " cannot be unpacked (damaged?)");
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > mostBytes) throw ReadError(std::string("its ") + name + " unpacks to more than Orvik reads at once");
    }
    return bytes;
}

void failOnXmlError(const QXmlStreamReader& xml) {
    if (xml.hasError()) throw ReadError("its text is not well-formed XML (" + xml.errorString().toStdString() + ")");
}

}  // namespace

std::string wordprocessingXmlText(std::string_view documentXml) {
    QXmlStreamReader xml(QByteArray(documentXml.data(), static_cast<qsizetype>(documentXml.size())));
    QString text;
    int skipped = 0;  // depth inside deleted text and field instructions
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        const QStringView name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            // Names are compared without their namespace prefix, so w:t arrives here as t.
            if (name == u"delText" || name == u"instrText") ++skipped;
            else if (skipped) continue;
            else if (name == u"t") text += xml.readElementText();
            else if (name == u"tab") text += u'\t';
            else if (name == u"br" || name == u"cr") text += u'\n';
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == u"delText" || name == u"instrText") --skipped;
            else if (name == u"p") text += u'\n';
            else if (name == u"tc") text += u'\t';
        }
    }
    // An XML error also makes atEnd true, so without this check a damaged document would return
    // its first part as if it were whole.
    failOnXmlError(xml);
    return text.toStdString();
}

std::string openDocumentXmlText(std::string_view contentXml) {
    QXmlStreamReader xml(QByteArray(contentXml.data(), static_cast<qsizetype>(contentXml.size())));
    QString text;
    int inBody = 0, inParagraph = 0, skipped = 0;
    bool lastWasSpace = false;  // ODF collapses runs of white space in text to one blank
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        const QStringView name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            // Everything before the body element, such as styles, is ignored.
            if (name == u"body") ++inBody;
            if (!inBody) continue;
            if (name == u"annotation" || name == u"tracked-changes" || name == u"note-citation") ++skipped;
            if (skipped) continue;
            if (name == u"p" || name == u"h") {
                ++inParagraph;
                lastWasSpace = false;
            } else if (name == u"s") {
                // A missing, zero or unreadable count still means one blank, while a count of 3
                // gives three.
                int count = 1;
                for (const QXmlStreamAttribute& attribute : xml.attributes())
                    if (attribute.name() == u"c") count = attribute.value().toInt();
                text += QString(count > 0 ? count : 1, u' ');
                lastWasSpace = true;
            } else if (name == u"tab") {
                text += u'\t';
                lastWasSpace = true;
            } else if (name == u"line-break") {
                text += u'\n';
                lastWasSpace = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!inBody) continue;
            // Tested before the skipped check, or the counter could never come back down and the
            // rest of the document would be lost.
            if (name == u"annotation" || name == u"tracked-changes" || name == u"note-citation") {
                --skipped;
                continue;
            }
            if (skipped) continue;
            if (name == u"body") --inBody;
            else if ((name == u"p" || name == u"h") && inParagraph) {
                --inParagraph;
                // Paragraphs can nest, as in a text box anchored in a paragraph; only the
                // outermost end adds a line end.
                if (!inParagraph) text += u'\n';
            } else if (name == u"table-cell") text += u'\t';
        } else if (token == QXmlStreamReader::Characters && inBody && inParagraph && !skipped) {
            for (const QChar c : xml.text()) {
                // The flag outlives one run of characters, so white space split across elements
                // still collapses: a, blank, line end, blank, b becomes a, one blank, b.
                const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
                if (space) {
                    if (!lastWasSpace) text += u' ';
                    lastWasSpace = true;
                } else {
                    text += c;
                    lastWasSpace = false;
                }
            }
        }
    }
    failOnXmlError(xml);
    return text.toStdString();
}

std::string zippedXml(const std::filesystem::path& file) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(file.c_str(), ZIP_RDONLY, &error));
    if (!archive) throw ReadError("it is not a Word or OpenDocument file (no zip archive inside; damaged?)");
    // Only an absent part moves on to the next name; one that is present but damaged or too large
    // throws from part.
    if (auto xml = part(archive.get(), "word/document.xml")) return wordprocessingXmlText(*xml);
    if (auto xml = part(archive.get(), "content.xml")) return openDocumentXmlText(*xml);
    throw ReadError("it holds neither word/document.xml nor content.xml (not a Word or OpenDocument text?)");
}

}  // namespace tavlen::DocumentText
