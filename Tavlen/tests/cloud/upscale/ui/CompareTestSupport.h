#pragma once
// What the compare window's tests share: small lossless movies made with ffmpeg (every frame
// different, stored as BGRA so a decoded frame's bytes can be set beside ffmpeg's own), the
// frame ffmpeg decodes at a time, and a silent sound output.
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "platform/audio/AudioOutput.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tavlen::comparetest {

// The original: 17 s at 10 fps, 96 × 54, with a sine tone; the upscaled stretch: its 12.5 s to
// 16.5 s at twice the size (4 s, no sound).
inline constexpr double kOffset = 12.5;
inline constexpr double kRate = 10;

struct Movies {
    std::filesystem::path original;
    std::filesystem::path upscaled;
};

inline const Movies& movies() {
    static const Movies made = [] {
        Movies m;
        m.original = mediatest::cachedMedia(
            "compare-original-96x54-10fps-17s.mkv",
            {"-f", "lavfi", "-i", "testsrc2=size=96x54:rate=10:duration=17", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=48000:duration=17", "-c:v", "ffv1", "-pix_fmt", "bgra", "-c:a",
             "pcm_s16le"});
        m.upscaled = mediatest::cachedMedia(
            "compare-upscaled-192x108-10fps.mkv",
            {"-ss", "12.5", "-i", m.original.string(), "-t", "4", "-vf", "scale=192:108:flags=neighbor", "-an",
             "-c:v", "ffv1", "-pix_fmt", "bgra"});
        return m;
    }();
    return made;
}

// The MD5 of the frame ffmpeg shows at `seconds` of `file` (an input seek, one frame, as BGRA).
inline std::string ffmpegFrameMD5(const std::filesystem::path& file, double seconds) {
    std::ostringstream at;
    at.imbue(std::locale::classic());
    at << seconds;
    const auto result = mediatest::runTool({"ffmpeg", "-v", "error", "-ss", at.str(), "-i", file.string(),
                                            "-map", "0:v:0", "-frames:v", "1", "-pix_fmt", "bgra", "-f", "framemd5", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') last = line;
    const auto comma = last.rfind(',');
    if (comma == std::string::npos) return {};
    std::string md5 = last.substr(comma + 1);
    md5.erase(0, md5.find_first_not_of(' '));
    return md5;
}

// The MD5 of a shown frame's pixels, row by row without padding (BGRA in memory).
inline std::string imageMD5(const QImage& image) {
    if (image.isNull()) return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return hash.result().toHex().toStdString();
}

inline std::unique_ptr<platform::audio::AudioOutput> silentOutput() {
    return platform::audio::AudioOutput::silent(512);
}

}  // namespace tavlen::comparetest
