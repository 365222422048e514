#include "Tavlen/ai/files/DocumentText.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/RegularFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tavlen::DocumentText {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& file) {
    int fd = -1;
    try {
        // Checked on the descriptor: a pipe swapped in after the reader's own check still can't
        // hold the thread.
        fd = platform::RegularFile::openForReading(file);
    } catch (const platform::FileError& error) {
        throw ReadError(error.what());
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > mostBytes) {
        ::close(fd);
        throw ReadError("it is larger than Orvik reads at once");
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw ReadError(std::error_code(error, std::generic_category()).message());
        }
        if (n == 0) break;
        // Growing past the limit while it is read counts as being larger.
        if (bytes.size() + static_cast<std::size_t>(n) > mostBytes) {
            ::close(fd);
            throw ReadError("it is larger than Orvik reads at once");
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace tavlen::DocumentText
