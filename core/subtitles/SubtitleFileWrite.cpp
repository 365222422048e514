/*
 * Creates, fills and moves the files used by subtitle export, turning system errors into
 * platform::FileError. A caller takes a name from partialPath(), fills it with writeNew() and then
 * moves it into place.
 */
#include "core/subtitles/SubtitleFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/system/AtomicFile.h"
#include "platform/system/MoveWithoutReplacing.h"
#include "platform/system/Uuid.h"

namespace tavlen::subtitle_files {

namespace fs = std::filesystem;

fs::path partialPath(const fs::path& destination) {
    return destination.parent_path() /
           ("." + destination.filename().string() + ".partial-" + platform::Uuid::random().toString());
}

void writeNew(const fs::path& path, std::string_view data) {
    // O_EXCL makes the open fail if the name exists, so no other file is ever overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw platform::FileError("Could not write " + path.string() + ": " + std::strerror(errno));
    const char* p = data.data();
    std::size_t left = data.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    // Closes even after a failed write, but keeps the first error for the message.
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
        ::unlink(path.c_str());
        throw platform::FileError("Could not write " + path.string() + ": " + std::strerror(err));
    }
}

void moveWithoutReplacing(const fs::path& source, const fs::path& destination) {
    if (const std::error_code error = platform::moveWithoutReplacing(source, destination))
        throw platform::FileError("Could not write " + destination.string() + ": " + error.message());
}

}  // namespace tavlen::subtitle_files
