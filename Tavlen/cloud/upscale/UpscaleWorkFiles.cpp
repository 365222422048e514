#include "Tavlen/cloud/upscale/UpscaleWorkFiles.h"

#include "Tavlen/cloud/transfer/PellamTransferLimits.h"
#include "platform/system/Uuid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <system_error>

namespace tavlen::UpscaleWorkFiles {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kEndings{"-in.mp4", "-out.mp4", "-muxed.mp4"};
constexpr std::size_t kUuidLength = 36;

bool isRunFileName(std::string_view name) {
    if (name.size() <= kUuidLength) return false;
    const std::string_view id = name.substr(0, kUuidLength);
    const std::optional<platform::Uuid> uuid = platform::Uuid::fromString(id);
    if (!uuid || uuid->toString() != id) return false;
    for (const std::string_view ending : kEndings)
        if (name.substr(kUuidLength) == ending) return true;
    return false;
}

// A regular file of this user, seen without following a link.
bool isOwnRegularFile(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == ::geteuid();
}

}  // namespace

fs::path defaultFolder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return temp / "TavlenUpscale";
}

bool isWorkFileName(std::string_view name) {
    if (isRunFileName(name)) return true;
    // ".<UUID>-out.mp4.part-XXXXXXXX": a download cut off before it was moved into place.
    if (name.size() < 1 + kUuidLength || name[0] != '.') return false;
    const std::size_t marker = name.rfind(".part-");
    if (marker == std::string_view::npos || marker < 1) return false;
    const std::string_view target = name.substr(1, marker - 1);
    return isRunFileName(target) && isPellamPartFile(name, target);
}

std::vector<fs::path> left(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (isWorkFileName(path.filename().string()) && isOwnRegularFile(path)) found.push_back(path);
    }
    return found;
}

void removeLeft(const std::vector<fs::path>& files, const fs::path& folder) {
    for (const fs::path& file : files) {
        if (file.parent_path() != folder || !isWorkFileName(file.filename().string()) || !isOwnRegularFile(file))
            continue;
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

}  // namespace tavlen::UpscaleWorkFiles
