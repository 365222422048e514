// The batch conversion of subtitle files: the list, the names it writes, its result lines,
// and a batch that is done when the call returns and refuses huge files.
#include "EncodeQueueTestSupport.h"

#include "Tavlen/media/formatting/MediaText.h"
#include "Tavlen/tools/BatchConvertModel.h"
#include "platform/system/AtomicFile.h"

using namespace tavlen;
using namespace enctest;

namespace {

const char* kSrt = "1\n00:00:00,000 --> 00:00:01,500\nHello there\n\n2\n00:00:02,000 --> 00:00:03,000\nBye\n";

class BatchConvert : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        folder_ = scratch("batch-convert");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // Creates the parent folders, so the same file name can be written under several of them.
    // Binary mode keeps the bytes exactly as given, which the malformed input and the later
    // comparison with kSrt rely on.
    fs::path write(const fs::path& rel, const std::string& text = kSrt) {
        fs::create_directories((folder_ / rel).parent_path());
        std::ofstream(folder_ / rel, std::ios::binary) << text;
        return folder_ / rel;
    }
    static void convert(BatchConvertModel& m) { m.convertAll(); }
    fs::path folder_;
};

TEST_F(BatchConvert, WritesFreeNamesAndOneResultLinePerFile) {
    BatchConvertModel m;
    const fs::path a = write("a.srt"), movie = write("Movie.SRT"), talk = write("talk.en.srt");
    // The length is given because the bytes contain a zero, where a plain C string would end after
    // three bytes.
    const fs::path bad = write("bad.srt", std::string("\xff\xfe\xfd\x00\x81", 5)), notes = write("notes.md", "x");
    m.add(a);
    m.add(a);
    EXPECT_EQ(m.files().size(), 1u);
    convert(m);
    // The target is still SubRip, so "a.srt" is taken by the source itself and the result becomes
    // "a 2.srt"; the next run finds that taken too and writes "a 3.srt". The source must stay
    // unchanged through both.
    EXPECT_EQ(m.statuses().at(a), "✓ a 2.srt");
    convert(m);
    EXPECT_EQ(m.statuses().at(a), "✓ a 3.srt");
    EXPECT_EQ(platform::AtomicFile::read(a), kSrt);

    m.clear();
    m.setTarget(SubtitleFormat::vtt);
    for (const auto& f : {movie, bad, notes}) m.add(f);
    convert(m);
    EXPECT_EQ(m.statuses().at(movie), "✓ Movie.vtt");
    EXPECT_EQ(m.statuses().at(bad).rfind("✗ ", 0), 0u) << m.statuses().at(bad);
    EXPECT_EQ(m.statuses().at(notes).rfind("✗ ", 0), 0u);
    EXPECT_EQ(stream(probe(folder_ / "Movie.vtt"), "subtitle").value("codec_name", ""), "webvtt");

    m.clear();
    m.setTarget(SubtitleFormat::text);
    m.add(talk);
    convert(m);
    // Only the last extension is replaced, so the language part of "talk.en.srt" is kept.
    EXPECT_EQ(m.statuses().at(talk), "✓ talk.en.txt");
    // Removing a file takes its status with it; added again it has none.
    m.remove({0});
    m.add(talk);
    EXPECT_FALSE(m.statuses().count(talk));
    EXPECT_EQ(m.target(), SubtitleFormat::text);
}

TEST_F(BatchConvert, SameNamesFromTwoFoldersAreNumberedInTheOutputFolder) {
    BatchConvertModel m;
    const fs::path out = folder_ / "out";
    fs::create_directories(out);
    m.setOutputDirectory(out);
    m.setTarget(SubtitleFormat::vtt);
    m.add(write("x/a.srt"));
    m.add(write("y/a.srt"));
    convert(m);
    // Statuses are keyed by full path, so two files named a.srt keep separate lines. The first
    // takes "a.vtt" in the shared folder and the second has to move on to "a 2.vtt".
    EXPECT_EQ(m.statuses().at(folder_ / "x/a.srt"), "✓ a.vtt");
    EXPECT_EQ(m.statuses().at(folder_ / "y/a.srt"), "✓ a 2.vtt");
}

TEST_F(BatchConvert, EveryFileIsDoneWhenTheCallReturnsAndHugeFilesAreRefused) {
    BatchConvertModel m;
    for (int i = 0; i < 300; ++i) m.add(write("many/f" + std::to_string(i) + ".srt"));
    m.setTarget(SubtitleFormat::vtt);
    int told = 0;
    QObject::connect(&m, &BatchConvertModel::statusesChanged, [&] { ++told; });
    // Called with no event processing afterwards, so the checks below see just what the call
    // itself has done. One signal for 300 files means that listeners are not told per file.
    m.convertAll();
    // Converted inside the call, with no turn of the event loop: the results appear together.
    EXPECT_EQ(told, 1);
    ASSERT_EQ(m.statuses().size(), m.files().size());
    for (const auto& [file, status] : m.statuses()) EXPECT_EQ(status.rfind("✓", 0), 0u) << file;
    EXPECT_TRUE(fs::exists(folder_ / "many/f299.vtt"));

    m.clear();
    const fs::path huge = write("huge.srt");
    // Grows a valid subtitle file to one byte over the limit, the smallest size that must be
    // refused.
    fs::resize_file(huge, BatchConvertModel::kMaxFileBytes + 1);
    m.add(huge);
    convert(m);
    EXPECT_EQ(m.statuses().at(huge), "✗ " + MediaText::lookUp("The file is larger than 50 MB."));
    EXPECT_FALSE(fs::exists(folder_ / "huge.vtt"));
}

}  // namespace
