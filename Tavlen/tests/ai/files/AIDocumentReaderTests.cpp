/*
 * Checks how documents become plain text, from the inside out. The first tests call pure functions
 * on strings: the kind from a file name, tidying, cutting into pieces, and the RTF and XML
 * decoders. The next group writes files into a scratch folder and compares what Reader::read
 * returns with known text or with the output of a command-line tool. The last group sends
 * read_document calls through the router, where paging, argument limits, confirmation for outside
 * paths and the wording of refusals come on top. Each fixture makes its own folders in SetUp and
 * removes them in TearDown.
 */
#include "DocumentFixtures.h"

#include "Tavlen/tests/ai/AIRouterToolTest.h"
#include "Tavlen/ai/files/AIDocumentReader.h"
#include "Tavlen/ai/files/AIFileTools.h"
#include "Tavlen/ai/files/DocumentText.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using namespace documenttest;
namespace Reader = AIDocumentReader;

// The process id and the name keep test processes that run side by side apart. A second call with
// the same name returns the same path emptied, so two folders needed at once must have different
// names. The caller removes the folder.
fs::path scratch(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() /
                            ("orvik-documents-" + std::to_string(::getpid()) + "-" + name);
    // A process id can come round again, so files left by a run that never reached TearDown are
    // cleared first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Reduces each run of blanks to one space and drops blanks at both ends, so two extractions can be
// compared by their words and not their layout. For example " a\n\n b " becomes "a b". The form
// feed is in the list because pdftotext puts one after each page.
std::string collapsed(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r') {
            // The blank is only remembered here and is written when the next visible character
            // comes. That is what drops trailing blanks; the test for an empty result drops
            // leading ones.
            space = !out.empty();
        } else {
            if (space) out += ' ';
            out += c;
            space = false;
        }
    }
    return out;
}

TEST(AIDocumentReaderKinds, FollowTheExtensionInAnyCase) {
    // The word kind covers .doc, .docx and .odt, which are different formats inside, so the kind
    // alone does not settle how a file is decoded. An empty optional means the extension is not
    // one the reader takes, and a name without an extension gives the same.
    const std::vector<std::pair<std::string, std::optional<Reader::Kind>>> cases{
        {"Notes.TXT", Reader::Kind::text}, {"Report.PDF", Reader::Kind::pdf}, {"brief.odt", Reader::Kind::word},
        {"old.doc", Reader::Kind::word},   {"new.docx", Reader::Kind::word},  {"a.rtf", Reader::Kind::rtf},
        {"b.rtfd", Reader::Kind::rtf},     {"data.csv", Reader::Kind::text},  {"readme.markdown", Reader::Kind::text},
        {"x.md", Reader::Kind::text},      {"y.text", Reader::Kind::text},    {"pitch.pages", std::nullopt},
        {"clip.mov", std::nullopt},        {"noextension", std::nullopt}};
    for (const auto& [name, kind] : cases) EXPECT_EQ(Reader::kind(name), kind) << name;
    EXPECT_EQ(Reader::rawValue(Reader::Kind::word), "word");
}

TEST(AIDocumentReaderTidy, UnifiesLineEndsAndDropsTrailingBlanksAndRepeatedEmptyLines) {
    // In the first case "\r\n", a lone "\r" and "\n" each count as one line end. After "two" come
    // a lone "\r", a "\r\n", a "\n", a line holding only blanks and one more "\n"; that run of
    // empty lines shrinks to a single one, giving "two\n\nthree".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\n\n  one \t\r\ntwo\r\r\n\n \t\n\nthree\n\n", "one\ntwo\n\nthree"},
        {"    indented\n\tkept  ", "indented\n\tkept"},  // the first line's indentation is trimmed with the text
        {"a\n    b", "a\n    b"},
        {"a\u00A0\n\n\n\nb\u2003", "a\u00A0\n\nb"},  // only spaces and tabs go from line ends; the ends lose all
        {"", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(Reader::tidy(in), out) << in;
}

TEST(AIDocumentReaderPieces, CountUserPerceivedCharactersAndClampTheStart) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character of five code points
    const std::string text = "a" + family + "e\u0301b";                        // a, family, é (two code points), b
    // The text counts as four characters: a is 0, the family 1, é 2 and b 3. Two characters from 1
    // are therefore the family and é, and the next piece starts at 3. Counting bytes or code
    // points would cut inside the family.
    auto cut = Reader::piece(text, 1, 2);
    EXPECT_EQ(cut.count, 4u);
    EXPECT_EQ(cut.text, family + "e\u0301");
    EXPECT_EQ(cut.nextStart, 3u);
    // A negative start is moved to 0, and a piece that reaches the end has no nextStart, which is
    // how a caller knows to stop.
    cut = Reader::piece(text, -5, 10);
    EXPECT_EQ(cut.start, 0u);
    EXPECT_EQ(cut.text, text);
    EXPECT_FALSE(cut.nextStart);
    // A start past the end becomes the character count, here 4, so the answer is an empty piece
    // and not an error.
    cut = Reader::piece(text, 99, 10);
    EXPECT_EQ(cut.start, 4u);
    EXPECT_EQ(cut.text, "");
    EXPECT_FALSE(cut.nextStart);
    cut = Reader::piece(text, 0, 0);  // at least one character
    EXPECT_EQ(cut.text, "a");
    const std::string exact(20000, 'x');
    // A piece that ends exactly at the last character must not offer a nextStart, or the caller
    // would fetch one more, empty piece. One character less and 19999 is offered.
    EXPECT_FALSE(Reader::piece(exact, 0, 20000).nextStart);
    EXPECT_EQ(Reader::piece(exact, 0, 19999).nextStart, 19999u);
}

TEST(AIDocumentReaderRtf, KeepsTheBodyTextAndDecodesItsCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Helvetica;}}{\colortbl;\red0\green0\blue0;}\f0 Hello\par World})",
         "Hello\nWorld"},
        {R"({\rtf1\ansi Caf\'e9 \u8364? 5\tab x\line y})", "Café € 5\tx\ny"},
        {R"({\rtf1{\*\generator Writer;}{\info{\title T}}Body \{braces\} and \\ slash})", "Body {braces} and \\ slash"},
        {R"({\rtf1\ansi\ansicpg936 \'c4\'e3\'ba\'c3})", "你好"},
        {R"({\rtf1\uc2 \u20320\'c4\'e3 ok})", "你 ok"},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}} \ldblquote q\rdblquote\emdash end})",
         "link \u201Cq\u201D\u2014end"}};
    for (const auto& [source, text] : cases) EXPECT_EQ(DocumentText::rtf(source), text) << source;
    // Input without an RTF header raises ReadError and is not passed through as if it were the
    // text.
    EXPECT_THROW(DocumentText::rtf("plain words"), DocumentText::ReadError);
}

TEST(AIDocumentReaderXml, TakesParagraphsTabsAndBreaksButNotDeletedText) {
    // The deleted run sits inside the first paragraph, so skipping it must not end that paragraph
    // early. Each paragraph closes with a line break, which leaves one at the end of this raw
    // text; tidying removes it later, as the results of Reader::read show.
    const std::string docx =
        "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>One</w:t><w:tab/><w:t xml:space=\"preserve\"> two</w:t>"
        "</w:r><w:del><w:r><w:delText>gone</w:delText></w:r></w:del></w:p><w:p><w:r><w:t>Three</w:t><w:br/>"
        "<w:t>four &amp; more</w:t></w:r></w:p></w:body></w:document>";
    EXPECT_EQ(DocumentText::wordprocessingXmlText(docx), "One\t two\nThree\nfour & more\n");
    // Literal white space collapses, but text:s adds its count on top: the two blanks after "a"
    // become one, and three more make four. The line break before "c" becomes one blank.
    // Paragraphs under office:meta and inside an annotation are not body text, although they use
    // the same text:p element.
    const std::string odt =
        "<office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:meta><text:p>not body</text:p>"
        "</office:meta><office:body><office:text><text:h>Title</text:h><text:p>a  <text:s text:c=\"3\"/>b\n c"
        "<text:tab/>d<text:line-break/>e<office:annotation><text:p>note</text:p></office:annotation></text:p>"
        "</office:text></office:body></office:document-content>";
    EXPECT_EQ(DocumentText::openDocumentXmlText(odt), "Title\na    b c\td\ne\n");
    // XML that ends with elements still open raises ReadError; the part read so far is not handed
    // out.
    EXPECT_THROW(DocumentText::wordprocessingXmlText("<w:document><w:p>"), DocumentText::ReadError);
}

// Gives each test an empty folder named after it and a helper that turns a refusal into its
// message.
class AIDocumentReaderFiles : public ::testing::Test {
protected:
    void SetUp() override { folder = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    void TearDown() override { fs::remove_all(folder); }
    // Catches Unsupported alone and returns its message, so a test can compare the exact words. If
    // the read succeeds the result is "(read)", which matches no expected message and so shows up
    // plainly in the failure.
    std::string refusal(const fs::path& file) {
        try {
            Reader::read(file);
        } catch (const Reader::Unsupported& unsupported) {
            return unsupported.message();
        }
        return "(read)";
    }
    fs::path folder;
};

TEST_F(AIDocumentReaderFiles, ReadsUtf16AndGbkTextAsIconvDecodesIt) {
    // Names the command-line program this test depends on, since iconv both makes the input files
    // and judges the result.
    ORVIK_REQUIRE_TOOL("iconv");
    const std::string text = "第一行 line one\n第二行 — ünicode\n";
    writeFile(folder / "source.txt", text);
    // With glibc's iconv, "UTF-16" starts the file with a byte order mark and "UTF-16LE" writes
    // none, so the second file has to be recognised from its bytes alone.
    for (const auto& [encoding, name] : std::vector<std::pair<std::string, std::string>>{
             {"UTF-16", "utf16.txt"}, {"UTF-16LE", "utf16le.txt"}, {"GBK", "gbk.txt"}}) {
        // The output redirection needs a shell, and the single quotes keep a temporary path with
        // blanks in one piece.
        const auto made = mediatest::runTool({"sh", "-c", "iconv -f UTF-8 -t " + encoding + " '" + (folder / "source.txt").string() +
                                                              "' > '" + (folder / name).string() + "'"});
        ASSERT_EQ(made.exitCode, 0) << encoding;
        const auto back = mediatest::runTool({"iconv", "-f", encoding, "-t", "UTF-8", (folder / name).string()});
        const Reader::Document document = Reader::read(folder / name);
        EXPECT_EQ(document.kind, Reader::Kind::text);
        EXPECT_EQ(document.text, Reader::tidy(back.out)) << encoding;
        // Comparing with the original as well guards against a loss in iconv's own conversion,
        // which the comparison with its output above would not reveal.
        EXPECT_EQ(document.text, Reader::tidy(text)) << encoding;
        EXPECT_FALSE(document.pages);
    }
    // The length is given because the bytes include a NUL, at which a plain C string would end.
    // The bytes fit none of the three encodings: 81 cannot start UTF-8, FF cannot be the second
    // byte of a GBK pair, and an odd count of five cannot be UTF-16.
    writeFile(folder / "binary.txt", std::string("\x81\xFF\xFE\x00\x81", 5));
    EXPECT_EQ(refusal(folder / "binary.txt"), "binary.txt is not UTF-8, UTF-16 or GBK text.");
}

TEST_F(AIDocumentReaderFiles, ReadsPdfTextAsPdftotextDoesAndCountsPages) {
    ORVIK_REQUIRE_TOOL("pdftotext");
    // Each inner list is one page, so two pages are expected. Parentheses delimit strings in PDF,
    // so "(white)" also checks that they survive writing and reading. The upper-case extension has
    // to work for real files too.
    writePdf(folder / "Script.PDF", {{"Scene one: the harbour at dawn.", "A gull (white) lands."}, {"Scene two: the market."}});
    const Reader::Document document = Reader::read(folder / "Script.PDF");
    EXPECT_EQ(document.kind, Reader::Kind::pdf);
    EXPECT_EQ(document.pages, 2);
    const auto judge = mediatest::runTool({"pdftotext", (folder / "Script.PDF").string(), "-"});
    ASSERT_EQ(judge.exitCode, 0);
    // Line and page breaks may differ between the two extractions, so only the sequence of words
    // is compared.
    EXPECT_EQ(collapsed(document.text), collapsed(judge.out));
    EXPECT_NE(document.text.find("Scene two: the market."), std::string::npos) << document.text;

    // Twelve pages without any lines act as a scan. Such a file is read successfully, with its
    // pages counted and its text empty; it is the tool that later adds a note about it.
    writePdf(folder / "scan.pdf", std::vector<std::vector<std::string>>(12));
    const Reader::Document scan = Reader::read(folder / "scan.pdf");
    EXPECT_EQ(scan.pages, 12);
    EXPECT_EQ(scan.text, "");

    // The file does begin with a PDF header, so the refusal must come from failing to open what
    // follows it.
    writeFile(folder / "broken.pdf", "%PDF-1.4\nnot really\n");
    EXPECT_EQ(refusal(folder / "broken.pdf"), "broken.pdf could not be opened as a PDF (damaged or password-protected?).");
}

TEST_F(AIDocumentReaderFiles, ReadsDocxAndOdtFromTheirOwnXml) {
    ORVIK_REQUIRE_TOOL("zip");
    // The ampersand and angle brackets have to be escaped in the XML and come back as plain
    // characters. The two leading blanks tell the formats apart: the .docx keeps both, the .odt
    // only one.
    const std::vector<std::string> paragraphs{"Selling points", "  Light & small: 120 g", "Ships in <2> days"};
    writeDocx(folder / "points.docx", docxBody(paragraphs));
    writeOdt(folder / "points.odt", odtContent(paragraphs));
    const std::string expected = "Selling points\n  Light & small: 120 g\nShips in <2> days";
    // Comparing whole Documents also checks that pages stays empty for a Word file; the page count
    // belongs to PDF.
    EXPECT_EQ(Reader::read(folder / "points.docx"), (Reader::Document{Reader::Kind::word, expected, std::nullopt}));
    // ODF collapses blanks as a word processor shows them.
    EXPECT_EQ(Reader::read(folder / "points.odt").text, "Selling points\n Light & small: 120 g\nShips in <2> days");

    // Content that does not match the extension raises ReadError, not Unsupported, so this test
    // catches it itself instead of using refusal().
    writeFile(folder / "fake.docx", "not a zip");
    try {
        Reader::read(folder / "fake.docx");
        ADD_FAILURE() << "read";
    } catch (const DocumentText::ReadError& error) {
        EXPECT_NE(std::string(error.what()).find("not a Word or OpenDocument file"), std::string::npos);
    }
}

TEST_F(AIDocumentReaderFiles, ReadsRtfAndAWordFileThatHoldsRtf) {
    // Of the two blanks before "Act", the first ends the \par control word and the second is text,
    // so one remains. Three \par would leave two empty lines, which tidying cuts to one, and the
    // last \par is trimmed: "Outline\n\n Act one".
    const std::string source = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 Outline\\par\\par\\par  Act one\\par}";
    writeFile(folder / "outline.rtf", source);
    writeFile(folder / "outline.doc", source);
    // An .rtfd is a folder, and its text is in the TXT.rtf inside it.
    writeFile(folder / "Notes.rtfd" / "TXT.rtf", source);
    EXPECT_EQ(Reader::read(folder / "outline.rtf"), (Reader::Document{Reader::Kind::rtf, "Outline\n\n Act one", std::nullopt}));
    // The content decides how the file is decoded, while the kind still follows the extension: the
    // same bytes are reported as word here and as rtf above.
    EXPECT_EQ(Reader::read(folder / "outline.doc"), (Reader::Document{Reader::Kind::word, "Outline\n\n Act one", std::nullopt}));
    EXPECT_EQ(Reader::read(folder / "Notes.rtfd").text, "Outline\n\n Act one");
}

// antiword refuses a file that is not Word 97–2003 inside; catdoc then reads what it can.
TEST_F(AIDocumentReaderFiles, ReadsLegacyWordFilesThroughTheConverters) {
    ORVIK_REQUIRE_TOOL("antiword");
    ORVIK_REQUIRE_TOOL("catdoc");
    // The blank in the name would split the path if it were put into a shell command without
    // quotes.
    writeFile(folder / "old notes.doc", "Plain words in a doc\nSecond line\n");
    EXPECT_EQ(Reader::read(folder / "old notes.doc"),
              (Reader::Document{Reader::Kind::word, "Plain words in a doc\nSecond line", std::nullopt}));
}

TEST_F(AIDocumentReaderFiles, RefusesPagesOtherFilesAndHugeFilesWithoutReadingThem) {
    writeFile(folder / "pitch.pages", "x");
    writeFile(folder / "clip.mov", "x");
    EXPECT_EQ(refusal(folder / "pitch.pages"),
              "Orvik cannot read Pages files. Ask the user to export it as PDF or Word (File > Export To in Pages).");
    EXPECT_EQ(refusal(folder / "clip.mov"),
              "Orvik cannot read clip.mov as a document. It reads PDF, Word (.doc, .docx), RTF, ODT, .txt and .md.");
    // A sparse 2 GB file: refused from its size alone, long before it could be read.
    for (const char* name : {"huge.txt", "huge.pdf", "huge.docx"}) {
        // The stream is a temporary that closes at the end of this statement, so the byte is on
        // file before resize_file stretches it to 2 * 1024^3 bytes, which the message gives as 2.0
        // GB. The three extensions show that the limit holds for text, PDF and Word alike.
        std::ofstream(folder / name).put('x');
        fs::resize_file(folder / name, 2ull * 1024 * 1024 * 1024);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(refusal(folder / name), std::string(name) +
                                              " is 2.0 GB; Orvik reads documents of up to 256.0 MB. Ask the user for a "
                                              "smaller file, or for the part you need as PDF or text.");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

// What is no saved file is no document: each reader below opens its file by the path, and a
// pipe would hold the reading thread (and with it the analysis queue) for ever, while a file of
// /proc is made up as it is read. Every kind is refused in words before any reader opens it.
TEST_F(AIDocumentReaderFiles, RefusesWhatIsNoRegularFileBeforeAnyReaderOpensIt) {
    const std::string pipe = "it is a pipe, not a regular file.";
    // Nothing ever writes to these pipes, and opening a pipe for reading waits for a writer. If
    // the check went missing, the test would hang rather than fail.
    for (const char* name : {"pipe.pdf", "pipe.docx", "pipe.doc", "pipe.odt", "pipe.rtf", "pipe.txt"})
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0644), 0) << name;
    // Here the folder itself is legitimate, so the check has to look at the TXT.rtf inside it.
    // folder.pdf below is refused just for being a folder.
    fs::create_directories(folder / "Notes.rtfd");
    ASSERT_EQ(::mkfifo((folder / "Notes.rtfd" / "TXT.rtf").c_str(), 0644), 0);
    fs::create_directories(folder / "folder.pdf");
    // The links are followed before judging: the answers describe the device or the /proc file,
    // not the link.
    fs::create_symlink("/dev/zero", folder / "zero.txt");
    // A file under /proc reports itself as a regular file, so the file type alone cannot tell it
    // from a saved one.
    fs::create_symlink("/proc/self/status", folder / "status.txt");
    fs::create_symlink("/proc/self/status", folder / "status.pdf");
    const std::pair<const char*, std::string> cases[] = {
        {"pipe.pdf", pipe},
        {"pipe.docx", pipe},
        {"pipe.doc", pipe},
        {"pipe.odt", pipe},
        {"pipe.rtf", pipe},
        {"pipe.txt", pipe},
        {"Notes.rtfd", pipe},
        {"folder.pdf", "it is a folder."},
        {"zero.txt", "it is a device, not a regular file."},
        {"status.txt", "it is a file the system makes up as it is read (under /proc or /sys), not a saved file."},
        {"status.pdf", "it is a file the system makes up as it is read (under /proc or /sys), not a saved file."},
    };
    for (const auto& [name, why] : cases)
        EXPECT_EQ(refusal(folder / name), std::string("Orvik cannot read ") + name + " as a document: " + why);
    // Refusing a pipe leaves it in place as it was.
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.pdf"));
}

// Runs read_document as a session that has opened one folder. A second folder stays unopened, so
// that paths into it must go through confirmation.
class AIReadDocumentTool : public testing::AIRouterToolTest {
protected:
    void SetUp() override {
        // The base goes first, because the lines below use its router and workspace.
        AIRouterToolTest::SetUp();
        folder = scratch(std::string("tool-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The two prefixes matter: with the same name, scratch() would return one folder for both
        // and nothing would be outside.
        outside = scratch(std::string("outside-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        tools.install(router);
        workspace.open(folder, AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt});
    }
    void TearDown() override {
        fs::remove_all(folder);
        fs::remove_all(outside);
    }
    JSONValue call(JSONValue arguments) { return callTool("read_document", std::move(arguments)); }
    // Gives -1 for a member that is absent or not a number. No test here expects -1, so such a
    // member fails the comparison instead of crashing on a null pointer.
    static double number(const JSONValue& object, const char* key) {
        const JSONValue* member = object[key];
        return member && member->doubleValue() ? *member->doubleValue() : -1;
    }

    fs::path folder, outside;
    // These references reach objects of the base class, which is built before the members of this
    // one.
    AIFileTools tools{registry, workspace, access, confirmations};
};

TEST_F(AIReadDocumentTool, HandsALongDocumentOutInPieces) {
    std::string text;
    // 5000 lines of 9 characters make 45000; without the final line break 44999 remain.
    for (int i = 0; i < 45000 / 9; ++i) text += "12345678\n";
    writeFile(folder / "long.md", text);
    std::vector<double> starts;
    JSONValue::Members request{{"file", "long.md"}};
    // With no max_chars a piece holds 20000 characters, so the rounds cover 0 to 19999, 20000 to
    // 39999 and 40000 to 44998. The last one has 4999 characters.
    for (int round = 0; round < 3; ++round) {
        const JSONValue answer = payload(call(JSONValue::object(request)));
        EXPECT_EQ(*answer.stringMember("file"), "long.md");
        EXPECT_EQ(*answer.stringMember("kind"), "text");
        EXPECT_EQ(number(answer, "characters"), 44999);  // the last line break is trimmed
        starts.push_back(number(answer, "from_char"));
        if (round < 2) {
            EXPECT_EQ(number(answer, "next_from_char"), 20000.0 * (round + 1));
            EXPECT_EQ(*answer.stringMember("note"), "There is more: call read_document again with from_char = next_from_char.");
            // The next request takes its start from the answer, just as the note tells the model
            // to, so the loop also proves that the returned number can be used unchanged.
            request = {{"file", "long.md"}, {"from_char", number(answer, "next_from_char")}};
        } else {
            EXPECT_FALSE(answer["next_from_char"]);
            EXPECT_FALSE(answer["note"]);
            // size() counts bytes, which equals characters here because the text is plain ASCII.
            EXPECT_EQ(answer.stringMember("text")->size(), 4999u);
        }
    }
    EXPECT_EQ(starts, (std::vector<double>{0, 20000, 40000}));
    EXPECT_EQ(payload(call(JSONValue::object({{"file", "long.md"}, {"max_chars", 500}}))).stringMember("text")->size(), 500u);
    writeFile(folder / "longer.txt", std::string(150000, 'y'));
    const JSONValue most = payload(call(JSONValue::object({{"file", "longer.txt"}, {"max_chars", 100000}})));
    EXPECT_EQ(most.stringMember("text")->size(), 100000u);
    EXPECT_EQ(number(most, "next_from_char"), 100000);
    // Outside the ranges the tool keeps (max_chars 500 to 100000, from_char from 0): brought into them.
    EXPECT_EQ(payload(call(JSONValue::object({{"file", "long.md"}, {"max_chars", 10}}))).stringMember("text")->size(), 500u);
    EXPECT_EQ(payload(call(JSONValue::object({{"file", "longer.txt"}, {"max_chars", 1000000}}))).stringMember("text")->size(),
              100000u);
    // A whole number sent as the string "500" is accepted, and the negative start becomes 0.
    const JSONValue before = payload(call(JSONValue::object({{"file", "long.md"}, {"from_char", -5}, {"max_chars", "500"}})));
    EXPECT_EQ(number(before, "from_char"), 0);
    EXPECT_EQ(before.stringMember("text")->size(), 500u);
    // The start is brought back to the character count, 44999, so the answer is empty and offers
    // nothing further.
    const JSONValue beyond = payload(call(JSONValue::object({{"file", "long.md"}, {"from_char", 99999}})));
    EXPECT_EQ(number(beyond, "from_char"), 44999);
    EXPECT_EQ(*beyond.stringMember("text"), "");
    EXPECT_FALSE(beyond["next_from_char"]);
}

TEST_F(AIReadDocumentTool, AnswersScannedPdfsMissingFilesAndFilesOutsideTheFolder) {
    writePdf(folder / "scan.pdf", std::vector<std::vector<std::string>>(12));
    const JSONValue scan = payload(call(JSONValue::object({{"file", "scan.pdf"}})));
    EXPECT_EQ(number(scan, "characters"), 0);
    EXPECT_EQ(number(scan, "pages"), 12);
    EXPECT_EQ(*scan.stringMember("text"), "");
    EXPECT_EQ(*scan.stringMember("note"), "No text found. A scanned PDF has pictures of text only; Orvik does not read those.");

    EXPECT_EQ(testing::resultText(call(JSONValue::object({{"file", "notes/missing.txt"}}))), "notes/missing.txt does not exist.");
    // A name made only of blanks counts as missing.
    EXPECT_EQ(testing::resultText(call(JSONValue::object({{"file", "  "}}))), "file is required.");
    writeFile(folder / "x.txt", "x");
    // A value out of range is brought into it, but a fraction is refused and not rounded.
    EXPECT_EQ(testing::resultText(call(JSONValue::object({{"file", "x.txt"}, {"max_chars", 1.5}}))),
              "max_chars must be a whole number.");

    // Outside the opened folder the user is asked first, whether or not the file is there, so
    // the answer tells nothing about what exists outside.
    writeFile(outside / "there.txt", "secret plan");
    const JSONValue there = payload(call(JSONValue::object({{"file", (outside / "there.txt").string()}})));
    const JSONValue absent = payload(call(JSONValue::object({{"file", (outside / "absent.txt").string()}})));
    EXPECT_EQ(*there.stringMember("status"), "needs_confirmation");
    EXPECT_EQ(*absent.stringMember("status"), "needs_confirmation");
    EXPECT_FALSE(there["text"]);
    // The confirmed call repeats the same file along with its token. The answer names the file by
    // its full path, while files in the opened folder are named relative to it.
    const JSONValue read = payload(call(JSONValue::object(
        {{"file", (outside / "there.txt").string()}, {"confirm_token", *there.stringMember("confirm_token")}})));
    EXPECT_EQ(*read.stringMember("text"), "secret plan");
    EXPECT_EQ(*read.stringMember("file"), (outside / "there.txt").string());

    writeFile(folder / "pitch.pages", "x");
    const JSONValue pages = call(JSONValue::object({{"file", "pitch.pages"}}));
    EXPECT_TRUE(testing::isError(pages));
    EXPECT_EQ(testing::resultText(pages),
              "Orvik cannot read Pages files. Ask the user to export it as PDF or Word (File > Export To in Pages).");
    writeFile(folder / "bad.docx", "nope");
    // Only the opening words are fixed here; what follows is the reason.
    EXPECT_TRUE(testing::resultText(call(JSONValue::object({{"file", "bad.docx"}}))).starts_with("Orvik could not read bad.docx: "));
}

}  // namespace
}  // namespace tavlen
