// Conversion of files and the verified write of exports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "SubtitleTestSupport.h"
#include "core/subtitles/SubtitleConverter.h"
#include "core/subtitles/SubtitleExportPlanner.h"
#include "core/subtitles/SubtitleFileError.h"
#include "core/subtitles/SubtitleFileWrite.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "platform/system/Uuid.h"

using namespace tavlen;
namespace fs = std::filesystem;
using subtitle_test::cue;
using subtitle_test::TempDir;

namespace {

// Sorted because directory_iterator gives no fixed order. Names that start with a dot are listed
// too, so a temporary file left behind shows up in the comparisons.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Ends with a single newline, while the serializer closes each cue with a blank line. A converted
// SRT is therefore this text plus one more "\n".
const char* kSrt = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

}  // namespace

TEST(SubtitleExportPlanner, FileNames) {
    using SubtitleExportPlanner::fileName;
    const std::optional<std::string> en = "en", zh = "zh", none;
    struct Case { SubtitleTrackChoice choice; std::optional<std::string> src, dst; SubtitleFormat f; const char* name; };
    // A language that is not known drops out together with its separator: bilingual with only zh
    // gives "movie.zh.srt", and with neither "movie.vtt". An empty string counts as known, so its
    // dot stays and the name becomes "movie..ass".
    const std::vector<Case> cases = {
        {SubtitleTrackChoice::original, en, zh, SubtitleFormat::srt, "movie.en.srt"},
        {SubtitleTrackChoice::translation, en, zh, SubtitleFormat::srt, "movie.zh.srt"},
        {SubtitleTrackChoice::bilingual, en, zh, SubtitleFormat::srt, "movie.en-zh.srt"},
        {SubtitleTrackChoice::bilingual, none, zh, SubtitleFormat::srt, "movie.zh.srt"},
        {SubtitleTrackChoice::bilingual, en, none, SubtitleFormat::srt, "movie.en.srt"},
        {SubtitleTrackChoice::bilingual, none, none, SubtitleFormat::vtt, "movie.vtt"},
        {SubtitleTrackChoice::original, none, zh, SubtitleFormat::srt, "movie.srt"},
        {SubtitleTrackChoice::original, en, zh, SubtitleFormat::text, "movie.en.txt"},
        {SubtitleTrackChoice::original, std::string(), zh, SubtitleFormat::ass, "movie..ass"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileName("movie", c.choice, c.src, c.dst, c.f), c.name);
    EXPECT_EQ(SubtitleTrackChoices::fromRaw("bilingual"), SubtitleTrackChoice::bilingual);
    // Raw values are matched with case.
    EXPECT_EQ(SubtitleTrackChoices::fromRaw("Bilingual"), std::nullopt);
}

TEST(SubtitleExportPlanner, ChoosingAndMergingTracks) {
    SubtitleDocumentModel original({cue(0, 1, "one"), cue(1, 2, "two"), cue(2, 3, "three")});
    // A wrong number on each cue makes it visible whether a result was renumbered.
    for (auto& c : original.cues) c.index = 7;
    SubtitleDocumentModel translation({cue(0, 1, "uno"), cue(1, 2, ""), cue(5, 6, "stray")});
    // Tracks are matched by cue id, not by time or position. The first two translations take over
    // the ids of the originals; the third keeps its own and so has no partner.
    translation.cues[0].id = original.cues[0].id;
    translation.cues[1].id = original.cues[1].id;

    // The original decides which cues exist. "uno" goes on a second line, the empty translation
    // adds no line, "stray" is dropped, and the index of 7 becomes the position, 3 for the last
    // cue.
    auto merged = SubtitleExportPlanner::bilingualDocument(original, translation);
    ASSERT_EQ(merged.cues.size(), 3u);
    EXPECT_EQ(merged.cues[0].text, "one\nuno");
    EXPECT_EQ(merged.cues[1].text, "two");
    EXPECT_EQ(merged.cues[2].text, "three");
    EXPECT_EQ(merged.cues[2].index, 3);

    // Without a translation the original text stands alone, but the cues are still renumbered.
    auto alone = SubtitleExportPlanner::bilingualDocument(original, std::nullopt);
    EXPECT_EQ(alone.cues[0].text, "one");
    EXPECT_EQ(alone.cues[0].index, 1);

    using SubtitleExportPlanner::document;
    // A single track is handed back unchanged, with its index values of 7. A translation that is
    // absent gives no document, whereas bilingual falls back to the original.
    EXPECT_EQ(document(SubtitleTrackChoice::original, original, translation), original);
    EXPECT_EQ(document(SubtitleTrackChoice::translation, original, translation), translation);
    EXPECT_EQ(document(SubtitleTrackChoice::translation, original, std::nullopt), std::nullopt);
    EXPECT_TRUE(document(SubtitleTrackChoice::bilingual, original, std::nullopt).has_value());
}

TEST(SubtitleConverter, ConvertsFilesWithoutOverwriting) {
    TempDir dir;
    auto source = dir / "a.srt";
    platform::AtomicFile::write(source, kSrt);

    // The source already holds "a.srt", so the numbering starts at 2, and the second call moves on
    // to 3.
    auto first = SubtitleConverter::convertFile(source, SubtitleFormat::srt);
    auto second = SubtitleConverter::convertFile(source, SubtitleFormat::srt);
    EXPECT_EQ(first.filename(), "a 2.srt");
    EXPECT_EQ(second.filename(), "a 3.srt");
    EXPECT_EQ(platform::AtomicFile::read(source), kSrt);  // the source is never replaced
    EXPECT_EQ(platform::AtomicFile::read(first), std::string(kSrt) + "\n");

    // Another extension makes the plain name free, so no number is added.
    auto ass = SubtitleConverter::convertFile(source, SubtitleFormat::ass);
    EXPECT_EQ(ass.filename(), "a.ass");
    EXPECT_EQ(SubtitleParser::parse(platform::AtomicFile::read(ass), SubtitleFormat::ass, "").cues.size(), 1u);

    TempDir other;
    // The third argument is the folder to write to; without it the result goes next to the source,
    // which here would be the fixture folder.
    auto elsewhere = SubtitleConverter::convertFile(subtitle_test::fixture("gbk_chinese.srt"), SubtitleFormat::vtt, other.path());
    EXPECT_EQ(elsewhere, other / "gbk_chinese.vtt");
    EXPECT_NE(platform::AtomicFile::read(elsewhere).find("你好，世界"), std::string::npos);  // UTF-8 out
    // A space sorts before a dot, so the numbered names come first.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a 2.srt", "a 3.srt", "a.ass", "a.srt"}));
}

TEST(SubtitleConverter, Failures) {
    TempDir dir;
    auto sub = dir / "movie.sub";  // not even read: the kind of file decides first
    // The error code is checked too, which EXPECT_THROW cannot do; ADD_FAILURE catches the case
    // where nothing is thrown.
    try {
        SubtitleConverter::convertFile(sub, SubtitleFormat::srt);
        ADD_FAILURE();
    } catch (const SubtitleFileReadError& e) {
        EXPECT_EQ(e.code(), SubtitleFileReadError::Code::unsupportedScheme);
    }
    auto bad = dir / "bad.srt";
    // 0x81 cannot start a UTF-8 character, and the space after it leaves no valid pair for the
    // other encodings tried, so the read ends in an encoding error.
    platform::AtomicFile::write(bad, "\x81\x20\x81");
    try {
        SubtitleConverter::convertedContents(bad, SubtitleFormat::vtt);
        ADD_FAILURE();
    } catch (const SubtitleFileReadError& e) {
        EXPECT_EQ(e.code(), SubtitleFileReadError::Code::inapplicableStringEncoding);
    }
    // A missing source and a missing output folder both surface as the platform's FileError, not
    // as a SubtitleFileReadError.
    EXPECT_THROW(SubtitleConverter::convertFile(dir / "missing.srt", SubtitleFormat::vtt), platform::FileError);
    auto good = dir / "good.srt";
    platform::AtomicFile::write(good, kSrt);
    EXPECT_THROW(SubtitleConverter::convertFile(good, SubtitleFormat::vtt, dir / "no-such-folder"), platform::FileError);
    // None of the failures above left an output or a temporary file.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"bad.srt", "good.srt"}));
    EXPECT_EQ(SubtitleConverter::convert(kSrt, SubtitleFormat::srt, SubtitleFormat::vtt),
              "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHello\n\n");
}

TEST(SubtitleConverter, NameTakenAtTheMomentOfWriting) {
    // Another program creates the chosen name between the search and the move.
    TempDir dir;
    auto taken = dir / "a.vtt";
    platform::AtomicFile::write(taken, "theirs");
    // The temporary name is hidden and built from the final one: a dot, the file name, then
    // ".partial-" and a suffix.
    auto temp = subtitle_files::partialPath(taken);
    EXPECT_EQ(temp.filename().string().rfind(".a.vtt.partial-", 0), 0u);
    subtitle_files::writeNew(temp, "ours");
    // writeNew only creates: a second write to the same path is refused, even though the first
    // file is our own.
    EXPECT_THROW(subtitle_files::writeNew(temp, "again"), platform::FileError);
    // The search for a free name cannot guard against a file that appears later, so the move
    // itself has to refuse a taken name.
    EXPECT_THROW(subtitle_files::moveWithoutReplacing(temp, taken), platform::FileError);
    EXPECT_EQ(platform::AtomicFile::read(taken), "theirs");
}

TEST(SubtitleExportPlanner, VerifiedWriteCreatesAndReplaces) {
    TempDir dir;
    SubtitleDocumentModel d({cue(1, 2, "a"), cue(3, 4, "b")});
    d.cues[0].index = 40;
    auto dest = dir / "out.srt";
    EXPECT_EQ(SubtitleExportPlanner::writeValidated(d, SubtitleFormat::srt, dest), dest);
    EXPECT_EQ(d.cues[0].index, 40);  // the caller's document is not renumbered
    EXPECT_EQ(platform::AtomicFile::read(dest), SubtitleSerializer::serialize(d, SubtitleFormat::srt));

    // Neither an empty text nor a single space counts as a cue. The write goes to the same path as
    // before, so it also shows that an existing file is replaced by default.
    SubtitleDocumentModel empty({cue(1, 2, ""), cue(2, 3, " ")});
    SubtitleExportPlanner::writeValidated(empty, SubtitleFormat::srt, dest);
    EXPECT_EQ(platform::AtomicFile::read(dest), "");  // both counts are 0: a valid empty export
    // Each format is read back with its own parser, and both cues must survive.
    for (auto format : SubtitleFormats::allCases) {
        auto path = dir / ("all." + std::string(fileExtension(format)));
        SubtitleExportPlanner::writeValidated(d, format, path);
        EXPECT_EQ(SubtitleParser::parse(platform::AtomicFile::read(path), format, "").cues.size(), 2u);
    }
    for (const auto& name : namesIn(dir.path())) EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
}

TEST(SubtitleExportPlanner, AWriteThatMustNotReplaceLeavesAFileThatAppeared) {
    TempDir dir;
    const SubtitleDocumentModel d({cue(1, 2, "a")});
    const auto dest = dir / "new.srt";
    // The last argument, false, forbids replacing. The first write passes because the name is
    // still free; the second finds the other file there and throws.
    EXPECT_EQ(SubtitleExportPlanner::writeValidated(d, SubtitleFormat::srt, dest, false), dest);
    platform::AtomicFile::write(dest, "theirs");
    EXPECT_THROW(SubtitleExportPlanner::writeValidated(d, SubtitleFormat::srt, dest, false), platform::FileError);
    EXPECT_EQ(platform::AtomicFile::read(dest), "theirs");
    for (const auto& name : namesIn(dir.path())) EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
}

TEST(SubtitleExportPlanner, FailedVerificationLeavesTheDestination) {
    TempDir dir;
    auto dest = dir / "keep.txt";
    platform::AtomicFile::write(dest, "old contents\n");
    // An untimed plain-text cue whose text looks like a timing line reads back as something else.
    SubtitleDocumentModel d({cue(0, 0, "00:00:01,000 --> 00:00:02,000"), cue(0, 0, "text")});
    // The text is checked by reading it back before the destination is touched, which is why the
    // old contents survive a mismatch.
    try {
        SubtitleExportPlanner::writeValidated(d, SubtitleFormat::text, dest);
        ADD_FAILURE() << "verification passed";
    } catch (const SubtitleExportPlanner::WriteError& e) {
        // The message names only the file, not its folder, and uses curly quotes.
        EXPECT_EQ(e.message, "Subtitle file verification failed for “keep.txt”.");
        EXPECT_STREQ(e.what(), e.errorDescription().c_str());
    }
    EXPECT_EQ(platform::AtomicFile::read(dest), "old contents\n");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"keep.txt"}));

    // A destination folder that does not exist: the write error passes through.
    EXPECT_THROW(SubtitleExportPlanner::writeValidated(d, SubtitleFormat::srt, dir / "none" / "x.srt"), platform::FileError);
    // A destination that is a folder: nothing is replaced, no temporary file is left.
    fs::create_directory(dir / "folder.srt");
    // The folder stays, and the list below also shows that the failed write removed its temporary
    // file.
    EXPECT_THROW(SubtitleExportPlanner::writeValidated(d, SubtitleFormat::srt, dir / "folder.srt"), platform::FileError);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder.srt", "keep.txt"}));
}

// Hidden files of the destination's name that are not the write's own (another write under
// way, or one killed midway, stale or fresh): a verified write and a conversion leave every one
// of them, and remove only their own temporary file.
TEST(SubtitleExportPlanner, AWriteRemovesOnlyItsOwnTemporaryFile) {
    // A UUID in text form has 36 characters, which the altered names below build on.
    const std::string uuid = platform::Uuid::random().toString();
    struct Planted {
        std::string name;
        bool stale;
    };
    // Each name differs from a temporary name for out.srt in one respect or in none: age,
    // destination, a last character that is not a hex digit, one character too many, no leading
    // dot, or another layout altogether. This guards against a cleanup that goes by pattern or
    // age.
    const Planted planted[] = {
        {".out.srt.partial-" + uuid, true},
        {".out.srt.partial-" + uuid, false},
        {".other.srt.partial-" + uuid, true},
        {".out.srt.partial-" + uuid.substr(0, 35) + "X", true},
        {".out.srt.partial-" + uuid + "0", true},
        {"out.srt.partial-" + uuid, true},
        {".partial-0a1b2c3d-out.srt", true},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name + (p.stale ? " stale" : " fresh"));
        TempDir dir;
        const auto dest = dir / "out.srt";
        platform::AtomicFile::write(dir / p.name, "half an export");
        // Moves the modification time two hours back, so the file looks abandoned.
        if (p.stale) fs::last_write_time(dir / p.name, fs::last_write_time(dir / p.name) - std::chrono::hours(2));
        SubtitleExportPlanner::writeValidated(SubtitleDocumentModel({cue(1, 2, "a")}), SubtitleFormat::srt, dest);
        // The planted name may sort before or after "out.srt" depending on its leading dot, so the
        // expected list is sorted the same way as namesIn.
        std::vector<std::string> left{p.name, "out.srt"};
        std::sort(left.begin(), left.end());
        EXPECT_EQ(namesIn(dir.path()), left);
        EXPECT_EQ(platform::AtomicFile::read(dir / p.name), "half an export");
        // A conversion to a free name of the same kind leaves them too.
        TempDir conversion;
        platform::AtomicFile::write(conversion / "in.srt", kSrt);
        // Aims the planted name at the conversion's own target: ".out.srt.partial-" becomes
        // ".in.vtt.partial-", with 7 being the length of "out.srt". A name without that part, such
        // as the one for other.srt, stays as it is.
        const std::string renamed = [&] {
            std::string n = p.name;
            if (const auto at = n.find("out.srt"); at != std::string::npos) n.replace(at, 7, "in.vtt");
            return n;
        }();
        platform::AtomicFile::write(conversion / renamed, "half a conversion");
        if (p.stale) fs::last_write_time(conversion / renamed, fs::last_write_time(conversion / renamed) - std::chrono::hours(2));
        // With no folder given, the result lands beside in.srt, in the folder that holds the
        // planted file.
        SubtitleConverter::convertFile(conversion / "in.srt", SubtitleFormat::vtt, std::nullopt);
        std::vector<std::string> expected{renamed, "in.srt", "in.vtt"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(conversion.path()), expected);
    }
}

// The numbered names go on as far as names are taken: past 999 comes 1000.
TEST(SubtitleConverter, NumberedNamesGoOnPast999) {
    TempDir dir;
    const auto source = dir / "a.srt";
    platform::AtomicFile::write(source, kSrt);
    // Takes the 998 names from "a 2.srt" to "a 999.srt"; the source itself holds the plain
    // "a.srt". The first free name is then "a 1000.srt".
    for (int n = 2; n <= 999; ++n) platform::AtomicFile::write(dir / ("a " + std::to_string(n) + ".srt"), "taken");
    const auto written = SubtitleConverter::convertFile(source, SubtitleFormat::srt);
    EXPECT_EQ(written.filename(), "a 1000.srt");
    EXPECT_EQ(platform::AtomicFile::read(written), std::string(kSrt) + "\n");
    // The last taken name is checked to show that the search passed over it and did not write to
    // it.
    EXPECT_EQ(platform::AtomicFile::read(dir / "a 999.srt"), "taken");
}
