#pragma once
// Optional outside providers that some tools depend on, and the marker file through which
// the application tells the helper which of them are enabled.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace mcpkit {

enum class MCPProvider { pellam };

using MCPProviderSet = std::set<MCPProvider>;

inline constexpr std::array<MCPProvider, 1> kAllProviders{MCPProvider::pellam};

std::string_view rawValue(MCPProvider provider) noexcept;
std::optional<MCPProvider> providerFromRaw(std::string_view raw) noexcept;
MCPProviderSet allProviders();

namespace MCPProviderMarker {

inline constexpr std::string_view fileName = "mcp-providers.json";

// platform::Places::dataHome(<bundle identifier>, home)/mcp-providers.json: the folder the
// application writes it to.
std::string url(std::string_view bundleIdentifier, std::string_view home);

// The providers the file names; the empty set for any problem.
MCPProviderSet read(const std::string& path) noexcept;

// True when written, false when the file already names this set. Throws std::system_error when
// the folder cannot be made, platform::FileError when the file cannot be written; the old file
// stays.
bool write(const MCPProviderSet& providers, const std::string& path);

}  // namespace MCPProviderMarker

}  // namespace mcpkit
