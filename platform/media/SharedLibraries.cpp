/*
 * Keeps a set of dynamically loaded libraries and hands out addresses from them by index. The
 * constructor opens the set in order and stores the text of a failure instead of throwing it;
 * symbol() then throws that text and symbolIfOpen() turns it into null. Nothing here closes a
 * handle, so addresses already given out stay valid.
 */
#include "platform/media/SharedLibraries.h"

#include "platform/media/MediaAsset.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace platform::media {

SharedLibraries::SharedLibraries(std::vector<std::string> sonames) : sonames_(std::move(sonames)) {
    const char* folder = std::getenv("ORVIK_MEDIA_LIBRARIES");
    try {
        for (const auto& soname : sonames_)
            handles_.push_back(open(folder && *folder ? (std::filesystem::path(folder) / soname).string() : soname));
    } catch (const MediaReadError& e) {
        error_ = e.what();
    }
}

void* SharedLibraries::symbol(std::size_t index, const char* name) const {
    if (!error_.empty()) throw MediaReadError(error_);
    return find(handles_.at(index), sonames_.at(index), name);
}

void* SharedLibraries::symbolIfOpen(std::size_t index, const char* name) const noexcept {
    if (!error_.empty() || index >= handles_.size()) return nullptr;
    dlerror();
    return dlsym(handles_[index], name);
}

void* SharedLibraries::open(const std::string& soname) {
    // RTLD_NOW resolves undefined functions during this call, so a library that lacks one fails
    // here and not in the middle of later work.
    void* library = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw MediaReadError("Cannot load the media library " + soname + (why ? std::string(": ") + why : std::string(".")));
    }
    return library;
}

void* SharedLibraries::find(void* library, const std::string& soname, const char* name) {
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) throw MediaReadError("The media library " + soname + " has no " + name + ".");
    return symbol;
}

}  // namespace platform::media
