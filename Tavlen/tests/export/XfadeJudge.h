#pragma once
// The judge of an exported transition: the mean absolute luma difference, 0...255, between an
// export and a reference that ffmpeg builds from the two sources, over a time window.

#include "Tavlen/tests/media/MediaFixtures.h"

#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tavlen::testing {

// `reference` is a filter graph on inputs 1 (`first`) and 2 (`second`) ending in [r]; the
// export is input 0; the window is `from`...`to` s of both.
inline double meanLumaDifference(const std::filesystem::path& exported, const std::filesystem::path& first,
                                 const std::filesystem::path& second, const std::string& reference, double from,
                                 double to) {
    auto number = [](double x) { return QString::number(x, 'f', 3).toStdString(); };  // no locale
    const std::string window = "trim=start=" + number(from) + ":end=" + number(to) + ",setpts=PTS-STARTPTS,format=gray";
    const std::string graph =
        reference + ";[r]" + window + "[ref];[0:v]" + window + "[ours];[ours][ref]blend=all_mode=difference";
    auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-i", exported.string(), "-i", first.string(), "-i",
                                 second.string(), "-filter_complex", graph, "-f", "rawvideo", "-pix_fmt", "gray",
                                 "pipe:1"});
    EXPECT_EQ(r.exitCode, 0);
    if (r.out.empty()) return 255;
    double sum = 0;
    for (char c : r.out) sum += static_cast<unsigned char>(c);
    return sum / static_cast<double>(r.out.size());
}

// ffmpeg's own `xfade` of `kind` (an xfade transition name) over the seam at `seam` s, the
// outgoing clip running on into its spare `duration` s, and the plain cut; both at `fps`.
inline std::string xfadeReference(const std::string& kind, double seam, double duration, double secondStart,
                                  double secondEnd, int fps = 30) {
    auto number = [](double x) { return QString::number(x, 'f', 3).toStdString(); };
    const std::string prepare = ",setpts=PTS-STARTPTS,fps=" + std::to_string(fps) + ",format=yuv420p,settb=AVTB";
    return "[1:v]trim=start=0:end=" + number(seam + duration) + prepare + "[a];[2:v]trim=start=" +
           number(secondStart) + ":end=" + number(secondEnd) + prepare + "[b];[a][b]xfade=transition=" + kind +
           ":duration=" + number(duration) + ":offset=" + number(seam) + "[r]";
}
inline std::string cutReference(double seam, double secondStart, double secondEnd, int fps = 30) {
    auto number = [](double x) { return QString::number(x, 'f', 3).toStdString(); };
    const std::string prepare = ",setpts=PTS-STARTPTS,fps=" + std::to_string(fps) + ",format=yuv420p,settb=AVTB";
    return "[1:v]trim=start=0:end=" + number(seam) + prepare + "[a];[2:v]trim=start=" + number(secondStart) +
           ":end=" + number(secondEnd) + prepare + "[b];[a][b]concat=n=2:v=1:a=0[r]";
}

}  // namespace tavlen::testing
