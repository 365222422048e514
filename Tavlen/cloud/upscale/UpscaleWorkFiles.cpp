/*
 * Names, locks and sweeps the work files of upscale runs. A run's id ties its files to its lock,
 * and a sweep tests that lock with flock to tell a live run from a dead one. The sweep has two
 * steps, listing and then removing, and both apply the same tests of name, file type, owner and
 * lock, because a file can change in between.
 */
#include "Tavlen/cloud/upscale/UpscaleWorkFiles.h"

#include "Tavlen/cloud/transfer/PellamTransferLimits.h"
#include "platform/system/Uuid.h"

#include <fcntl.h>
#include <sys/file.h>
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

// Parsing alone is not enough: the id must also equal the text the parsed UUID writes, so only
// that one spelling counts as a run's.
bool isRunID(std::string_view id) {
    if (id.size() != kUuidLength) return false;
    const std::optional<platform::Uuid> uuid = platform::Uuid::fromString(id);
    return uuid && uuid->toString() == id;
}

bool isRunFileName(std::string_view name) {
    if (name.size() <= kUuidLength || !isRunID(name.substr(0, kUuidLength))) return false;
    for (const std::string_view ending : kEndings)
        if (name.substr(kUuidLength) == ending) return true;
    return false;
}

constexpr std::string_view kLockEnding = ".lock";

bool isLockName(std::string_view name) {
    return name.size() == 1 + kUuidLength + kLockEnding.size() && name[0] == '.' &&
           isRunID(name.substr(1, kUuidLength)) && name.substr(1 + kUuidLength) == kLockEnding;
}

// The run id a work file's or lock's name begins with (after the dot of a hidden one).
std::string_view runIDOf(std::string_view name) { return name.substr(name[0] == '.' ? 1 : 0, kUuidLength); }

fs::path lockFile(const fs::path& folder, std::string_view id) {
    return folder / ("." + std::string(id) + std::string(kLockEnding));
}

// Whether a live run (of this or another process) holds the lock of the run `id`.
bool isHeld(const fs::path& folder, std::string_view id) {
    // Opened without O_CREAT, so probing never makes a lock file. A lock that is missing or cannot
    // be opened counts as free.
    const int descriptor = ::open(lockFile(folder, id).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    // flock locks belong to the open file, not the process, so this fresh descriptor also
    // conflicts with a lock held by this very process. Any flock failure counts as held, which
    // keeps the files.
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close(descriptor);  // closing gives back the lock just taken
    return held;
}

// A regular file of this user, seen without following a link.
bool isOwnRegularFile(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == ::geteuid();
}

}  // namespace

RunLock RunLock::take(const fs::path& folder, const std::string& id) {
    fs::path file = lockFile(folder, id);
    // O_EXCL refuses a name that already exists, so a run never adopts another's lock file; the
    // result then holds nothing.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return RunLock({}, -1);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        ::unlink(file.c_str());
        return RunLock({}, -1);
    }
    return RunLock(std::move(file), descriptor);
}

RunLock::RunLock(RunLock&& other) noexcept : file_(std::move(other.file_)), descriptor_(other.descriptor_) {
    // Leaves the moved-from lock empty, otherwise its destructor would delete the lock file and
    // close the descriptor under the new owner.
    other.descriptor_ = -1;
}

// The name is removed while the lock is still held, so no unlocked lock file is left in the folder
// in between.
RunLock::~RunLock() {
    if (descriptor_ < 0) return;
    ::unlink(file_.c_str());
    ::close(descriptor_);
}

fs::path defaultFolder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return temp / "TavlenUpscale";
}

bool isWorkFileName(std::string_view name) {
    if (isRunFileName(name) || isLockName(name)) return true;
    // ".<UUID>-out.mp4.part-XXXXXXXX": a download cut off before it was moved into place.
    if (name.size() < 1 + kUuidLength || name[0] != '.') return false;
    const std::size_t marker = name.rfind(".part-");
    // A marker at 0 would make the length below wrap around. For ".<UUID>-out.mp4.part-XXXXXXXX"
    // the marker is 45, and the 44 characters after the dot are the out file's name.
    if (marker == std::string_view::npos || marker < 1) return false;
    const std::string_view target = name.substr(1, marker - 1);
    return isRunFileName(target) && isPellamPartFile(name, target);
}

std::vector<fs::path> left(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    // symlink_status does not follow links, so a folder that is itself a link lists nothing, as
    // does a missing one.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (isWorkFileName(name) && isOwnRegularFile(path) && !isHeld(folder, runIDOf(name))) found.push_back(path);
    }
    return found;
}

void removeLeft(const std::vector<fs::path>& files, const fs::path& folder) {
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        // Paths are compared as written, so `folder` must be spelled as it was for the listing. A
        // run's lock may go before its other files, since a missing lock counts as free.
        if (file.parent_path() != folder || !isWorkFileName(name) || !isOwnRegularFile(file) ||
            isHeld(folder, runIDOf(name)))
            continue;
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

}  // namespace tavlen::UpscaleWorkFiles
