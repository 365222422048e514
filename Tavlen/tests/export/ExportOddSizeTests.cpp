// The export's ffmpeg run fed movies with an odd side in every pixel layout people bring, over
// one set of sizes: the canvas an odd clip gives is even, so libx264's 4:2:0 takes every export,
// a whole clip and a crop of odd sides alike. ffprobe and a full decode judge each file.
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tests/media/OddSizeMedia.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "core/media/FileURL.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace oddsize;
namespace fs = std::filesystem;

namespace {

// The canvas of a clip's size: each side rounded to the nearest even number.
int evenNearest(int side) { return static_cast<int>(std::round(side / 2.0) * 2); }

struct ExportCase {
    const char* name;
    std::optional<ClipCrop> crop;
};

TEST(ExportOddSizes, EveryClipExportsAtItsEvenCanvasFromEverySourceLayout) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    mediatest::app();
    const fs::path folder = fs::temp_directory_path() / ("export-odd-" + platform::Uuid::random().toString());
    fs::create_directories(folder);
    ClipCrop oddCrop;  // a 0.1 inset on every edge leaves odd source rectangles
    oddCrop.top = oddCrop.bottom = oddCrop.leading = oddCrop.trailing = 0.1;
    const ExportCase cases[] = {{"the whole clip", std::nullopt}, {"a crop", oddCrop}};
    int run = 0;
    for (const ExportCase& c : cases)
        for (const PictureSize size : kSizes)
            for (const SourceLayout& layout : kMovies) {
                SCOPED_TRACE(std::string(c.name) + " of a " + sizeName(size) + " " + layout.name + " source");
                EditClip clip;
                clip.sourceURL = FileURL::fromPath(movieFile(layout, size));
                clip.sourceDuration = 1;
                clip.crop = c.crop;
                clip.info = MediaInfo{};
                clip.info.edit().displaySize = {double(size.width), double(size.height)};
                TimelineState state;
                state.mainClips = std::vector<EditClip>{clip};

                const fs::path work = folder / ("work-" + std::to_string(run));
                fs::create_directories(work);
                VideoEditExporter::Request request;
                request.state = std::make_shared<const TimelineState>(state);
                request.encode.preset = "veryfast";
                request.output = folder / ("out-" + std::to_string(run++) + ".mp4");
                request.workRoot = work;
                VideoEditExporter exporter(QString::fromStdString((work / "settings.ini").string()));
                FFmpegRuntime runtime;
                runtime.url = mediatest::ffmpegPath();
                exporter.start({1, "Odd"}, runtime, request);
                QElapsedTimer clock;
                clock.start();
                while (exporter.isExporting() && clock.elapsed() < 120000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                ASSERT_FALSE(exporter.isExporting());
                EXPECT_FALSE(exporter.errorMessage()) << *exporter.errorMessage();
                if (exporter.errorMessage()) continue;

                const Written got = judge(request.output);
                EXPECT_EQ(got.codec, "h264");
                EXPECT_EQ(got.width, evenNearest(size.width));
                EXPECT_EQ(got.height, evenNearest(size.height));
                EXPECT_EQ(got.pixelFormat, "yuv420p");
                EXPECT_GE(got.frames, 24);
                EXPECT_TRUE(got.decodes) << request.output << " does not decode cleanly";
            }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
