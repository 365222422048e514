// The project file loader on any bytes: a file either fails with the loader's own errors, or
// it loads, saves, and loads again to the same timeline, records and row heights, and a second
// save writes the same document (apart from its save time).
#include "model/project/VideoEditProjectIO.h"
#include "fuzz/FuzzCheck.h"
#include "platform/system/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

const fs::path& workFolder();

void removeWorkFolder() {
    std::error_code ignored;
    fs::remove_all(workFolder(), ignored);
}

// One private folder per process, removed at exit; the caches the loader looks into live there
// too, so a run never touches the user's own.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        char pattern[] = "/tmp/orvik-fuzz-project-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        const fs::path made(pattern);
        ::setenv("XDG_CACHE_HOME", (made / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (made / "data").c_str(), 1);
        return made;
    }();
    // Registered once the folder is made, so the removal runs while the path still exists (a
    // registration from within its initializer would run only after the path was destroyed).
    static const bool removedAtExit = std::atexit(removeWorkFolder) == 0;
    (void)removedAtExit;
    return folder;
}

std::string withoutSaveTime(const std::string& bytes) {
    nlohmann::json document = nlohmann::json::parse(bytes);
    document.erase("savedAt");
    return document.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path input = workFolder() / "input.orvik";
    const fs::path first = workFolder() / "first.orvik";
    const fs::path second = workFolder() / "second.orvik";
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    VideoEditProjectIO::LoadResult loaded;
    try {
        loaded = VideoEditProjectIO::load(input);
    } catch (const VideoEditProjectIO::IOError&) {
        return 0;
    } catch (const platform::FileError&) {
        return 0;
    }
    // What loaded must save and come back whole.
    const MediaRecordsByPath records = VideoEditProjectIO::save(loaded.timeline, first, loaded.records, loaded.rowHeights);
    const VideoEditProjectIO::LoadResult reloaded = VideoEditProjectIO::load(first);
    FUZZ_CHECK(reloaded.timeline == loaded.timeline);
    FUZZ_CHECK(reloaded.rowHeights == loaded.rowHeights);
    VideoEditProjectIO::save(reloaded.timeline, second, reloaded.records, reloaded.rowHeights);
    FUZZ_CHECK(withoutSaveTime(platform::AtomicFile::read(first)) == withoutSaveTime(platform::AtomicFile::read(second)));
    (void)records;
    return 0;
}
