/*
 * Turns the environment variables of an automated run into one plain value. read() takes the
 * lookup and the current folder from its caller, so it can run on made-up values;
 * fromEnvironment() supplies the process's own.
 */
#include "Tavlen/dev/DeveloperSwitches.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

// A file URL made of a path: a relative one names a file of the current folder.
fs::path fromCurrentFolder(std::string_view text, const fs::path& currentFolder) {
    fs::path p(text);
    return p.is_absolute() ? p : currentFolder / p;
}

}  // namespace

DeveloperSwitches DeveloperSwitches::read(const std::function<const char*(const char*)>& env,
                                          const fs::path& currentFolder) {
    DeveloperSwitches s;
    if (const char* videos = env("TAVLEN_SMOKE_VIDEO"); videos && *videos) {
        std::vector<fs::path> files;
        std::string_view rest(videos);
        // With "/work" as the current folder, "a.mov::/tmp/b.mov" gives "/work/a.mov" and
        // "/tmp/b.mov".
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view piece = rest.substr(0, colon);
            if (!piece.empty()) files.push_back(fromCurrentFolder(piece, currentFolder));
            // Must leave here: npos + 1 wraps to 0, so nothing would be removed and the loop would
            // never end.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        s.smokeVideos = std::move(files);
    }
    if (const char* project = env("TAVLEN_SMOKE_PROJECT"); project && *project)
        s.smokeProject = fromCurrentFolder(project, currentFolder);
    s.benchmark = env("TAVLEN_BENCH_OUT") != nullptr;
    s.smokeScript = env("TAVLEN_SMOKE_SCRIPT") != nullptr;
    return s;
}

DeveloperSwitches DeveloperSwitches::fromEnvironment() {
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    // When the current folder cannot be read, relative paths are taken from the root.
    return read([](const char* name) { return std::getenv(name); }, ec ? fs::path("/") : here);
}

}  // namespace tavlen
