#include "platform/system/LazyLibrary.h"

#include <dlfcn.h>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::LazyLibrary {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    // The caller expects a function back and has no way to take an error: say why and stop, as
    // the dynamic loader does for a library missing at start-up.
    const std::string text = "orvik: " + what + "\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
    ::_exit(127);
}

struct Preparation {
    Preparation(std::string s, std::function<void()> p) : soname(std::move(s)), prepare(std::move(p)) {}
    std::string soname;
    std::function<void()> prepare;
    std::once_flag done;
};

std::mutex& preparationLock() {
    static auto* m = new std::mutex;
    return *m;
}
// A list, so that a preparation stays where it is while others are added.
std::list<Preparation>& preparations() {
    static auto* list = new std::list<Preparation>;
    return *list;
}
// A preparation may call its own library through a stand-in: that call must not wait for it.
thread_local bool preparing = false;
// Preparations not yet run. Every stand-in's first call looks here, so once all have run it
// costs one load; a preparation counts as run only once it has returned, so a call on another
// thread still waits for it.
std::atomic<int> pendingPreparations{0};

void runPreparationsOfLoaded() {
    if (preparing || pendingPreparations.load(std::memory_order_acquire) == 0) return;
    std::vector<Preparation*> due;
    {
        std::lock_guard guard(preparationLock());
        for (Preparation& p : preparations()) due.push_back(&p);
    }
    for (Preparation* p : due) {
        if (!isLoaded(p->soname)) continue;
        std::call_once(p->done, [p] {
            preparing = true;
            p->prepare();
            preparing = false;
            pendingPreparations.fetch_sub(1, std::memory_order_release);
        });
    }
}

// The folders where the dynamic loader looks for the program's own libraries: its run path,
// LD_LIBRARY_PATH and the system's folders.
std::vector<std::string> programSearchPath() {
    std::vector<std::string> out;
    void* program = ::dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (!program || ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return out;
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    *info = size;
    if (::dlinfo(program, RTLD_DI_SERINFO, info) != 0) return out;
    for (unsigned i = 0; i < info->dls_cnt; ++i) out.emplace_back(info->dls_serpath[i].dls_name);
    return out;
}

// Opens `soname` as a library named at link time would be found. The loader looks in the run
// path of the object that calls dlopen: the stand-ins live in the program, but a dlopen put in
// front of the C library's (AddressSanitizer's) calls from its own, so a library of the
// program's run path is then looked for there by name. Null and the first error when not found.
void* openLibrary(const std::string& soname, std::string& error) {
    // Global, as a library named at link time would be: libraries opened later bind to it.
    if (void* h = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_GLOBAL)) return h;
    const char* first = ::dlerror();
    error = first ? first : "";
    if (soname.find('/') != std::string::npos) return nullptr;
    for (const std::string& folder : programSearchPath())
        if (void* h = ::dlopen((folder + "/" + soname).c_str(), RTLD_LAZY | RTLD_GLOBAL)) return h;
    return nullptr;
}

std::mutex& handlesLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, void*>& handles() {
    static auto* map = new std::map<std::string, void*>;
    return *map;
}

// Once the process has begun to end, a library is no longer opened at once for another thread:
// the loader may already have run the clean-up of the libraries it would bring along, and
// opening it runs their start-up again (libgomp stops the process on that). Such a thread waits
// for the end instead; only if the end has not come after a while (something waits for that
// thread) is the library opened after all. Registered while the program starts, so that this
// runs after the clean-up of everything made later (queues that wait for their threads) and
// just before the loader's.
bool exiting = false;
std::thread::id exitingThread;
[[maybe_unused]] const bool exitWatched = [] {
    std::atexit([] {
        std::lock_guard guard(handlesLock());
        exiting = true;
        exitingThread = std::this_thread::get_id();
    });
    return true;
}();

void waitForTheEnd() { std::this_thread::sleep_for(std::chrono::seconds(10)); }

}  // namespace

void whenLoaded(const std::string& soname, std::function<void()> prepare) {
    {
        std::lock_guard guard(preparationLock());
        preparations().emplace_back(soname, std::move(prepare));
        pendingPreparations.fetch_add(1, std::memory_order_release);
    }
    runPreparationsOfLoaded();
}

void* symbol(const std::string& soname, const std::string& name) {
    void* handle = nullptr;
    {
        std::unique_lock guard(handlesLock());
        void*& h = handles()[soname];
        if (!h && exiting && std::this_thread::get_id() != exitingThread) {
            guard.unlock();
            waitForTheEnd();
            guard.lock();
        }
        std::string error;
        if (!h) h = openLibrary(soname, error);
        if (!h) refuse("cannot load " + soname + (error.empty() ? std::string() : ": " + error));
        handle = h;
    }
    runPreparationsOfLoaded();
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
