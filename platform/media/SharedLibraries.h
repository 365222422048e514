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
    // Opens every soname in order, each bound now and kept local; from the folder named by
    // ORVIK_MEDIA_LIBRARIES when that is set (tests name an empty one), else the system's. A failure
    // is kept: every later look-up reports it again instead of retrying.
    explicit SharedLibraries(std::vector<std::string> sonames);

    // The address of `name` in the library at `index`. Throws MediaReadError when that library set
    // could not be opened or lacks the name.
    void* symbol(std::size_t index, const char* name) const;
    // The same, or null instead of the error.
    void* symbolIfOpen(std::size_t index, const char* name) const noexcept;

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

// A forwarder for a function that frees or resets (returns nothing). Without its library it does
// nothing, as nothing of that library can exist to free: clean-up in destructors must not throw.
#define ORVIK_FORWARD_RELEASE(libraries, index, name, params, args)                                      \
    __attribute__((visibility("hidden"))) void name params {                                             \
        static const auto real = ::platform::media::functionAt<decltype(&::name)>(libraries().symbolIfOpen(index, #name)); \
        if (real) real args;                                                                             \
    }
