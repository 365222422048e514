#include "Tavlen/cloud/key/PellamMachineID.h"

#include "platform/text/Spaces.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <system_error>

namespace tavlen {

namespace {

// The id is one short line; anything longer is not a machine id.
constexpr std::size_t kMostIDBytes = 256;

std::optional<std::string> firstLine(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    // Read no more than an id can take: the file is read before anything knows its size.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string head(kMostIDBytes + 1, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::string line = head.substr(0, head.find('\n'));
    if (line.size() > kMostIDBytes) return std::nullopt;
    std::string trimmed(platform::text::trimWhiteSpace(line));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

std::optional<std::string> platformUUID(const std::filesystem::path& file) {
    if (auto id = firstLine(file)) return id;
    if (file == "/etc/machine-id") return firstLine("/var/lib/dbus/machine-id");
    return std::nullopt;
}

std::string machineIdentifier(std::string_view uuid) {
    std::string text(platform::text::trimWhiteSpace(uuid));
    // ASCII only, whatever the process locale (a Turkish one keeps "i" as it is).
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    text += kPellamMachineSalt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    hex.reserve(length * 2);
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

const std::optional<std::string>& pellamMachineIdentifier() {
    static const std::optional<std::string> id = [] () -> std::optional<std::string> {
        const auto uuid = platformUUID();
        if (!uuid) return std::nullopt;
        return machineIdentifier(*uuid);
    }();
    return id;
}

}  // namespace tavlen
