#include "mcp-kit/MCPUnixSocket.h"

#include "platform/text/Elided.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace mcpkit::MCPUnixSocket {

namespace {

std::string systemText(int error) { return std::strerror(error); }

sockaddr_un address(const std::string& path) {
    if (path.size() > maximumPathBytes)
        throw SocketError("socket path is longer than " + std::to_string(maximumPathBytes) + " bytes: " + path);
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return addr;
}

int newSocket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw SocketError("socket(): " + systemText(errno));
    return fd;
}

// Creates the folder and its missing parents with 0700; existing folders stay as they are.
void makeFolders(const std::string& folder) {
    if (folder.empty()) return;
    std::size_t next = 1;
    for (;;) {
        const std::size_t slash = folder.find('/', next);
        const std::string prefix = folder.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot create the folder " + prefix);
        if (slash == std::string::npos) break;
        next = slash + 1;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot create the folder " + folder);
    if (!S_ISDIR(info.st_mode))
        throw std::system_error(ENOTDIR, std::generic_category(), "cannot create the folder " + folder);
}

}  // namespace

namespace {

timeval timeOf(double seconds) {
    timeval tv{};
    if (!(seconds > 0)) seconds = 0;  // NaN too
    if (seconds > 86400) seconds = 86400;
    tv.tv_sec = static_cast<time_t>(seconds);
    tv.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
    // A zero time-out would mean none at all.
    if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1000;
    return tv;
}

}  // namespace

int connect(const std::string& path, double seconds) {
    const sockaddr_un addr = address(path);
    const int fd = newSocket();
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds > 0 ? std::min(seconds, 86400.0) : 0.0));
    auto fail = [&](const std::string& text) {
        ::close(fd);
        throw SocketError("connect(" + path + "): " + text);
    };
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EINPROGRESS) {
            // Finishes in the background: wait until it is writable, then ask how it went.
            const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            pollfd entry{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&entry, 1, left > 0 ? static_cast<int>(std::ceil(left * 1000)) : 0);
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                ::close(fd);
                throw ConnectTimeout("connect(" + path + "): timed out");
            }
            int outcome = 0;
            socklen_t length = sizeof outcome;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &length);
            if (outcome != 0) fail(systemText(outcome));
            break;
        }
        // A unix socket whose listener's queue is full refuses a non-blocking connect at
        // once; try again in short steps until the time is up.
        if (error != EAGAIN) fail(systemText(error));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::close(fd);
            throw ConnectTimeout("connect(" + path + "): timed out");
        }
        const auto step = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10));
        ::poll(nullptr, 0, static_cast<int>(std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(step).count())));
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const timeval send = timeOf(seconds);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    // Linux has no SO_NOSIGPIPE: writeLine sends with MSG_NOSIGNAL instead.
    return fd;
}

Occupant occupantOf(const std::string& path) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) return {};
    using Kind = Occupant::Kind;
    if (S_ISLNK(found.st_mode)) {
        std::vector<char> target(4096);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        std::string text = "a link";
        if (length > 0)
            text += " to " + platform::text::shownText(
                                 std::string_view(target.data(), static_cast<std::size_t>(length)), 160);
        struct stat led {};
        if (::stat(path.c_str(), &led) != 0) text += " that leads nowhere";
        return {Kind::link, text};
    }
    if (S_ISSOCK(found.st_mode))
        return found.st_uid == ::geteuid() ? Occupant{Kind::ownSocket, {}}
                                           : Occupant{Kind::foreignSocket, "a socket of another user"};
    if (S_ISREG(found.st_mode)) return {Kind::other, "a file"};
    if (S_ISDIR(found.st_mode)) return {Kind::other, "a folder"};
    if (S_ISFIFO(found.st_mode)) return {Kind::other, "a named pipe"};
    return {Kind::other, "a device"};
}

int listen(const std::string& path) {
    const sockaddr_un addr = address(path);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash));
    // Only a socket file of this user is ours to replace. In a folder that others may write to
    // (the short name in /tmp), anything else under the name is someone else's and stays; a
    // link is not followed, not even to see whether something listens where it leads.
    const Occupant existing = occupantOf(path);
    if (existing.kind != Occupant::Kind::nothing && existing.kind != Occupant::Kind::ownSocket)
        throw SocketError(path + " is taken by something that is not a socket of this user");
    if (existing.kind == Occupant::Kind::ownSocket) {
        bool live = false;
        try {
            ::close(connect(path, 1));
            live = true;
        } catch (const ConnectTimeout&) {
            live = true;  // a listener too busy to accept is still a listener
        } catch (const SocketError&) {
        }
        if (live) throw SocketError("another process is already listening on " + path);
        ::unlink(path.c_str());
    }
    const int fd = newSocket();
    // Linux makes the file with the socket's own mode: it is never open to others, not even
    // between bind and chmod.
    ::fchmod(fd, 0600);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const std::string text = systemText(errno);
        ::close(fd);
        throw SocketError("bind(" + path + "): " + text);
    }
    ::chmod(path.c_str(), 0600);
    struct stat made {};
    if (::lstat(path.c_str(), &made) != 0 || !S_ISSOCK(made.st_mode) || made.st_uid != ::geteuid() ||
        (made.st_mode & 077) != 0) {
        ::close(fd);
        throw SocketError(path + " could not be made private to this user");
    }
    if (::listen(fd, 16) != 0) {
        const std::string text = systemText(errno);
        ::close(fd);
        throw SocketError("listen(" + path + "): " + text);
    }
    return fd;
}

std::optional<int> accept(int listening) noexcept {
    const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return fd;
}

bool peerIsSameUser(int fd) noexcept {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    return credentials.uid == ::getuid();
}

void setTimeouts(int fd, int seconds) noexcept {
    timeval tv{};
    tv.tv_sec = seconds;
    tv.tv_usec = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool waitReadable(int fd, double seconds) noexcept {
    int milliseconds = 0;
    if (seconds > 0) {  // false for NaN
        const double ms = std::trunc(seconds * 1000.0);
        milliseconds = ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
    }
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int result = ::poll(&entry, 1, milliseconds);
        if (result < 0 && errno == EINTR) continue;
        return result != 0;
    }
}

bool peerClosed(int fd) noexcept {
    pollfd entry{fd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, 0);
    } while (result < 0 && errno == EINTR);
    if (result <= 0) return false;
    if ((entry.revents & (POLLERR | POLLHUP)) != 0) return true;
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0;
}

void writeLine(int fd, std::string_view bytes) {
    std::string line;
    line.reserve(bytes.size() + 1);
    line.append(bytes);
    line.push_back('\n');
    writeAll(fd, line);
}

void writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Also a send time-out that ran out with the peer not reading: the system's own text.
            throw SocketError("write: " + systemText(errno));
        }
        written += static_cast<std::size_t>(n);
    }
}

std::optional<std::size_t> writeAvailable(int fd, std::string_view bytes) noexcept {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return std::nullopt;
        }
        written += static_cast<std::size_t>(n);
    }
    return written;
}

namespace {

constexpr std::size_t chunkSize = 65536;

enum class Step { line, more, end, wouldBlock };

// Takes what has arrived, up to one chunk. Each direction of a bridge connection carries one
// line, so bytes after the first line feed of a chunk are dropped: nothing is kept for later.
Step takeChunk(int fd, std::string& gathered, std::size_t maxBytes, std::vector<char>& chunk, int flags) {
    ssize_t n;
    do {
        n = ::recv(fd, chunk.data(), chunk.size(), flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if ((flags & MSG_DONTWAIT) != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::wouldBlock;
        throw SocketError("read: " + systemText(errno));
    }
    if (n == 0) return Step::end;
    const auto count = static_cast<std::size_t>(n);
    if (const void* feed = std::memchr(chunk.data(), '\n', count)) {
        gathered.append(chunk.data(), static_cast<std::size_t>(static_cast<const char*>(feed) - chunk.data()));
        return Step::line;
    }
    gathered.append(chunk.data(), count);
    // Checked only while no line end has arrived: a line whose feed comes in the chunk that
    // carries it past the limit is still returned.
    if (gathered.size() > maxBytes) throw SocketError("message too large");
    return Step::more;
}

}  // namespace

std::optional<std::string> readLine(int fd, std::size_t maxBytes) {
    std::vector<char> chunk(chunkSize);
    std::string gathered;
    for (;;) {
        switch (takeChunk(fd, gathered, maxBytes, chunk, 0)) {
            case Step::line: return gathered;
            case Step::end:
                if (gathered.empty()) return std::nullopt;
                return gathered;
            case Step::more:
            case Step::wouldBlock: break;  // a descriptor time-out is a read failure, thrown above
        }
    }
}

std::optional<std::string> readLine(int fd, std::size_t maxBytes, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::isnan(seconds) || seconds < 0 ? 0 : seconds));
    std::string gathered;
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !waitReadable(fd, left)) throw SocketError("read: " + systemText(EAGAIN));
        switch (readAvailable(fd, gathered, maxBytes)) {
            case LineProgress::complete: return gathered;
            case LineProgress::ended: return std::nullopt;
            case LineProgress::partial: break;
        }
    }
}

LineProgress readAvailable(int fd, std::string& gathered, std::size_t maxBytes) {
    // Called again and again while a line trickles in: one buffer per thread.
    thread_local std::vector<char> chunk(chunkSize);
    for (;;) {
        switch (takeChunk(fd, gathered, maxBytes, chunk, MSG_DONTWAIT)) {
            case Step::line: return LineProgress::complete;
            case Step::end: return gathered.empty() ? LineProgress::ended : LineProgress::complete;
            case Step::wouldBlock: return LineProgress::partial;
            case Step::more: break;
        }
    }
}

}  // namespace mcpkit::MCPUnixSocket
