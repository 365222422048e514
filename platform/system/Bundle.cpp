/*
 * Finds the program's files from the location of its running executable, looking at the disk anew
 * on each call.
 */
#include "platform/system/Bundle.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::Bundle {

std::string shortVersion() { return ORVIK_VERSION; }

fs::path executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Without a readable link the current folder stands in, so lookups still have a starting
    // point.
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

std::optional<fs::path> helper(const std::string& name) {
    fs::path p = executableFolder() / name;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
    return std::nullopt;
}

std::vector<fs::path> resourceFolders() {
    std::vector<fs::path> out;
    std::error_code ec;
    // For an executable in /opt/x/bin the first candidate is /opt/x/share/orvik; it wins over the
    // build's folder in resource().
    for (fs::path p : {executableFolder().parent_path() / "share" / "orvik", fs::path(ORVIK_SOURCE_RESOURCES)}) {
        if (fs::is_directory(p, ec)) out.push_back(p);
    }
    return out;
}

std::optional<fs::path> resource(const std::string& relative) {
    std::error_code ec;
    for (const auto& folder : resourceFolders()) {
        fs::path p = folder / relative;
        if (fs::exists(p, ec)) return p;
    }
    return std::nullopt;
}

}  // namespace platform::Bundle
