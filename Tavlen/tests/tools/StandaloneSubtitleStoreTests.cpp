// The subtitle file edited on its own: opened in any encoding off the main thread, refused
// while another has unsaved edits, asked about before its own edits are dropped, and saved as
// UTF-8 without a mark that reads back equal.
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "Tavlen/tools/burnin/SubtitleFileSave.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

// Puts a StandaloneSubtitleStore through opening, editing, refusing and closing, with real files
// in a scratch folder. A test writes the bytes, hands the path to open and then pumps the event
// loop with settle, because url, document and notice tell the outcome once isOpening has turned
// false. Edits go in as a changed copy of the whole document through edit, which raises the
// unsaved flag that decides how the next open is treated. The encodings are produced and checked
// by iconv and file rather than by the code under test.
fs::path scratch() { return tavlen::testing::caseFolder("orvik-standalone"); }

void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Returns true once no open is running, which says that the open has ended and not that it
// succeeded: a refused or failed one gives true as well. After ten seconds it gives up with false,
// so a stuck open fails the test instead of hanging it.
bool settle(StandaloneSubtitleStore& store) {
    QElapsedTimer clock;
    clock.start();
    while (store.isOpening()) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Chinese and accented letters give different bytes in the tested encodings, and the second cue
// carries a line break of its own.
const std::string kSRT =
    "1\n00:00:01,000 --> 00:00:02,500\n你好，世界\n\n2\n00:00:03,000 --> 00:00:04,000\nCafé crème\nsecond line\n\n";

// The text in another encoding, through iconv, the judge of encodings.
std::string encoded(const std::string& utf8, const std::string& encoding, const fs::path& folder) {
    const fs::path in = folder / "in.txt", out = folder / ("out-" + encoding);
    writeBytes(in, utf8);
    // The shell is there for the redirect. A failing conversion is recorded with EXPECT, since the
    // ASSERT macros cannot be used in a function that returns a value.
    auto r = mediatest::runTool({"sh", "-c", "iconv -f UTF-8 -t " + encoding + " '" + in.string() + "' > '" + out.string() + "'"});
    EXPECT_EQ(r.exitCode, 0) << encoding;
    return readBytes(out);
}

class StandaloneStore : public ::testing::Test {
protected:
    void SetUp() override { mediatest::app(); }
    fs::path folder = scratch();
    StandaloneSubtitleStore store;
};

}  // namespace

TEST_F(StandaloneStore, OpensUTF8UTF16AndGB18030EditsSavesAsUTF8AndReadsBackEqual) {
    ORVIK_REQUIRE_TOOL("iconv");
    ORVIK_REQUIRE_TOOL("file");
    struct Case {
        const char* encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8", kSRT},
        {"UTF-16", encoded(kSRT, "UTF-16", folder)},  // with its byte-order mark
        {"UTF-16LE", encoded(kSRT, "UTF-16LE", folder)},  // no mark: told by its zero bytes
        {"GB18030", encoded(kSRT, "GB18030", folder)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const fs::path file = folder / (std::string("talk-") + c.encoding + ".srt");
        writeBytes(file, c.bytes);
        // One store serves the cases in turn, and after a case its edits still count as unsaved,
        // because writeSubtitleFile is called directly and not through the store. Without this
        // close the next open would be refused.
        store.close();
        store.open(file);
        ASSERT_TRUE(settle(store));
        ASSERT_TRUE(store.document()) << (store.notice() ? *store.notice() : "");
        ASSERT_EQ(store.document()->cues.size(), 2u);
        EXPECT_EQ(store.document()->cues[0].text, "你好，世界");
        EXPECT_EQ(store.url(), file);

        SubtitleDocumentModel edited = *store.document();
        edited.cues[1].text = "Café crème — édité";
        edited.cues[1].end = 4.25;
        store.edit(edited);
        EXPECT_TRUE(store.hasUnsavedEdits());
        writeSubtitleFile(*store.document(), store.document()->format, file);

        const std::string saved = readBytes(file);
        // rfind with position 0 can match at the very start only, so a result other than 0 means
        // the file does not begin with the mark.
        EXPECT_NE(saved.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
        // Letters outside ASCII are still in the file; plain ASCII would be reported as us-ascii.
        const auto type = mediatest::runTool({"file", "-b", "--mime-encoding", file.string()});
        EXPECT_EQ(type.out, "utf-8\n");
        const auto strict = mediatest::runTool({"iconv", "-f", "UTF-8", "-t", "UTF-8", file.string()});
        EXPECT_EQ(strict.exitCode, 0) << "valid UTF-8";

        // A second store has no memory of the edit, so what it shows must come from the disk.
        StandaloneSubtitleStore again;
        again.open(file);
        ASSERT_TRUE(settle(again));
        ASSERT_TRUE(again.document());
        ASSERT_EQ(again.document()->cues.size(), 2u);
        EXPECT_EQ(again.document()->cues[0].text, "你好，世界");
        EXPECT_EQ(again.document()->cues[1].text, "Café crème — édité");
        EXPECT_DOUBLE_EQ(again.document()->cues[1].end, 4.25);
        EXPECT_EQ(again.document()->cues[1].index, 2);
    }
}

TEST_F(StandaloneStore, AnotherFileIsRefusedWhileEditsAreUnsavedAndAFailedOpenKeepsTheFile) {
    const fs::path first = folder / "subtitles.srt", second = folder / "other.srt";
    writeBytes(first, kSRT);
    writeBytes(second, kSRT);
    store.open(first);
    ASSERT_TRUE(settle(store));
    SubtitleDocumentModel edited = *store.document();
    edited.cues[0].text = "changed";
    store.edit(edited);

    store.open(second);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.url(), first);
    EXPECT_EQ(store.document()->cues[0].text, "changed");
    // The notice names the file being held, not the one that was asked for.
    EXPECT_EQ(store.notice(), "Save or close subtitles.srt before opening another subtitle file.");

    // Clean again: a missing file fails with a notice, the open file stays as it was.
    store.setHasUnsavedEdits(false);
    store.open(folder / "missing.srt");
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.url(), first);
    // The flag was cleared by hand and nothing was saved, so the kept document still has the
    // edited text while the disk has the original.
    EXPECT_EQ(store.document()->cues[0].text, "changed");
    EXPECT_FALSE(store.hasUnsavedEdits());
    ASSERT_TRUE(store.notice());
    EXPECT_NE(store.notice()->find("missing.srt"), std::string::npos);

    // A clean store opens another file without a question and clears the notice.
    store.open(second);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.url(), second);
    EXPECT_FALSE(store.notice());
}

// Reopening the held path is not refused outright like another path: the store asks, and a yes
// reads the file from disk again.
TEST_F(StandaloneStore, OpeningTheSameFileAgainAsksBeforeItsEditsGo) {
    const fs::path file = folder / "subtitles.srt";
    writeBytes(file, kSRT);
    store.open(file);
    ASSERT_TRUE(settle(store));
    SubtitleDocumentModel edited = *store.document();
    edited.cues[0].text = "typed";
    store.edit(edited);

    std::vector<std::string> asked;
    bool answer = false;
    // answer is captured by reference, so setting it to true further down changes the reply
    // without installing the question again.
    store.setDiscardQuestion([&](const std::string& name) {
        asked.push_back(name);
        return answer;
    });
    store.open(file);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(asked, std::vector<std::string>{"subtitles.srt"});
    EXPECT_EQ(store.document()->cues[0].text, "typed") << "kept: the user said no";
    EXPECT_TRUE(store.hasUnsavedEdits());
    EXPECT_TRUE(store.notice());

    answer = true;
    store.open(file);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(store.document()->cues[0].text, "你好，世界") << "read again from disk";
    EXPECT_FALSE(store.hasUnsavedEdits());
    EXPECT_FALSE(store.notice());

    // Without any question the edits stay too.
    store.edit(edited);
    // An empty function takes the question away, which has the same effect as a no.
    store.setDiscardQuestion({});
    store.open(file);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.document()->cues[0].text, "typed");
}

TEST_F(StandaloneStore, FormatsComeFromTheExtensionAndOversizedFilesAreRefused) {
    const fs::path upper = folder / "clip.SRT", notes = folder / "notes.md";
    writeBytes(upper, kSRT);
    writeBytes(notes, "first line\nsecond line\n");
    store.open(upper);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.document()->format, SubtitleFormat::srt);
    EXPECT_EQ(store.document()->title, "clip");
    store.open(notes);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.document()->format, SubtitleFormat::text);

    const fs::path huge = folder / "huge.srt";
    {
        std::ofstream out(huge, std::ios::binary);
        out << kSRT;
        // Seeking to the limit and writing one byte makes the file one byte larger than the limit,
        // without writing the gap. The valid cues at the start leave size as the reason for the
        // refusal.
        out.seekp(static_cast<std::streamoff>(MediaImportRules::kMaxSubtitleFileBytes));
        out << "x";
    }
    store.open(huge);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.url(), notes);
    EXPECT_EQ(store.notice(), "huge.srt is too large to be a subtitle file.");

    store.edit(*store.document());
    store.close();
    EXPECT_FALSE(store.url());
    EXPECT_FALSE(store.document());
    EXPECT_FALSE(store.notice());
    EXPECT_FALSE(store.hasUnsavedEdits());
}

TEST_F(StandaloneStore, TheOpenPanelsOfferTheFiveSubtitleTypes) {
    EXPECT_EQ(subtitleFileTypes(), (std::vector<std::string>{"txt", "srt", "vtt", "ass", "ssa"}));
    EXPECT_EQ(subtitleFileType(SubtitleFormat::vtt), "vtt");
}
