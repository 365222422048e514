#include "platform/media/MediaAsset.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/media/StillImageReader.h"
#include "platform/media/VideoFrameReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

bool ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class MediaAssetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/orvik-asset-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-f", "lavfi", "-i",
                            "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a", "aac",
                            "-shortest", (dir / "movie.mp4").string()}));
        ASSERT_TRUE(ffmpeg({"-i", (dir / "movie.mp4").string(), "-c", "copy", "-metadata:s:v", "rotate=90",
                            (dir / "rotated.mp4").string()}));
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1", (dir / "cover.png").string()}));
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-i", (dir / "cover.png").string(), "-map", "0",
                            "-map", "1", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic",
                            (dir / "song.mp3").string()}));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    static fs::path dir;
};
fs::path MediaAssetTest::dir;

}  // namespace

TEST_F(MediaAssetTest, MovieFacts) {
    AssetFacts a = loadAsset(dir / "movie.mp4");
    EXPECT_NEAR(a.duration, 2.0, 0.05);
    ASSERT_EQ(a.videoTracks.size(), 1u);
    EXPECT_EQ(a.videoTracks[0].naturalWidth, 160);
    EXPECT_EQ(a.videoTracks[0].nominalFrameRate, 25);
    EXPECT_EQ(a.videoTracks[0].mediaSubtype, 0x61766331u);  // 'avc1'
    ASSERT_EQ(a.audioTracks.size(), 1u);
    EXPECT_EQ(a.audioTracks[0].mediaSubtype, 0x6D703461u);  // 'mp4a'

    AssetFacts r = loadAsset(dir / "rotated.mp4");
    const auto& v = r.videoTracks.at(0);
    EXPECT_NEAR(std::fabs(v.a * 160 + v.c * 90), 90, 1e-6);
    EXPECT_NEAR(std::fabs(v.b * 160 + v.d * 90), 160, 1e-6);
}

namespace {

// What ffprobe, reading the whole stream info, says of the file's first stream of a kind: the
// value of one entry, empty when there is no such stream.
std::string probed(const fs::path& file, const std::string& streams, const std::string& entry) {
    const std::string command = "ffprobe -v error -select_streams " + streams + ":0 -show_entries " + entry +
                                " -of default=noprint_wrappers=1:nokey=1 '" + file.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out.substr(0, out.find('\n'));
}

double rational(const std::string& text) {
    const auto slash = text.find('/');
    const double num = std::atof(text.substr(0, slash).c_str());
    const double den = slash == std::string::npos ? 1 : std::atof(text.substr(slash + 1).c_str());
    return den > 0 ? num / den : 0;
}

}  // namespace

// A file's facts are read from its header where the header states them all, and from its first
// frames otherwise; either way they are what ffprobe finds reading the stream info.
TEST_F(MediaAssetTest, FactsOfEveryContainerAreWhatTheStreamInfoSays) {
    struct Case {
        const char* name;
        std::vector<std::string> codec;
    };
    const std::vector<Case> cases = {
        {"h264.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"h264.mov", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"mpeg4.mkv", {"-c:v", "mpeg4", "-c:a", "flac"}},
        {"mpeg2.ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
        {"mjpeg.avi", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}},
        {"fragmented.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags",
                            "frag_keyframe+empty_moov"}},
        {"sound.m4a", {"-vn", "-c:a", "aac"}},
        {"sound.wav", {"-vn", "-c:a", "pcm_s16le"}},
        {"sound.ogg", {"-vn", "-c:a", "flac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=3",
                                         "-f", "lavfi", "-i", "sine=duration=3:sample_rate=44100"};
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        args.insert(args.end(), {"-g", "15", "-shortest", file.string()});
        ASSERT_TRUE(ffmpeg(args));
        const AssetFacts facts = loadAsset(file);
        EXPECT_NEAR(facts.duration, std::atof(probed(file, "a", "format=duration").c_str()), 0.05);
        EXPECT_EQ(facts.audioTracks.size(), probed(file, "a", "stream=codec_name").empty() ? 0u : 1u);
        if (probed(file, "v", "stream=codec_name").empty()) {
            EXPECT_TRUE(facts.videoTracks.empty());
            continue;
        }
        ASSERT_EQ(facts.videoTracks.size(), 1u);
        EXPECT_EQ(facts.videoTracks[0].naturalWidth, std::atoi(probed(file, "v", "stream=width").c_str()));
        EXPECT_EQ(facts.videoTracks[0].naturalHeight, std::atoi(probed(file, "v", "stream=height").c_str()));
        const double average = rational(probed(file, "v", "stream=avg_frame_rate"));
        const double rate = average > 0 ? average : rational(probed(file, "v", "stream=r_frame_rate"));
        EXPECT_NEAR(facts.videoTracks[0].nominalFrameRate, rate, 0.01);
    }
}

TEST_F(MediaAssetTest, CoverPicturesAndStillsAreNotVideoTracks) {
    AssetFacts song = loadAsset(dir / "song.mp3");
    EXPECT_TRUE(song.videoTracks.empty());
    EXPECT_EQ(song.audioTracks.size(), 1u);
    EXPECT_THROW(loadAsset(dir / "cover.png"), MediaReadError);
    EXPECT_THROW(loadAsset(dir / "missing.mp4"), MediaReadError);
    EXPECT_FALSE(readVideoSampleTimings(dir / "song.mp3", 60));
}

TEST_F(MediaAssetTest, SampleTimingsStayInTheWindow) {
    auto all = readVideoSampleTimings(dir / "movie.mp4", 60);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 50u);
    int sync = 0;
    for (const auto& s : *all) sync += s.isSync;
    EXPECT_EQ(sync, 5);  // a keyframe every 10 frames
    auto window = readVideoSampleTimings(dir / "movie.mp4", 1.0);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), 25u);
    for (const auto& s : *window) EXPECT_LT(s.presentationTime, 1.0);
}

// Names that no reader may open: libav's open() of a pipe waits for a writer for ever, a device
// never ends, and a file of /proc is made up as it is read. Each reader refuses them at once,
// naming the file and why, and the pipe is never opened.
TEST_F(MediaAssetTest, FilesThatAreNoRegularFileAreRefusedBeforeAnyReaderOpensThem) {
    const fs::path bad = dir / "bad";
    fs::create_directories(bad / "folder.mp4");
    ASSERT_EQ(::mkfifo((bad / "pipe.mp4").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((bad / "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((bad / "pipe.heic").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", bad / "zero.mp4");
    fs::create_symlink("/proc/self/status", bad / "status.mp4");
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"pipe.mp4", "it is a pipe, not a regular file."},
        {"zero.mp4", "it is a device, not a regular file."},
        {"status.mp4", "it is a file the system makes up as it is read (under /proc or /sys), not a saved file."},
        {"folder.mp4", "it is a folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = bad / c.name;
        try {
            loadAsset(file);
            ADD_FAILURE() << "read";
        } catch (const MediaReadError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot open ") + c.name + ": " + c.reason);
        }
        EXPECT_THROW(VideoFrameReader{file}, MediaReadError);
        EXPECT_THROW(AudioSampleReader{file}, MediaReadError);
        EXPECT_FALSE(readVideoSampleTimings(file, 60));
    }
    for (const char* still : {"pipe.png", "pipe.heic", "status.mp4"}) EXPECT_TRUE(readStillImage(bad / still).isNull()) << still;
    EXPECT_TRUE(fs::is_fifo(bad / "pipe.mp4"));
}

// A regular file may name others: a playlist saved as "clip.mp4" whose one segment is a pipe.
// The segment is refused like the pipe itself, and the read ends at once; it never waits in
// open() for a writer (a stuck read is let go by opening the pipe for writing, so the test ends).
TEST_F(MediaAssetTest, AFileThatNamesAPipeIsRefusedWithoutOpeningIt) {
    const fs::path bad = dir / "playlist";
    fs::create_directories(bad);
    ASSERT_EQ(::mkfifo((bad / "seg.ts").c_str(), 0644), 0);
    {
        std::ofstream out(bad / "clip.mp4");
        out << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n"
            << (bad / "seg.ts").string() << "\n#EXT-X-ENDLIST\n";
    }
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        {"asset", [&] { (void)loadAsset(bad / "clip.mp4"); }},
        {"frames", [&] { VideoFrameReader reader{bad / "clip.mp4"}; }},
        {"sound", [&] { AudioSampleReader reader{bad / "clip.mp4"}; }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        auto done = std::async(std::launch::async, [&read] {
            try {
                read();
            } catch (const std::exception&) {
            }
        });
        const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the read waited in the pipe's open()";
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            const int fd = ::open((bad / "seg.ts").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
}

// Where the picture lies on the file's clock: a picture shorter than its sound ends before the
// file does, and one that starts late says where it begins, or, where the header does not
// state it (Matroska), that it is not known: never a start of 0 that is not so.
TEST_F(MediaAssetTest, APicturesTrackTellsWhereItBeginsAndHowLongItLasts) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double start, length, file;
    };
    const std::vector<Case> cases = {
        {"short.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24:duration=3", "-f", "lavfi", "-i", "sine=duration=5",
          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
         0, 3, 5},
        {"late.mkv",
         {"-itsoffset", "1.5", "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=3", "-f", "lavfi", "-i",
          "sine=duration=6", "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
         1.5, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back((dir / c.name).string());
        ASSERT_TRUE(ffmpeg(args));
        const AssetFacts a = loadAsset(dir / c.name);
        ASSERT_EQ(a.videoTracks.size(), 1u);
        EXPECT_NEAR(a.duration, c.file, 0.1);
        const double start = a.videoTracks[0].start;
        if (std::string(c.name) == "short.mp4") ASSERT_TRUE(std::isfinite(start));
        if (!std::isfinite(start)) continue;
        EXPECT_NEAR(start, c.start, 0.05);
        if (std::isfinite(a.videoTracks[0].duration))
            EXPECT_NEAR(a.videoTracks[0].start + a.videoTracks[0].duration, c.start + c.length, 0.1);
    }
}
