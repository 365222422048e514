// The probe of a file's picture track that explains unreadable pictures: existence, codec text
// and decodability, on files made by ffmpeg.
#include "Tavlen/ai/perception/PictureDiagnosis.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/media/MediaAsset.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

constexpr std::uint32_t code(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8 | static_cast<unsigned char>(d);
}

TEST(PictureTrackProbe, FourCharacterTextIsTrimmedAsciiOrAQuestionMark) {
    EXPECT_EQ(fourCharacterText(code('h', 'e', 'v', '1')), "hev1");
    EXPECT_EQ(fourCharacterText(code('a', 'b', 'c', ' ')), "abc");
    EXPECT_EQ(fourCharacterText(code('\t', 'a', 'b', '\t')), "ab");
    EXPECT_EQ(fourCharacterText(code('a', 'b', 'c', '\x80')), "?");
}

TEST(PictureTrackProbe, MissingAudioOnlyAndVideoFiles) {
    const PictureDiagnosis missing = probePictureTrack("/nowhere/at/all.mov");
    EXPECT_EQ(missing, PictureDiagnosis{});

    const PictureDiagnosis sound = probePictureTrack(mediatest::fixtures().audioOnly);
    EXPECT_TRUE(sound.exists);
    EXPECT_FALSE(sound.codec);
    EXPECT_FALSE(sound.decodable);

    const PictureDiagnosis video = probePictureTrack(mediatest::fixtures().h264Audio);
    EXPECT_TRUE(video.exists);
    EXPECT_EQ(video.codec, "avc1");
    EXPECT_EQ(video.decodable, true);

    // A file that is no movie: the probe passes the loading error on; the diagnosis does not.
    EXPECT_THROW(probePictureTrack(mediatest::fixtures().truncated.parent_path()), platform::media::MediaReadError);
}

// HEVC stored as 'hev1' decodes here (libavcodec opens it like 'hvc1'): nothing to explain.
TEST(PictureTrackProbe, AnHev1FileThatDecodesIsNotReportedAsUnreadable) {
    const std::filesystem::path file = mediatest::cachedMedia(
        "picture-probe-hev1.mp4", {"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=10:duration=0.5", "-c:v", "libx265",
                                   "-preset", "ultrafast", "-x265-params", "log-level=error", "-tag:v", "hev1",
                                   "-pix_fmt", "yuv420p"});
    const PictureDiagnosis diagnosis = probePictureTrack(file);
    EXPECT_EQ(diagnosis.codec, "hev1");
    EXPECT_EQ(diagnosis.decodable, true);
    EXPECT_EQ(unreadablePictureMessage(file), std::nullopt);
}

}  // namespace
}  // namespace tavlen
