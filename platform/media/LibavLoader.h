#pragma once
// FFmpeg's libraries are opened on the first libav call rather than at process start: they pull in
// well over a hundred codec libraries whose loading and relocation would delay the first window.
// LibavLoader.cpp defines the libav functions this tree calls, each forwarding to the real one.
// These are its two steps, open for tests. Both throw MediaReadError naming what is missing.
#include <string>

namespace platform::media::libav {

// dlopen's handle of the shared library `soname` (e.g. "libavcodec.so.59"), bound now and kept local.
void* openLibrary(const std::string& soname);

// The address of `name` in `library` (a handle from openLibrary, which was opened as `soname`).
void* findSymbol(void* library, const std::string& soname, const char* name);

}  // namespace platform::media::libav
