/*
 * Runs ffprobe on a file and collects its key=value lines in a small struct for tests to compare.
 * A key that is not printed leaves its field at the default.
 */
#pragma once
// What ffprobe says of a file's first audio stream, for the tests that judge written audio.
#include "Tavlen/tests/media/MediaFixtures.h"

#include <filesystem>
#include <locale>
#include <sstream>
#include <string>

namespace tavlen::audiotest {

struct AudioStreamProbe {
    std::string codec;
    int channels = 0;
    int sampleRate = 0;
    double bitRate = 0;
    // Seconds, taken from the container and not from the stream, so a longer picture can make it
    // exceed the sound's own length.
    double duration = 0;
};

inline AudioStreamProbe probeAudioStream(const std::filesystem::path& file) {
    const auto out = mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                         "stream=codec_name,channels,sample_rate,bit_rate:format=duration", "-of",
                                         "default=noprint_wrappers=1", file.string()});
    AudioStreamProbe p;
    std::istringstream in(out.out);
    in.imbue(std::locale::classic());
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        std::istringstream v(value);
        // Numbers are printed with a decimal point, which a global locale with a comma would
        // misread. Text such as N/A fails to parse and stores 0.
        v.imbue(std::locale::classic());
        if (key == "codec_name") p.codec = value;
        if (key == "channels") v >> p.channels;
        if (key == "sample_rate") v >> p.sampleRate;
        if (key == "bit_rate") v >> p.bitRate;
        if (key == "duration") v >> p.duration;
    }
    return p;
}

}  // namespace tavlen::audiotest
