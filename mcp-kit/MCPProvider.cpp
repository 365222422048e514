/*
 * Converts providers to and from their text names and stores a set of them in a small JSON marker
 * file. write() first asks read() what the file holds and replaces it only when the set differs or
 * the file is missing.
 */
#include "mcp-kit/MCPProvider.h"

#include "mcp-kit/JSONValue.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mcpkit {

std::string_view rawValue(MCPProvider provider) noexcept {
    switch (provider) {
        case MCPProvider::pellam: return "pellam";
    }
    return "";
}

// Searches kAllProviders with an exact, case-sensitive comparison, so a new enumerator must be
// added both to that array and to rawValue() before its name can be read back.
std::optional<MCPProvider> providerFromRaw(std::string_view raw) noexcept {
    for (MCPProvider provider : kAllProviders)
        if (rawValue(provider) == raw) return provider;
    return std::nullopt;
}

MCPProviderSet allProviders() { return MCPProviderSet(kAllProviders.begin(), kAllProviders.end()); }

namespace MCPProviderMarker {

std::string url(std::string_view bundleIdentifier, std::string_view home) {
    return (platform::Places::dataHome(std::string(bundleIdentifier), std::string(home)) / fileName).string();
}

MCPProviderSet read(const std::string& path) noexcept {
    MCPProviderSet providers;
    // An exception leaving a noexcept function would end the program, so all are caught here, and
    // the result is then a fresh empty set rather than a partly filled one.
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) return providers;
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) return providers;
        const JSONValue marker = JSONValue::decode(bytes);
        const JSONValue* list = marker["providers"];
        if (list == nullptr || list->arrayValue() == nullptr) return providers;
        // Elements that are not strings or name an unknown provider are skipped, and the known
        // ones still count. Repeated names collapse in the set.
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
    // read() returns the empty set for a missing file too, so without the exists() test a first
    // write of an empty set would be skipped.
    if (read(path) == providers && std::filesystem::exists(path, ec)) return false;
    // std::set keeps the enumeration order; the file lists raw values sorted by text.
    std::vector<std::string> names;
    for (MCPProvider provider : providers) names.emplace_back(rawValue(provider));
    std::sort(names.begin(), names.end());
    JSONValue::Array list(names.begin(), names.end());
    const std::string bytes = JSONValue::object({{"providers", JSONValue(std::move(list))}}).encodedData();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    platform::AtomicFile::write(path, bytes);
    return true;
}

}  // namespace MCPProviderMarker

}  // namespace mcpkit
