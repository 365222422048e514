#pragma once
// The one reader and writer of the AI client applications' configuration files: Claude Desktop's
// and Claude Code's JSON files and Codex's config.toml. Readers never fail (a problem reads as
// absent); transformers give the complete new content or refuse; the updates read a file whole,
// keep a one-time backup beside it and replace it atomically, so that everything this system does
// not own survives. A file that cannot be changed safely is left alone with a worded refusal.
// Stateless; called on the main thread.
#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

namespace AIClientConfigFiles {

// A refusal in its final words, shown to the user unchanged (not translated).
struct FormatError : std::exception {
    explicit FormatError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

inline constexpr const char* serverName = "orvik";
inline constexpr const char* allowEntry = "mcp__orvik";
inline constexpr const char* backupSuffix = ".orvik-backup";

// Readers.
// "mcpServers" → "orvik" → "command" of a JSON file's bytes.
std::optional<std::string> serverCommandInJSON(const std::optional<std::string>& bytes);
// Whether "permissions" → "allow" is a list of texts holding `entry` exactly.
bool allowListContains(const std::optional<std::string>& bytes, const std::string& entry);
// The lines of the orvik section of a TOML text, each trimmed of horizontal space.
std::vector<std::string> sectionLines(std::string_view toml);
// The unescaped command path of the orvik section.
std::optional<std::string> serverCommandInTOML(std::string_view toml);

// Transformers: the complete new content, or FormatError.
nlohmann::json jsonObject(const std::optional<std::string>& bytes);
std::string addingServer(const std::string& command, const std::optional<std::string>& bytes);
std::string removingServer(const std::optional<std::string>& bytes);
std::string addingAllowEntry(const std::string& entry, const std::optional<std::string>& bytes);
std::string removingAllowEntry(const std::string& entry, const std::optional<std::string>& bytes);
std::string addingSection(const std::string& command, std::string_view toml);
std::string removingSection(std::string_view toml);

// Updates of a file on disk. Each throws FormatError, or platform::FileError for the file system.
// A symbolic link at `path` is followed: the file it leads to is replaced, keeping its mode, owner
// and group, and the link stays a link.
void updateJSONConfig(const std::string& path, bool connect, const std::string& command);
// Refuses a file that is not UTF-8 or not TOML, and an edit whose result a TOML parser would not
// read as the same settings with only the orvik server added or removed.
void updateTOMLConfig(const std::string& path, bool connect, const std::string& command);
void updateAllowList(const std::string& path, bool add, const std::string& entry);

// The low nine permission bits of the file the path leads to; 0600 when they cannot be read.
unsigned permissionBits(const std::string& path);
// Creates the backup exclusively (an existing one is never replaced) with exactly `permissions`
// as its mode, whatever the umask, and writes all the bytes. Throws platform::FileError.
void writeBackup(std::string_view bytes, const std::string& backupPath, unsigned permissions);

}  // namespace AIClientConfigFiles

}  // namespace tavlen
