#include "platform/system/LazyLibrary.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform::LazyLibrary {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    // The caller expects a function back and has no way to take an error: say why and stop, as
    // the dynamic loader does for a library missing at start-up.
    const std::string text = "orvik: " + what + "\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
    ::_exit(127);
}

}  // namespace

void* symbol(const std::string& soname, const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, void*>* handles = new std::map<std::string, void*>;
    void* handle = nullptr;
    {
        std::lock_guard guard(lock);
        void*& h = (*handles)[soname];
        // Global, as a library named at link time would be: libraries opened later bind to it.
        if (!h) h = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_GLOBAL);
        if (!h) {
            const char* error = ::dlerror();
            refuse("cannot load " + soname + (error ? ": " + std::string(error) : std::string()));
        }
        handle = h;
    }
    ::dlerror();
    void* f = ::dlsym(handle, name.c_str());
    if (!f) refuse(soname + " has no function " + name);
    return f;
}

bool isLoaded(const std::string& soname) {
    void* h = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

}  // namespace platform::LazyLibrary

extern "C" void* orvik_lazy_symbol(const char* soname, const char* symbol) {
    return platform::LazyLibrary::symbol(soname, symbol);
}
