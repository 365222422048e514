#pragma once
// Codex's config.toml is edited line by line, so that every byte of the other settings stays as
// it was; a real TOML parser then proves the edit: a file it cannot read is never rewritten, and
// an edit it does not read back as exactly the orvik server added or removed is never written.
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::AIClientTOMLCheck {

// Nothing when `text` is a TOML document, else the parser's reason and its line.
std::optional<std::string> problem(std::string_view text);

// Whether `after` holds the settings of `before` with only "mcp_servers" → "orvik" changed: gone
// when `command` is nothing, else exactly {command = the command, default_tools_approval_mode =
// "approve"}. Both texts must parse.
bool changesOnlyServer(std::string_view before, std::string_view after, const std::optional<std::string>& command);

}  // namespace tavlen::AIClientTOMLCheck
