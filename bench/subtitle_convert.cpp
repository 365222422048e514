// links: TavlenCore
// bench_subtitle_convert IN OUT: converts one subtitle file into the format of OUT's extension,
// as a whole process, so that it can be timed against `ffmpeg -i IN OUT`.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "core/subtitles/SubtitleConverter.h"
#include "core/subtitles/SubtitleFormat.h"
#include "platform/system/AtomicFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path in = argv[1];
    const std::filesystem::path out = argv[2];
    const auto to = tavlen::SubtitleFormats::detect(out.string());
    if (!to) {
        std::fprintf(stderr, "%s: not a subtitle file name\n", out.c_str());
        return 2;
    }
    try {
        platform::AtomicFile::write(out, tavlen::SubtitleConverter::convertedContents(in, *to));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
