#include "mcp-kit/MCPUnixSocket.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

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

int connect(const std::string& path) {
    const sockaddr_un addr = address(path);
    const int fd = newSocket();
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const std::string text = systemText(errno);
        ::close(fd);
        throw SocketError("connect(" + path + "): " + text);
    }
    // Linux has no SO_NOSIGPIPE: writeLine sends with MSG_NOSIGNAL instead.
    return fd;
}

int listen(const std::string& path) {
    const sockaddr_un addr = address(path);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash));
    bool live = false;
    try {
        ::close(connect(path));
        live = true;
    } catch (const SocketError&) {
    }
    if (live) throw SocketError("another process is already listening on " + path);
    ::unlink(path.c_str());
    const int fd = newSocket();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const std::string text = systemText(errno);
        ::close(fd);
        throw SocketError("bind(" + path + "): " + text);
    }
    ::chmod(path.c_str(), 0600);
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
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::send(fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SocketError("write: " + systemText(errno));
        }
        written += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> readLine(int fd, std::size_t maxBytes) {
    constexpr std::size_t chunkSize = 65536;
    std::vector<char> chunk(chunkSize);
    std::string gathered;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SocketError("read: " + systemText(errno));
        }
        if (n == 0) {
            if (gathered.empty()) return std::nullopt;
            return gathered;
        }
        const auto count = static_cast<std::size_t>(n);
        const void* feed = std::memchr(chunk.data(), '\n', count);
        if (feed != nullptr) {
            gathered.append(chunk.data(), static_cast<const char*>(feed) - chunk.data());
            return gathered;
        }
        gathered.append(chunk.data(), count);
        if (gathered.size() > maxBytes) throw SocketError("message too large");
    }
}

}  // namespace mcpkit::MCPUnixSocket
