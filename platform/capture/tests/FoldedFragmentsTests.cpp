// Folding a finished fragmented movie into one header, judged by ffprobe and ffmpeg on files that
// ffmpeg's own fragmenting muxer wrote: the same packets and pictures, the stored lengths read
// back, a late track still late; files that are no whole fragmented movie are left alone.
#include "platform/capture/FoldedFragments.h"
#include "platform/capture/tests/RecordingJudges.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace capturetest {
namespace {

using platform::capture::foldFragments;

// Unformatted and binary, so zero bytes and white space survive and two results can be compared
// byte for byte. A file that cannot be opened reads as empty.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns ffprobe's values as plain text, to be compared whole. The "file:" prefix keeps a colon
// in the path from being taken for a protocol.
std::string packets(const fs::path& file, const std::string& entries) {
    return runTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", "file:" + file.string()}).out;
}

// The decoded pictures' checksums, in order.
std::vector<std::string> pictures(const fs::path& file) {
    // framemd5 writes header lines starting with '#', then one comma-separated line per picture
    // with the checksum last. Only that last field is kept, so this compares content and order;
    // the times are compared through packets().
    const auto out =
        runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-map", "0:v", "-f", "framemd5", "-"}).out;
    std::vector<std::string> sums;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

// A new fragment starts at a keyframe, at the latest every 30 pictures, or after 1000000
// microseconds, and empty_moov writes the first header without samples. Without B-frames the
// pictures are stored in the order they are shown.
const std::vector<std::string> kFragmented = {"-c:v", "libx264", "-g", "30", "-bf", "0", "-c:a", "aac", "-f", "mov",
                                              "-movflags", "frag_keyframe+empty_moov+default_base_moof",
                                              "-frag_duration", "1000000"};

// The order matters to ffmpeg: options apply to the file named after them, so the inputs come
// first, then the shared encoding options, then the output.
std::vector<std::string> made(std::vector<std::string> inputs, const fs::path& out) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), kFragmented.begin(), kFragmented.end());
    args.push_back("file:" + out.string());
    return args;
}

TEST(FoldedFragments, EverySampleKeepsItsPlaceAndItsStoredLength) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        // Empty skips the length check for that case.
        std::string pictureLengths;  // the picture packets' lengths as stored, as ffprobe prints them
    };
    // select keeps pictures 0, 1 and 87. Picture 87 is due at 87/30 = 2.9 s, so picture 1 lasts
    // 2.9 - 0.033333 = 2.866667 s. Passthrough stops ffmpeg from filling that gap with repeated
    // pictures.
    const std::vector<Case> cases = {
        // Pictures at 0, 1/30 and 2.9 s: the second is shown for 2.87 s (a still screen).
        {"a picture held for seconds",
         {"-f", "lavfi", "-i", "testsrc2=s=96x64:r=30:d=3,select='lt(n\\,2)+eq(n\\,87)'", "-fps_mode", "passthrough"},
         "0.033333\n2.866667\n0.033333\n"},
        // Sound that starts half a second after the picture.
        {"a track that starts late",
         {"-f", "lavfi", "-i", "testsrc2=s=96x64:r=30:d=2", "-itsoffset", "0.5", "-f", "lavfi", "-i", "sine=d=1.5",
          "-map", "0:v", "-map", "1:a"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path movie = folder.path() / "fragments.mov";
        const auto make = runTool(made(c.inputs, movie), true);
        ASSERT_EQ(make.exitCode, 0) << make.out;
        // Everything to compare is read before the fold, because foldFragments rewrites the movie
        // in place.
        const auto before = packets(movie, "packet=stream_index,pts_time,dts_time,size,flags");
        const auto framesBefore = pictures(movie);
        const auto streamsBefore = packets(movie, "stream=index,start_time,duration");

        ASSERT_TRUE(foldFragments(movie));

        const auto layout = bytesOf(movie);
        EXPECT_EQ(layout.find("moof"), std::string::npos) << "no fragment header is left";
        // Searches from the last moov onwards, so only the header found there is judged.
        EXPECT_EQ(layout.find("mvex", layout.rfind("moov")), std::string::npos) << "the header describes no fragments";
        EXPECT_EQ(packets(movie, "packet=stream_index,pts_time,dts_time,size,flags"), before);
        EXPECT_EQ(pictures(movie), framesBefore);
        // Two empty lists would also be equal, so this makes sure that pictures really were
        // decoded.
        EXPECT_FALSE(framesBefore.empty());
        // A late track moved to the start would show here as a changed start_time.
        EXPECT_EQ(packets(movie, "stream=index,start_time,duration"), streamsBefore);
        if (!c.pictureLengths.empty()) {
            // The packet entries compared above leave the duration out, so the stored lengths are
            // checked here against fixed numbers.
            const auto lengths = runTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                          "packet=duration_time", "-of", "csv=p=0", "file:" + movie.string()});
            EXPECT_EQ(lengths.out, c.pictureLengths);
        }
    }
}

TEST(FoldedFragments, AFileThatIsNoWholeFragmentedMovieIsLeftAsItIs) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    TempFolder folder;
    const fs::path fragmented = folder.path() / "whole.mov";
    ASSERT_EQ(runTool(made({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=30:d=2"}, fragmented), true).exitCode, 0);
    const std::string whole = bytesOf(fragmented);
    const fs::path plain = folder.path() / "plain.mov";
    // Without the movflags, ffmpeg writes an ordinary movie whose header already lists its
    // samples.
    ASSERT_EQ(runTool({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=s=96x64:r=30:d=1", "-c:v",
                       "libx264", "file:" + plain.string()}).exitCode, 0);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A box begins with a four-byte size ahead of its type, so cutting four bytes before "moof"
    // ends the file exactly where the first fragment would begin. With the tag at offset 1000,
    // bytes 0 to 995 stay.
    const std::vector<Case> cases = {
        {"a movie without fragments", bytesOf(plain)},
        {"a fragment cut off partway", whole.substr(0, whole.size() - 700)},
        {"nothing but a header", whole.substr(0, whole.find("moof") - 4)},
        {"an empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder.path() / "case.mov";
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before foldFragments opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_FALSE(foldFragments(file));
        // The false result alone would not show that the file was left untouched, so its bytes are
        // compared as well.
        EXPECT_EQ(bytesOf(file), c.bytes);
    }
    // A missing file is refused with false too; an exception would fail the test.
    EXPECT_FALSE(foldFragments(folder.path() / "missing.mov"));
}

}  // namespace
}  // namespace capturetest
