// Burned outputs of the burn-in queue judged by ffprobe (codec, duration, picture size) and by
// a frame at a cue's middle, which differs from the source only where the cue's text stands.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/tools/burnin/SubtitleFileSave.h"

#include <QImage>

#include <cmath>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

// Burns two cues into a generated clip through the encode queue and judges the output from
// outside, by its stream facts and its pixels. frameAt takes a still from source and output at the
// same moment, differingBox reduces the pair to the rectangle where they differ, and the test
// checks where that rectangle lies. The order matters: the queue must have probed the video before
// it runs, and the job must have finished before a frame is taken from its output.
fs::path frameAt(const fs::path& video, double t, const fs::path& out) {
    auto r = mediatest::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-ss", std::to_string(t), "-i",
                                 video.string(), "-frames:v", "1", out.string()},
                                true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return out;
}

// The box of pixels that differ clearly between the two pictures.
QRect differingBox(const QImage& a, const QImage& b, int threshold) {
    // Starts as a null rectangle, which united() ignores, so the first differing pixel sets the
    // box and two like pictures return an empty one.
    QRect box;
    // The loops follow the size of a, so both pictures must be equally large; the test asserts
    // this for the cue frames before it calls.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The largest of the three channel differences decides. The source colour (51, 102,
            // 153) against (61, 110, 160) gives 10, far below a threshold of 48, while white text
            // against it gives 204.
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > threshold) box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

}  // namespace

TEST(BurnInJudge, TheQueueBurnsTheCuesIntoTheirPlaceAndNowhereElse) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    mediatest::app();
    const fs::path folder = enctest::scratch("orvik-burnin-judge");
    const fs::path source = folder / "talk.mp4";
    // A single flat colour for four seconds, so a clear difference between source and output can
    // hardly be anything but text.
    enctest::make(source, {"-f", "lavfi", "-i", "color=c=0x336699:s=640x360:r=25:d=4", "-f", "lavfi", "-i",
                           "sine=f=440:d=4", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "10", "-pix_fmt",
                           "yuv420p", "-c:a", "aac", "-shortest"});
    SubtitleDocumentModel doc;
    SubtitleCue first, second;
    // The cues run from 0.5 to 1.5 and from 2.5 to 3.5, which leaves a gap around 2.0 for the
    // check that nothing is drawn there.
    first.start = 0.5;
    first.end = 1.5;
    first.text = "Burned into the picture";
    second.start = 2.5;
    second.end = 3.5;
    second.text = "字幕 second line";
    doc.cues = {first, second};
    doc.reindex();
    const fs::path srt = folder / "talk.srt";
    writeSubtitleFile(doc, SubtitleFormat::srt, srt);

    auto queue = enctest::makeQueue("_sub");
    VideoEncodeSettings settings;
    settings.preset = EncodePreset::veryfast;
    queue->setSettings(settings);
    BurnInStyle style = queue->burnInStyle();
    // Font and position are fixed here because the checks on the box below rely on a centred line
    // at the bottom.
    style.fontName = "DejaVu Sans";
    style.position = SubtitlePosition::bottomCenter;
    queue->setBurnInStyle(style);
    queue->setBurnInFontURL(fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    queue->enqueue({source}, BurnInRequest{srt, doc, std::nullopt, std::nullopt, false});
    // The job's info is filled in after enqueue returns, so the test waits for it before starting
    // the queue.
    ASSERT_TRUE(enctest::waitFor([&] { return queue->items()[0].info.has_value(); }, 60));
    queue->run();
    ASSERT_TRUE(enctest::waitFor([&] { return enctest::allEnded(*queue); }, 120));
    const EncodeItem& item = queue->items()[0];
    ASSERT_EQ(item.status, EncodeItem::Status::finished) << item.errorMessage.value_or("");
    // The name is the source's stem plus the suffix given to makeQueue, in the source's folder.
    EXPECT_EQ(item.outputURL, folder / "talk_sub.mp4");

    const nlohmann::json probed = enctest::probe(item.outputURL);
    const nlohmann::json video = enctest::stream(probed, "video");
    EXPECT_EQ(video.value("codec_name", ""), "h264");
    EXPECT_EQ(video.value("width", 0), 640);
    EXPECT_EQ(video.value("height", 0), 360);
    EXPECT_NEAR(std::stod(probed["format"].value("duration", "0")), 4.0, 0.1);
    EXPECT_EQ(enctest::stream(probed, "audio").value("codec_name", ""), "aac");

    for (const SubtitleCue& c : doc.cues) {
        // Halfway through each cue, at 1.0 and 3.0 seconds, well away from the moments when the
        // text appears and goes.
        const double middle = (c.start + c.end) / 2;
        SCOPED_TRACE(c.text);
        const QImage before(QString::fromStdString(frameAt(source, middle, folder / "before.png").string()));
        const QImage after(QString::fromStdString(frameAt(item.outputURL, middle, folder / "after.png").string()));
        ASSERT_EQ(before.size(), after.size());
        // Both pictures are brought to one pixel format before comparing. The threshold of 48
        // leaves room for the small colour changes of a second lossy encode.
        const QRect box = differingBox(before.convertToFormat(QImage::Format_RGB32),
                                       after.convertToFormat(QImage::Format_RGB32), 48);
        // Must hold before the position checks, which mean nothing for an empty box.
        ASSERT_FALSE(box.isEmpty()) << "the text shows";
        // A bottom-centred line: in the lower part of the picture, around its middle.
        EXPECT_GT(box.top(), 360 / 2);
        // The picture is 640 wide, so its middle is 320, and the text may be off by less than 40
        // pixels.
        EXPECT_LT(std::abs(box.center().x() - 320), 40);
        EXPECT_GT(box.width(), 60);
    }
    // Between the cues the picture is the source's.
    const QImage before(QString::fromStdString(frameAt(source, 2.0, folder / "gap-before.png").string()));
    const QImage after(QString::fromStdString(frameAt(item.outputURL, 2.0, folder / "gap-after.png").string()));
    EXPECT_TRUE(differingBox(before.convertToFormat(QImage::Format_RGB32), after.convertToFormat(QImage::Format_RGB32), 48)
                    .isEmpty());
}
