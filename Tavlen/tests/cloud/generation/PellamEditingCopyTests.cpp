// The editing copy of a delivered video, judged by the real ffmpeg and ffprobe: which files need
// one (this build's decoders decide, not the name), what the copy is (H.264, 4:2:0, even size by
// padding, AAC at 192 kbit/s, the index before the media data), that the original is never
// touched, and that every failure leaves the folder as it was.
#include "Tavlen/cloud/generation/PellamEditingCopy.h"

#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tavlen;

// Looks in /usr/bin before /usr/local/bin and returns the first candidate this user may execute.
// An empty path means neither folder has the tool; SetUp tests for that before it makes any
// folder.
fs::path editingCopyTool(const char* name) {
    for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// An exitCode of -1 marks a run that gave no exit code, such as one that could not start, so it
// differs from each real code, 0 included.
struct EditingCopyRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A judge's run, its output kept whole (ffprobe writes its trace to standard error).
EditingCopyRun judgeRun(const fs::path& tool, const std::vector<std::string>& arguments) {
    EditingCopyRun run;
    FFmpegProcess process;
    // Both sinks hold a reference to run. It is declared before process and so outlives it. Output
    // comes in pieces of any size, hence append rather than assign.
    process.setStandardOutputSink([&run](std::string_view chunk) { run.out.append(chunk); });
    process.setStandardErrorSink([&run](std::string_view chunk) { run.err.append(chunk); });
    try {
        process.run(tool, arguments, std::nullopt, nullptr);
        run.exitCode = 0;
    } catch (const FFmpegProcessError& error) {
        // The exit code counts just for a process that exited by itself; the other kinds of
        // failure keep -1. Exceptions of another type pass through to the test.
        run.exitCode = error.kind() == FFmpegProcessError::Kind::exited ? error.exitCode() : -1;
    }
    return run;
}

// "key=value" lines of ffprobe's plain output.
std::map<std::string, std::string> probeFields(const fs::path& ffprobe, const fs::path& file, const char* stream,
                                               const char* entries) {
    // nw=1 drops the section lines around each stream, which leaves bare key=value lines. The exit
    // code is not looked at: a failed probe gives an empty or partial map, and a test that then
    // asks for a missing key reads an empty string and fails its comparison.
    const EditingCopyRun run = judgeRun(ffprobe, {"-v", "error", "-select_streams", stream, "-show_entries",
                                                  std::string("stream=") + entries, "-of", "default=nw=1",
                                                  "file:" + file.string()});
    std::map<std::string, std::string> fields;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so a value may hold further ones: "width=722" becomes the key
        // width with the value 722. Lines without '=' are skipped.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

std::string fileBytes(const fs::path& file) { return platform::AtomicFile::read(file); }

// The directory iterator also reports names that begin with a dot, so a hidden output left behind
// shows up here. A set makes the comparison independent of the order in which the folder is read.
std::set<std::string> folderNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Gives each test a fresh folder with separate places for sources and copies. Since nothing but
// the copy under test writes to out, a test can compare that folder's whole content to prove that
// nothing was left over.
class EditingCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ffmpeg = editingCopyTool("ffmpeg");
        ffprobe = editingCopyTool("ffprobe");
        ORVIK_REQUIRE_JUDGE(!ffmpeg.empty(), "ffmpeg");
        ORVIK_REQUIRE_JUDGE(!ffprobe.empty(), "ffprobe");
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvik-editing-copy-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        sources = folder / "sources";
        out = folder / "out";
        fs::create_directories(sources);
        fs::create_directories(out);
    }
    void TearDown() override {
        std::error_code ec;
        // googletest calls TearDown even when SetUp ended early, and folder is then still empty.
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    // `name` in the sources folder, made by ffmpeg from `inputs` (lavfi sources and options).
    fs::path make(const std::string& name, std::vector<std::string> inputs) {
        std::vector<std::string> arguments{"-nostdin", "-v", "error"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.push_back("file:" + (sources / name).string());
        const EditingCopyRun run = judgeRun(ffmpeg, arguments);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand
        // in a function that returns a path. After a failure the path is still returned and the
        // test runs on.
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        return sources / name;
    }
    fs::path oddWebMWithSound(const std::string& name = "clip.webm", const char* seconds = "2") {
        // Both sides are odd, 721 by 405, so a 4:2:0 H.264 copy cannot keep the size and has to
        // become 722 by 406. The fixed seed repeats the same noise on each run.
        return make(name, {"-f", "lavfi", "-i", std::string("testsrc=size=721x405:rate=25:duration=") + seconds + ",format=yuv420p",
                           "-f", "lavfi", "-i", std::string("anoisesrc=amplitude=0.5:seed=7:duration=") + seconds,
                           "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus",
                           "-b:a", "256k", "-shortest"});
    }
    fs::path h264WithSound(const std::string& name) {
        // ffmpeg picks the container from the extension of name, so the same arguments give an MP4
        // or a Matroska file. The size is even already and needs no padding.
        return make(name, {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
                           "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                           "-c:a", "aac", "-shortest"});
    }
    // A copy of `file` whose bytes have `from` replaced by `to`: a codec name this build has no
    // decoder for, in a file that is otherwise whole.
    fs::path patched(const fs::path& file, const std::string& name, const std::string& from, const std::string& to) {
        // Replaces the first occurrence and leaves the rest alone. Callers must pass a `to` as
        // long as `from` (15 characters for the video codec name, 5 for the sound one): Matroska
        // stores the length before each element, and another length would damage the file instead
        // of naming an unknown codec.
        std::string bytes = fileBytes(file);
        const std::size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) bytes.replace(at, from.size(), to);
        std::ofstream(sources / name, std::ios::binary) << bytes;
        return sources / name;
    }
    // A shell script in place of ffmpeg.
    fs::path fakeFFmpeg(const std::string& name, const std::string& body) {
        // The script lies beside sources and out, not in them, so it never appears in the folder
        // listings the tests compare. The temporary stream below closes at the end of its
        // statement, so the script is complete before anything runs it.
        const fs::path script = folder / name;
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0755);
        return script;
    }

    fs::path ffmpeg, ffprobe, folder, sources, out;
};

TEST_F(EditingCopy, AnOddVP9WebMWithSoundComesBackEvenH264AndAACWithTheIndexFirst) {
    const fs::path source = oddWebMWithSound("clip.webm", "4");
    const std::string before = fileBytes(source);
    const fs::path copy = out / "clip.mp4";

    PellamEditingCopy::normalizeVideo(source, copy, ffmpeg);

    auto video = probeFields(ffprobe, copy, "v:0", "codec_name,pix_fmt,width,height");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], "722");
    EXPECT_EQ(video["height"], "406");
    auto audio = probeFields(ffprobe, copy, "a:0", "codec_name,bit_rate");
    EXPECT_EQ(audio["codec_name"], "aac");
    // Noise takes every bit it is given, so the stream's rate is the one asked for.
    const double rate = std::atof(audio["bit_rate"].c_str());
    // The tolerance is 28,800 bit/s, so rates from 163,200 to 220,800 pass. A missing or
    // unreadable rate becomes 0 and fails.
    EXPECT_NEAR(rate, 192000, 192000 * 0.15) << audio["bit_rate"];

    // At trace level ffprobe logs each MP4 box to standard error as it meets it, so the place of
    // the first mention in the text stands for the order in the file.
    const EditingCopyRun trace = judgeRun(ffprobe, {"-v", "trace", "file:" + copy.string()});
    const std::size_t moov = trace.err.find("type:'moov'");
    const std::size_t mdat = trace.err.find("type:'mdat'");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat) << "the index comes before the media data";

    // Padding, not scaling: the new column and row are black (the picture's own edges are not).
    for (const char* edge : {"crop=1:406:721:0", "crop=722:1:0:405"}) {
        // crop takes width:height:x:y, so 1:406:721:0 is the last column of 722 and 722:1:0:405
        // the last row of 406. The change to yuv444p must come first: with 4:2:0 chroma, crop
        // rounds odd offsets down and would show the picture instead of the padding. metadata
        // prints at info level, hence -v info.
        const EditingCopyRun stats = judgeRun(ffmpeg, {"-nostdin", "-v", "info", "-i", "file:" + copy.string(), "-vf",
                                                       std::string("format=yuv444p,") + edge + ",signalstats,metadata=mode=print",
                                                       "-frames:v", "1", "-f", "null", "-"});
        const std::size_t at = stats.err.find("lavfi.signalstats.YMAX=");
        ASSERT_NE(at, std::string::npos) << edge;
        // 23 is the length of "lavfi.signalstats.YMAX=", so atoi starts at the number. Black is 16
        // in video range; the limit of 24 leaves some room for coding loss.
        EXPECT_LE(std::atoi(stats.err.c_str() + at + 23), 24) << edge << " is padding";
    }

    EXPECT_EQ(fileBytes(source), before) << "the original is only read";
    EXPECT_EQ(folderNames(out), std::set<std::string>{"clip.mp4"}) << "no hidden file stays behind";
    EXPECT_EQ(folderNames(sources), std::set<std::string>{"clip.webm"});
}

TEST_F(EditingCopy, ASourceWithoutSoundGivesACopyWithoutSound) {
    const fs::path source = make("silent.webm", {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=1,format=yuv420p",
                                                 "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"});
    PellamEditingCopy::normalizeVideo(source, out / "silent.mp4", ffmpeg);
    const EditingCopyRun streams = judgeRun(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type", "-of",
                                                      "csv=p=0", "file:" + (out / "silent.mp4").string()});
    // csv=p=0 prints one bare word per stream, so this exact text also proves that there is a
    // single stream. A sound track would add an "audio" line.
    EXPECT_EQ(streams.out, "video\n");
}

TEST_F(EditingCopy, TheArgumentsAreTheCopysFixedListWithFilePaths) {
    const std::vector<std::string> arguments = PellamEditingCopy::arguments("/media/in put.webm", "/media/.X.mp4");
    // The question mark in 0:a:0? makes the sound optional; without it ffmpeg would refuse a
    // silent source. The pad filter rounds each side up to even: 721 / 2 = 360.5, up to 361, times
    // 2 is 722, while an even side stays as it is. The space in the path needs no quoting, since
    // each list entry is one argument.
    const std::vector<std::string> expected{
        "-nostdin", "-v", "error", "-i", "file:/media/in put.webm", "-map", "0:v:0", "-map", "0:a:0?", "-vf",
        "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "file:/media/.X.mp4"};
    EXPECT_EQ(arguments, expected);
    // The temporary file belongs in the destination's own folder, which is why the other tests
    // look for leftovers there.
    const fs::path hidden = PellamEditingCopy::temporaryOutput("/media/Generated/clip.mp4");
    EXPECT_EQ(hidden.parent_path(), fs::path("/media/Generated"));
    const std::string name = hidden.filename().string();
    // One dot, a 36-character identifier in capital hexadecimal digits and hyphens, and the four
    // characters of ".mp4" make 41, so the extension starts at index 37.
    ASSERT_EQ(name.size(), 1 + 36 + 4);
    EXPECT_EQ(name.front(), '.');
    EXPECT_EQ(name.substr(37), ".mp4");
    EXPECT_EQ(name.substr(1, 36).find_first_not_of("0123456789ABCDEF-"), std::string::npos) << name;
    EXPECT_NE(PellamEditingCopy::temporaryOutput("/media/Generated/clip.mp4"), hidden) << "always a new name";
}

// Which delivered files need a copy: WebM files this build cannot play; an MP4 or MOV never,
// even one it cannot play.
TEST_F(EditingCopy, OnlyWebMFilesThisBuildCannotPlayNeedACopy) {
    // A Matroska file, because it holds its codec names as plain text that patched can overwrite.
    // The patched copies stay Matroska inside whatever their extension says, so rows with the same
    // bytes and different names show that the name decides whether a file is examined at all.
    const fs::path h264 = h264WithSound("base.mkv");
    struct Case {
        std::string what;
        fs::path file;
        bool needs;
    };
    const std::vector<Case> cases{
        {"a VP9 WebM with Opus sound, which this build plays", oddWebMWithSound("plays.webm", "1"), false},
        {"an H.264 MP4 with AAC sound", h264WithSound("plays.mp4"), false},
        {"a WebM without a video track, its name in capitals",
         make("SOUND.WEBM", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libopus"}), true},
        {"a video track no decoder here reads, in a file named .webm",
         patched(h264, "unknown-video.webm", "V_MPEG4/ISO/AVC", "V_ZZZZZ/ZZZ/ZZZ"), true},
        {"a sound track no decoder here reads, in a file named .WebM",
         patched(h264, "unknown-sound.WebM", "A_AAC", "A_ZZZ"), true},
        {"a video track no decoder here reads, in a file named .mp4",
         patched(h264, "unknown-video.mp4", "V_MPEG4/ISO/AVC", "V_ZZZZZ/ZZZ/ZZZ"), false},
        {"a sound track no decoder here reads, in a file named .mov", patched(h264, "unknown-sound.mov", "A_AAC", "A_ZZZ"),
         false},
        {"a picture is never opened", make("picture.png", {"-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1"}),
         false},
        {"a sound file is never opened", make("music.mp3", {"-f", "lavfi", "-i", "sine=duration=1"}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(PellamEditingCopy::needsNormalizing(c.file), c.needs) << c.what;
}

TEST_F(EditingCopy, AMovieWhoseTracksCannotBeReadIsAnError) {
    // For a .webm name, unreadable tracks are an error and not an answer of true or false, whether
    // the file holds plain text or does not exist.
    std::ofstream(sources / "notes.webm") << "these are no media\n";
    EXPECT_THROW(PellamEditingCopy::needsNormalizing(sources / "notes.webm"), platform::media::MediaReadError);
    EXPECT_THROW(PellamEditingCopy::needsNormalizing(sources / "missing.webm"), platform::media::MediaReadError);
    EXPECT_FALSE(PellamEditingCopy::needsNormalizing(sources / "missing.mp4")) << "an MP4 is not opened";
}

// Every refusal and failure: a clear error, the destination absent, nothing hidden left behind.
TEST_F(EditingCopy, AFailedCopyLeavesNothingBehind) {
    const fs::path whole = oddWebMWithSound("whole.webm", "2");
    const std::string bytes = fileBytes(whole);
    // The first 30 percent keeps the header, which still states 2 seconds, but lacks most of the
    // frames. ffmpeg can end without an error on such a file, so the length has to be compared to
    // find the loss.
    std::ofstream(sources / "cut.webm", std::ios::binary) << bytes.substr(0, bytes.size() * 3 / 10);
    std::ofstream(sources / "headless.webm", std::ios::binary) << bytes.substr(0, 3000);
    std::ofstream(sources / "notes.webm") << "these are no media\n";
    fs::create_directories(sources / "folder.webm");

    struct Case {
        std::string what;
        fs::path source;
        fs::path ffmpeg;  // empty: the real one
        std::string message;  // a piece of the error's text
    };
    // In the fake scripts, the empty loop leaves the last argument in $last, and ${last#file:}
    // strips the prefix, so they write to the very file ffmpeg was asked to make. This relies on
    // the output staying last in the argument list. An empty message accepts any error text that
    // is not empty itself.
    const std::vector<Case> cases{
        {"a file that is no video", sources / "notes.webm", {}, "Invalid data"},
        {"a file cut short, which ffmpeg copies as far as it goes", sources / "cut.webm", {}, "cut short"},
        {"a file cut before its first frame", sources / "headless.webm", {}, ""},
        {"a folder", sources / "folder.webm", {}, "it is a folder"},
        {"a missing ffmpeg", whole, folder / "no-ffmpeg", "Could not start ffmpeg"},
        {"ffmpeg failing after it began to write",
         whole, fakeFFmpeg("failing-ffmpeg", "for last; do :; done\nprintf half > \"${last#file:}\"\necho 'Conversion failed!' >&2\nexit 3"),
         "Conversion failed!"},
        {"ffmpeg ending well without a movie",
         whole, fakeFFmpeg("junk-ffmpeg", "for last; do :; done\nprintf junk > \"${last#file:}\"\nexit 0"), "no readable editing copy"},
    };
    // Taken after all the damaged sources are made, so the comparison at the end covers them too.
    const std::set<std::string> sourcesBefore = folderNames(sources);
    for (const Case& c : cases) {
        // Numbers in messages are the same in every locale.
        const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        std::string message;
        try {
            // Each case uses the same destination, so a file left by one would also disturb the
            // next.
            PellamEditingCopy::normalizeVideo(c.source, out / "copy.mp4", c.ffmpeg.empty() ? ffmpeg : c.ffmpeg);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::exception& error) {
            message = error.what();
        }
        // Back to the C locale before the checks, so that neither they nor the next case run under
        // the German one.
        std::setlocale(LC_ALL, "C");
        EXPECT_FALSE(message.empty()) << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_TRUE(folderNames(out).empty()) << c.what;
        // Holds for the row of the shortened file alone, and just where the German locale is
        // installed. That locale writes 2,0 with a comma, so finding "2.0" shows that the message
        // ignores it.
        if (c.what.find("cut short") != std::string::npos && german) {
            EXPECT_NE(message.find(" s of its stated 2.0 s"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(folderNames(sources), sourcesBefore);
    EXPECT_EQ(fileBytes(whole), bytes);
}

TEST_F(EditingCopy, AnOccupiedDestinationIsNeverReplaced) {
    // The source is a sound video, so both refusals below come from the destination: first a name
    // already taken, then a folder that does not exist.
    const fs::path source = h264WithSound("clip.mp4");
    std::ofstream(out / "taken.mp4") << "someone else's";
    EXPECT_THROW(PellamEditingCopy::normalizeVideo(source, out / "taken.mp4", ffmpeg), PellamEditingCopyError);
    EXPECT_EQ(fileBytes(out / "taken.mp4"), "someone else's");
    EXPECT_EQ(folderNames(out), std::set<std::string>{"taken.mp4"});
    EXPECT_THROW(PellamEditingCopy::normalizeVideo(source, folder / "nowhere" / "copy.mp4", ffmpeg),
                 PellamEditingCopyError);
}

TEST_F(EditingCopy, AStopEndsFFmpegAndLeavesNothing) {
    const fs::path source = make("long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=960x540:rate=30:duration=40", "-c:v",
                                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    std::stop_source stop;
    // The worker writes failure and finished without a lock. That holds because the test reads
    // them after join, which orders the writes before the reads.
    std::optional<FFmpegProcessError> failure;
    bool finished = false;
    std::thread worker([&] {
        try {
            PellamEditingCopy::normalizeVideo(source, out / "long-copy.mp4", ffmpeg, stop.get_token());
        } catch (const FFmpegProcessError& error) {
            failure = error;
        }
        finished = true;
    });
    // Once ffmpeg has begun to write its hidden file, the stop comes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The hidden file in out is the sign that ffmpeg is at work. After 30 seconds the wait ends
    // anyway, so a run that never writes makes the test fail instead of hang.
    while (folderNames(out).empty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    worker.join();
    EXPECT_TRUE(finished);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FFmpegProcessError::Kind::cancelled);
    // The clock started just before the stop was requested and is read after join, so the 5
    // seconds cover both the end of ffmpeg and the cleanup.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5)) << "ffmpeg did not run on";
    EXPECT_TRUE(folderNames(out).empty());
    // A stop before the start runs nothing.
    std::stop_source early;
    // The token is already stopped when the call begins, which must give the same error type and
    // leave no file.
    early.request_stop();
    EXPECT_THROW(PellamEditingCopy::normalizeVideo(source, out / "x.mp4", ffmpeg, early.get_token()), FFmpegProcessError);
    EXPECT_TRUE(folderNames(out).empty());
}

TEST(EditingCopyNote, NamesTheOriginalsContainerAndThisComputer) {
    EXPECT_EQ(PellamEditingCopy::importNote("/x/Generated/clip.webm"),
              "Original WebM bytes are preserved. file is an H.264/AAC editing copy because this computer cannot play "
              "this WebM; import the copy using its measured geometry/duration.");
    // The container's name follows the extension in either case: .WEBM still reads WebM, and .mov
    // reads MOV.
    EXPECT_NE(PellamEditingCopy::importNote("/x/CLIP.WEBM").find("cannot play this WebM;"), std::string::npos);
    EXPECT_NE(PellamEditingCopy::importNote("/x/clip.mov").find("cannot play this MOV;"), std::string::npos);
}

}  // namespace
