#include "mcp-kit/MCPProvider.h"

#include "mcp-kit/JSONValue.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mcpkit {

std::string_view rawValue(MCPProvider provider) noexcept {
    switch (provider) {
        case MCPProvider::pellam: return "pellam";
    }
    return "";
}

std::optional<MCPProvider> providerFromRaw(std::string_view raw) noexcept {
    for (MCPProvider provider : kAllProviders)
        if (rawValue(provider) == raw) return provider;
    return std::nullopt;
}

MCPProviderSet allProviders() { return MCPProviderSet(kAllProviders.begin(), kAllProviders.end()); }

namespace MCPProviderMarker {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Writes to a temporary file beside the destination and renames it into place, so a reader
// sees the old file or the whole new one.
void writeAtomically(const std::string& path, const std::string& bytes) {
    const std::filesystem::path destination(path);
    std::string temporary =
        (destination.parent_path() / ("." + destination.filename().string() + ".partial-XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throwErrno("cannot create a temporary file beside " + path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            errno = error;
            throwErrno("cannot write " + path);
        }
        written += static_cast<std::size_t>(n);
    }
    ::fchmod(fd, 0644);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        throwErrno("cannot write " + path);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        throwErrno("cannot move the new file into place at " + path);
    }
}

}  // namespace

std::string url(std::string_view bundleIdentifier, std::string_view home) {
    std::string dataHome;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        dataHome = xdg;
    else
        dataHome = std::string(home) + "/.local/share";
    return dataHome + "/" + std::string(bundleIdentifier) + "/" + std::string(fileName);
}

MCPProviderSet read(const std::string& path) noexcept {
    MCPProviderSet providers;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) return providers;
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) return providers;
        const JSONValue marker = JSONValue::decode(bytes);
        const JSONValue* list = marker["providers"];
        if (list == nullptr || list->arrayValue() == nullptr) return providers;
        for (const JSONValue& element : *list->arrayValue())
            if (const std::string* raw = element.stringValue())
                if (const auto provider = providerFromRaw(*raw)) providers.insert(*provider);
    } catch (...) {
        return {};
    }
    return providers;
}

bool write(const MCPProviderSet& providers, const std::string& path) {
    std::error_code ec;
    if (read(path) == providers && std::filesystem::exists(path, ec)) return false;
    // std::set keeps the enumeration order; the file lists raw values sorted by text.
    std::vector<std::string> names;
    for (MCPProvider provider : providers) names.emplace_back(rawValue(provider));
    std::sort(names.begin(), names.end());
    JSONValue::Array list(names.begin(), names.end());
    const std::string bytes = JSONValue::object({{"providers", JSONValue(std::move(list))}}).encodedData();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    writeAtomically(path, bytes);
    return true;
}

}  // namespace MCPProviderMarker

}  // namespace mcpkit
