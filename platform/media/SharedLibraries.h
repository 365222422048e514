#pragma once
// Libraries the media layer opens on first use rather than at process start: FFmpeg's and
// libheif pull in well over a hundred codec libraries whose loading and relocation would delay
// the first window. LibavLoader.cpp and HeifLoader.cpp define the functions this tree calls, each
// forwarding to the real one (ORVIK_FORWARD). Private to platform/media.
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace platform::media {

class SharedLibraries {
public:
    // Opens every soname in order, each bound now and kept local. A failure is kept: every later
    // look-up reports it again instead of retrying.
    explicit SharedLibraries(std::vector<std::string> sonames);

    // The address of `name` in the library at `index`. Throws MediaReadError when that library set
    // could not be opened or lacks the name.
    void* symbol(std::size_t index, const char* name) const;

    // dlopen's handle of `soname`; throws MediaReadError naming it.
    static void* open(const std::string& soname);
    // The address of `name` in `library`, opened as `soname`; throws MediaReadError naming both.
    static void* find(void* library, const std::string& soname, const char* name);

private:
    std::vector<std::string> sonames_;
    std::vector<void*> handles_;
    std::string error_;
};

template <class Function>
Function functionAt(void* symbol) {
    static_assert(sizeof(Function) == sizeof(void*));
    Function f;
    std::memcpy(&f, &symbol, sizeof f);
    return f;
}

}  // namespace platform::media

// Defines the library function `name` (inside extern "C", with the header's exact prototype) as a
// forwarder to the one found in `libraries().symbol(index, ...)`, looked up once; a failed look-up
// throws and is tried again on the next call. The forwarders stay hidden: the application exports
// its symbols (for crash reports), and the libraries opened later must bind to each other, not to
// these.
#define ORVIK_FORWARD(libraries, index, ret, name, params, args)                                         \
    __attribute__((visibility("hidden"))) ret name params {                                              \
        static const auto real = ::platform::media::functionAt<decltype(&::name)>(libraries().symbol(index, #name)); \
        return real args;                                                                                \
    }
