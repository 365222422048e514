// The encode queue's runs of ffmpeg (compress, convert from another container, burn subtitles
// in) fed movies with an odd side in every pixel layout people bring, over one set of sizes.
// libx264's 4:2:0 takes no odd side: each file is to come out at the even size just below the
// source's, in 4:2:0, every frame decoding, as ffprobe and ffmpeg read it.
#include "EncodeQueueTestSupport.h"
#include "Tavlen/tests/media/OddSizeMedia.h"
#include "Tavlen/tools/burnin/SubtitleFileSave.h"

using namespace tavlen;
using namespace oddsize;

namespace {

struct QueuePath {
    const char* name;
    const char* suffix;
    ResolutionLimit resolution;
    bool burnIn;
};
const QueuePath kPaths[] = {
    {"compress at the original size", "_compressed", ResolutionLimit::original, false},
    // 480p does not reach a 405-pixel short side: the size stays the source's.
    {"compress under the 480p cap", "_compressed", ResolutionLimit::sd480, false},
    {"burn subtitles in", "_sub", ResolutionLimit::original, true},
};

SubtitleDocumentModel oneCue() {
    SubtitleDocumentModel doc;
    SubtitleCue cue;
    cue.start = 0.1;
    cue.end = 0.9;
    cue.text = "Odd sizes";
    doc.cues = {cue};
    doc.reindex();
    return doc;
}

TEST(EncodeQueueOddSizes, EveryRunWritesTheEvenSizeBelowFromEverySourceLayout) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    mediatest::app();
    for (const QueuePath& path : kPaths) {
        SCOPED_TRACE(path.name);
        const fs::path folder = enctest::scratch(std::string("odd-queue") + path.suffix);
        std::vector<fs::path> inputs;
        std::vector<std::string> names;
        for (const PictureSize size : kSizes)
            for (const SourceLayout& layout : kMovies) {
                const fs::path made = movieFile(layout, size);
                inputs.push_back(folder / made.filename());
                fs::copy_file(made, inputs.back(), fs::copy_options::overwrite_existing);
                names.push_back(sizeName(size) + " " + layout.name);
            }
        auto queue = enctest::makeQueue(path.suffix);
        VideoEncodeSettings settings;
        settings.preset = EncodePreset::veryfast;
        settings.resolution = path.resolution;
        queue->setSettings(settings);
        std::optional<BurnInRequest> burnIn;
        if (path.burnIn) {
            const SubtitleDocumentModel doc = oneCue();
            const fs::path srt = folder / "cue.srt";
            writeSubtitleFile(doc, SubtitleFormat::srt, srt);
            queue->setBurnInFontURL(fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
            burnIn = BurnInRequest{srt, doc, std::nullopt, std::nullopt, false};
        }
        queue->enqueue(inputs, burnIn);
        ASSERT_EQ(queue->items().size(), inputs.size());
        queue->run();
        ASSERT_TRUE(enctest::waitFor([&] { return enctest::allEnded(*queue); }, 300));
        std::size_t i = 0;
        for (const PictureSize size : kSizes)
            for (const SourceLayout& layout : kMovies) {
                (void)layout;
                SCOPED_TRACE(names[i]);
                const EncodeItem& item = queue->items()[i++];
                EXPECT_EQ(item.status, EncodeItem::Status::finished) << item.errorMessage.value_or("");
                if (item.status != EncodeItem::Status::finished) continue;
                const Written got = judge(item.outputURL);
                EXPECT_EQ(got.codec, "h264");
                EXPECT_EQ(got.width, size.width - size.width % 2);
                EXPECT_EQ(got.height, size.height - size.height % 2);
                EXPECT_EQ(got.pixelFormat, "yuv420p");
                EXPECT_GE(got.frames, 24);
                EXPECT_TRUE(got.decodes) << item.outputURL << " does not decode cleanly";
            }
    }
}

}  // namespace
