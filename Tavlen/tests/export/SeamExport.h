#pragma once
// The seam the transition export tests judge: two 4 s sources of different pictures made with
// ffmpeg, and clips that use 3 s of each (the first from 0 s at 0 s, the second from 1 s at
// 3 s), so the seam at 3 s has real media on both sides for a transition. The sources, and the
// export of the seam with a given transition, are made once per test run and judged by every
// case that lays the same seam: the folder is handed to the X-session child through
// ORVIK_SEAM_EXPORT_FOLDER, and removed by the process that made it
// (TAVLEN_KEEP_TRANSITION_EXPORT keeps it).

#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "XfadeJudge.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "core/media/FileURL.h"
#include "platform/system/Uuid.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen::testing {

class SeamExport {
public:
    static constexpr double seam = 3;         // the cut, in seconds
    static constexpr double secondStart = 1;  // where the second clip starts in its source

    // The folder of the sources and exports, with both sources made.
    static const std::filesystem::path& folder() {
        static const Folder shared;
        return shared.path;
    }

    static EditClip clip(const std::string& name, double start, double sourceStart) {
        EditClip c;
        c.sourceURL = FileURL::fromPath(folder() / name);
        c.timelineStart = start;
        c.sourceStart = sourceStart;
        c.sourceDuration = 3;
        MediaInfo info;
        info.duration = 4;
        info.displaySize = {320, 240};
        info.frameRate = 30;
        c.info = info;
        return c;
    }

    // The seam's two clips at the sources' frame rate, so frames pair one to one.
    static TimelineState state() {
        TimelineState s;
        s.frameRate = ProjectFrameRate::fps30;
        s.mainClips = {clip("a.mp4", 0, 0), clip("b.mp4", seam, secondStart)};
        return s;
    }

    // The export of `s`, a seam laid as `state()` with a transition after its first clip: made
    // the first time that transition and length are asked for, the same file afterwards.
    // Nothing (with a failed expectation) when the export fails.
    static std::optional<std::filesystem::path> exported(const TimelineState& s) {
        namespace fs = std::filesystem;
        const TimelineState plain = state();
        EXPECT_EQ(s.mainClips.size(), 2u);
        if (s.mainClips.size() != 2) return std::nullopt;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(s.mainClips[i].sourceURL, plain.mainClips[i].sourceURL);
            EXPECT_DOUBLE_EQ(s.mainClips[i].timelineStart, plain.mainClips[i].timelineStart);
            EXPECT_DOUBLE_EQ(s.mainClips[i].sourceStart, plain.mainClips[i].sourceStart);
        }
        const EditClip& first = s.mainClips[0];
        const std::string key = std::string(rawValue(first.transitionAfter)) + "-" +
                                std::to_string(std::lround(first.transitionDuration * 1000));
        const fs::path done = folder() / ("export-" + key + ".mp4");
        if (fs::exists(done)) return done;

        VideoEditExporter::Request request;
        request.state = std::make_shared<const TimelineState>(s);
        request.encode.preset = "veryfast";
        request.output = folder() / ("partial-" + key + ".mp4");
        request.workRoot = folder() / ("work-" + key);
        fs::create_directories(request.workRoot);
        VideoEditExporter exporter(QString::fromStdString((folder() / "settings.ini").string()));
        FFmpegRuntime runtime;
        runtime.url = mediatest::ffmpegPath();
        exporter.start({1, "Judge"}, runtime, request);
        QElapsedTimer clock;
        clock.start();
        while (exporter.isExporting() && clock.elapsed() < 240000)
            tavlen::testing::turnEvents(50);
        EXPECT_FALSE(exporter.isExporting()) << "the export of " << key << " did not end";
        EXPECT_FALSE(exporter.errorMessage()) << exporter.errorMessage().value_or("");
        if (exporter.isExporting() || exporter.errorMessage() || !fs::exists(request.output)) return std::nullopt;
        fs::rename(request.output, done);  // whole, so a later case never reads half a file
        return done;
    }

    // The mean luma difference of `exported` from a reference graph over the two sources.
    static double meanDifference(const std::filesystem::path& exported, const std::string& reference, double from,
                                 double to) {
        return meanLumaDifference(exported, folder() / "a.mp4", folder() / "b.mp4", reference, from, to);
    }

private:
    static constexpr const char* kFolderVariable = "ORVIK_SEAM_EXPORT_FOLDER";

    struct Folder {
        std::filesystem::path path;
        bool owned = false;
        Folder() {
            namespace fs = std::filesystem;
            if (const char* handed = std::getenv(kFolderVariable); handed && fs::is_directory(handed)) {
                path = handed;
            } else {
                path = fs::temp_directory_path() / ("orvik-seam-export-" + platform::Uuid::random().toString());
                fs::create_directories(path);
                owned = true;
                ::setenv(kFolderVariable, path.c_str(), 1);
            }
            make("a.mp4", "testsrc2=s=320x240:r=30:d=4");
            make("b.mp4", "smptehdbars=s=320x240:r=30:d=4");
        }
        ~Folder() {
            std::error_code ec;
            if (owned && std::getenv("TAVLEN_KEEP_TRANSITION_EXPORT") == nullptr) std::filesystem::remove_all(path, ec);
        }
        void make(const std::string& name, const std::string& source) const {
            namespace fs = std::filesystem;
            if (fs::exists(path / name)) return;
            const fs::path partial = path / ("partial-" + name);
            mediatest::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                                "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
                                partial.string()});
            std::error_code ec;
            fs::rename(partial, path / name, ec);
        }
    };
};

}  // namespace tavlen::testing
