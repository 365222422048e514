// The two reads of a written recording, judged by ffprobe: the length of a microphone file's
// sound, none for a file without sound or no media at all, and the movie's facts.
#include "Tavlen/editor/workspace/recording/ScreenRecordingProbes.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>

namespace tavlen {
namespace {

using namespace recordingtest;

// Checks ScreenRecordingProbes against ffprobe, an independent reader, on small files generated
// with ffmpeg. This helper runs ffprobe and gives the container's length in seconds, or nothing
// when the tool fails or prints no number. The tests then ask for the length of a sound file, for
// the facts of a movie, and for an empty answer on inputs that have neither.
std::optional<double> ffprobeDuration(const fs::path& file) {
    const auto r = mediatest::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()});
    if (r.exitCode != 0) return std::nullopt;
    double seconds = 0;
    // from_chars ignores the locale and stops at the newline after the number. ffprobe prints N/A
    // for an unknown length, which is no number and so ends as nullopt.
    const auto [end, ec] = std::from_chars(r.out.data(), r.out.data() + r.out.size(), seconds);
    if (ec != std::errc()) return std::nullopt;
    return seconds;
}

TEST(ScreenRecordingProbes, AMicrophoneFileAnswersItsLength) {
    const fs::path mic = mediatest::cachedMedia(
        "recording-mic-12.5s.m4a", {"-f", "lavfi", "-i", "sine=frequency=300", "-t", "12.5", "-ac", "1", "-c:a", "aac"});
    const auto judged = ffprobeDuration(mic);
    ASSERT_TRUE(judged) << "ffprobe could not read the fixture";
    const auto seconds = ScreenRecordingProbes::audioTrackDuration(mic);
    ASSERT_TRUE(seconds);
    // AAC packs sound into frames of 1024 samples, about 23 ms at 44.1 kHz, so the length may be
    // off by a frame or so and is not compared exactly.
    EXPECT_NEAR(*seconds, 12.5, 0.05);
    EXPECT_NEAR(*seconds, *judged, 0.05);
}

TEST(ScreenRecordingProbes, NoSoundNoLength) {
    ScratchFolder folder;
    const fs::path silent = mediatest::cachedMedia(
        "recording-silent-movie.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-t", "1", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    writeFile(folder.at("garbage.m4a"), std::string(2048, '\x42'));
    fs::create_directories(folder.at("folder.m4a"));
    // Four ways to have no sound: a playable movie with only a picture, bytes that are no media, a
    // folder named like a sound file, and a path with nothing behind it. Each has to give an empty
    // answer, not zero and not an exception.
    for (const fs::path& file : {silent, fs::path(folder.at("garbage.m4a")), fs::path(folder.at("folder.m4a")),
                                 fs::path(folder.at("missing.m4a"))})
        EXPECT_FALSE(ScreenRecordingProbes::audioTrackDuration(file).has_value()) << file;
}

TEST(ScreenRecordingProbes, AMovieAnswersItsFactsAndGarbageNone) {
    ScratchFolder folder;
    const fs::path movie = mediatest::cachedMedia(
        "recording-movie-60fps.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=60", "-t", "2", "-c:v",
                                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const auto info = ScreenRecordingProbes::probe(movie, mediatest::ffmpegPath());
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->duration, *ffprobeDuration(movie), 0.05);
    EXPECT_EQ(info->displaySize, (MediaSize{320, 180}));
    EXPECT_NEAR(info->frameRate, 60, 0.01);
    // The fixture is made from a picture source alone, so the movie has no sound track to find.
    EXPECT_FALSE(info->hasAudio);

    writeFile(folder.at("garbage.mov"), std::string(4096, '\x17'));
    EXPECT_FALSE(ScreenRecordingProbes::probe(folder.at("garbage.mov"), mediatest::ffmpegPath()).has_value());
    // Neither a file nor an ffmpeg path is given here, and the answer is still just empty.
    EXPECT_FALSE(ScreenRecordingProbes::probe(folder.at("missing.mov"), std::nullopt).has_value());
}

}  // namespace
}  // namespace tavlen
