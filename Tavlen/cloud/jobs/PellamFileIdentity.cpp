#include "Tavlen/cloud/jobs/PellamFileIdentity.h"

#include "Tavlen/media/frames/FileIdentityLog.h"
#include "mcp-kit/MCPBridge.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

JSONValue readFileIdentityJSON(const std::filesystem::path& file) {
    // A relative path would name another file in another working folder: the identity always
    // holds the absolute one.
    std::error_code absoluteError;
    const std::filesystem::path absolute = file.empty() ? file : std::filesystem::absolute(file, absoluteError);
    const std::string path = mcpkit::MCPBridge::standardizedPath(absoluteError ? file.string() : absolute.string());

    struct stat attributes {};
    if (path.empty() || ::lstat(path.c_str(), &attributes) != 0) {
        const int code = path.empty() ? ENOENT : errno;
        throw std::filesystem::filesystem_error("could not read the file's attributes", file,
                                                std::error_code(code, std::generic_category()));
    }

    JSONValue::Object identity;
    identity.emplace("path", path);
    // The counts are text: a device or inode number can pass the 2^53 that a JSON number holds
    // exactly.
    identity.emplace("device", std::to_string(static_cast<unsigned long long>(attributes.st_dev)));
    identity.emplace("inode", std::to_string(static_cast<unsigned long long>(attributes.st_ino)));
    identity.emplace("bytes", std::to_string(static_cast<long long>(attributes.st_size)));
    identity.emplace("modified", static_cast<double>(attributes.st_mtim.tv_sec) +
                                     static_cast<double>(attributes.st_mtim.tv_nsec) / 1e9);
    return JSONValue(std::move(identity));
}

// The identity's text, or the failure's code: what a later read must answer again.
std::string fileIdentityJSONAnswer(const std::filesystem::path& file) {
    try {
        return readFileIdentityJSON(file).encodedString();
    } catch (const std::filesystem::filesystem_error& error) {
        return "error " + std::to_string(error.code().value());
    }
}

}  // namespace

mcpkit::JSONValue fileIdentityJSON(const std::filesystem::path& file) {
    if (!FileIdentityLog::isOpen()) return readFileIdentityJSON(file);
    try {
        JSONValue identity = readFileIdentityJSON(file);
        FileIdentityLog::note(&fileIdentityJSONAnswer, file, identity.encodedString());
        return identity;
    } catch (const std::filesystem::filesystem_error& error) {
        FileIdentityLog::note(&fileIdentityJSONAnswer, file, "error " + std::to_string(error.code().value()));
        throw;
    }
}

}  // namespace tavlen
