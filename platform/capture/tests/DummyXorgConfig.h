#pragma once
// The configuration of an Xorg server on the dummy card with a virtual screen of two outputs side
// by side, each `width` × `height`: the test servers that need two real outputs (RandR monitors
// over two CRTCs, two Qt screens) start from it.
#include <cstdio>
#include <filesystem>

namespace capturetest {

inline bool writeDummyXorgConfig(const std::filesystem::path& file, int width, int height) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    std::fprintf(f,
                 "Section \"Device\"\n  Identifier \"card\"\n  Driver \"dummy\"\n  VideoRam 256000\nEndSection\n"
                 "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\nEndSection\n"
                 "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"card\"\n  Monitor \"monitor\"\n"
                 "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Virtual %d %d\n  EndSubSection\nEndSection\n",
                 2 * width, height);
    return std::fclose(f) == 0;
}

}  // namespace capturetest
