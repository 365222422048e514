#include "Tavlen/ai/clients/AIClientTOMLCheck.h"

#include <toml++/toml.h>

#include <sstream>

namespace tavlen::AIClientTOMLCheck {

namespace {

// The orvik entry taken out of the document; an "mcp_servers" table left empty goes too, as the
// edit drops its header when it held only orvik.
std::optional<toml::table> takeServer(toml::table& document) {
    toml::table* servers = document["mcp_servers"].as_table();
    if (!servers) return std::nullopt;
    std::optional<toml::table> entry;
    if (toml::table* found = (*servers)["orvik"].as_table()) entry = *found;
    const bool had = servers->contains("orvik");
    servers->erase("orvik");
    if (servers->empty()) document.erase("mcp_servers");
    if (had && !entry) return toml::table{};  // an orvik value that is not a table
    return entry;
}

// Tables compare by their serialised form: a NaN setting equals itself there.
std::string text(const toml::table& table) {
    std::ostringstream out;
    out << table;
    return out.str();
}

}  // namespace

std::optional<std::string> problem(std::string_view text) {
    try {
        auto document = toml::parse(text, std::string_view("config.toml"));
        (void)document;
        return std::nullopt;
    } catch (const toml::parse_error& error) {
        return std::string(error.description()) + " (line " + std::to_string(error.source().begin.line) + ")";
    }
}

bool changesOnlyServer(std::string_view before, std::string_view after, const std::optional<std::string>& command) {
    try {
        toml::table old = toml::parse(before, std::string_view("config.toml"));
        toml::table now = toml::parse(after, std::string_view("config.toml"));
        takeServer(old);
        const std::optional<toml::table> entry = takeServer(now);
        if (text(old) != text(now)) return false;
        if (!command) return !entry;
        if (!entry || entry->size() != 2) return false;
        const std::optional<std::string> written = (*entry)["command"].value<std::string>();
        const std::optional<std::string> approval = (*entry)["default_tools_approval_mode"].value<std::string>();
        return written == command && approval == std::string("approve");
    } catch (const toml::parse_error&) {
        return false;
    }
}

}  // namespace tavlen::AIClientTOMLCheck
