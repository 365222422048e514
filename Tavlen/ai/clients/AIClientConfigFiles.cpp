/*
 * Connects and disconnects one server entry in configuration files that belong to other programs,
 * and edits a permission list there. The update functions on paths pass a pure text-to-text
 * function to the shared update step, which writes only after that function has returned; a
 * refusal is thrown from inside it and so leaves the disk untouched. JSON is parsed and written
 * out anew, while TOML is edited line by line so that foreign lines keep their bytes, and the
 * result is then compared with the input by a separate check.
 */
#include "Tavlen/ai/clients/AIClientConfigFiles.h"

#include "Tavlen/ai/clients/AIClientTOMLCheck.h"
#include "platform/system/AtomicFile.h"
#include "platform/text/Encodings.h"
#include "platform/text/Spaces.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlen::AIClientConfigFiles {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kNotJSON = "The configuration file is not valid JSON, so Orvik left it alone.";
const char* const kPermissionsNotObject = "\"permissions\" in the settings file is not an object, so Orvik left it alone.";
const char* const kAllowNotList = "\"permissions.allow\" in the settings file is not a list, so Orvik left it alone.";
const char* const kNumberTooLarge =
    "The configuration file holds a number Orvik cannot keep exactly, so Orvik left it alone.";
const char* const kNotUTF8 = "The configuration file is not UTF-8 text, so Orvik left it alone.";
const char* const kEditNotProven =
    "The configuration file names the orvik server in a form Orvik does not edit, so Orvik left it alone.";

// Finds the numbers a parse into doubles would change: whole numbers beyond 64 bits (the parser
// keeps those as doubles) and numbers beyond the double range (they would be written as null).
struct NumberCheck : nlohmann::json_sax<json> {
    bool lossy = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    // The parser hands over a whole number here only when it does not fit 64 bits.
    // 18446744073709551616 has no point or exponent in its raw text and is flagged; 1.5 has a
    // point and passes. Parsing goes on after a find, so that a later syntax error is still
    // noticed.
    bool number_float(number_float_t value, const string_t& raw) override {
        if (!std::isfinite(value) || raw.find_first_of(".eE") == string_t::npos) lossy = true;
        return true;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // This assignment also clears an earlier find: a file with a huge whole number and then a
        // syntax error is reported as invalid JSON.
        lossy = error.id == 406;  // a number beyond the double range ("number overflow")
        return false;
    }
};

// The whole document is laid out anew with two spaces of indent, so the file's own spacing and key
// order are not kept.
std::string serialised(const json& document) {
    // Keys come sorted (the object is a sorted map), "/" is never escaped, UTF-8 stays as it is.
    return document.dump(2, ' ', false, json::error_handler_t::strict);
}

// The line without the carriage return of a CR LF line end, trimmed of horizontal space: a
// file written with CR LF line ends is read like one with LF alone.
std::string_view core(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return platform::text::trimHorizontalSpace(line);
}

// The text after the last line feed is always a line too, even when empty: "a\n" gives "a" and "".
// Joining the lines with line feeds therefore restores the text exactly, which removingSection
// relies on. The views point into the text, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isOwnSection(std::string_view header) { return header == "[mcp_servers.orvik]" || header == "[mcp_servers.\"orvik\"]"; }

// Subtables such as [mcp_servers.orvik.env] belong to the server as well and go with it. The
// comparison is literal, so a header with a comment behind it is not recognised here.
bool isOwnHeader(std::string_view header) {
    return isOwnSection(header) || header.starts_with("[mcp_servers.orvik.") || header.starts_with("[mcp_servers.\"orvik\".");
}

// The search resumes behind each match in the input, so inserted text is never replaced again.
// `from` must not be empty, or start would never advance.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start);
    return out;
}

// The bytes of the file, or nothing when there is none. Only a missing file counts as missing:
// one that exists but cannot be read is an error, never an empty file to write over.
std::optional<std::string> readIfPresent(const std::string& path) {
    std::error_code ec;
    const fs::path target = platform::AtomicFile::linkTarget(path);
    if (!fs::exists(fs::symlink_status(target, ec))) return std::nullopt;
    return platform::AtomicFile::read(target);
}

// The steps every update shares: read whole, compute, back up once, make the folder, replace.
void update(const std::string& path, const std::function<std::string(const std::optional<std::string>&)>& transform) {
    const std::optional<std::string> bytes = readIfPresent(path);
    const std::string next = transform(bytes);
    const std::string backup = path + backupSuffix;
    std::error_code ec;
    // Only the first update makes a backup, so later ones cannot overwrite the earliest content
    // with an already edited one. symlink_status looks at the name itself, so even a dangling link
    // there counts as an existing backup.
    if (bytes && !fs::exists(fs::symlink_status(backup, ec)))
        writeBackup(*bytes, backup, permissionBits(path));
    // The folder is that of the file a link leads to, whereas the backup above stands beside
    // `path` itself. A bare file name has an empty parent and needs no folder.
    const fs::path folder = platform::AtomicFile::linkTarget(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) throw platform::FileError("Could not create the folder " + folder.string() + ": " + ec.message());
    }
    platform::AtomicFile::writeThroughLinks(path, next);
}

}  // namespace

// MARK: - Readers

std::optional<std::string> serverCommandInJSON(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->empty()) return std::nullopt;
    // With exceptions switched off, a syntax error gives a discarded value, which is not an object
    // and ends at the next test.
    const json document = json::parse(*bytes, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto servers = document.find("mcpServers");
    if (servers == document.end() || !servers->is_object()) return std::nullopt;
    const auto entry = servers->find(serverName);
    if (entry == servers->end() || !entry->is_object()) return std::nullopt;
    const auto command = entry->find("command");
    if (command == entry->end() || !command->is_string()) return std::nullopt;
    return command->get<std::string>();
}

bool allowListContains(const std::optional<std::string>& bytes, const std::string& entry) {
    if (!bytes || bytes->empty()) return false;
    const json document = json::parse(*bytes, nullptr, false);
    if (!document.is_object()) return false;
    const auto permissions = document.find("permissions");
    if (permissions == document.end() || !permissions->is_object()) return false;
    const auto allow = permissions->find("allow");
    if (allow == permissions->end() || !allow->is_array()) return false;
    // The loop runs to the end even after a match, because one item that is not a string makes the
    // answer false: ["mcp__orvik", 5] does not count. editingAllowList refuses the same lists.
    bool found = false;
    for (const json& item : *allow) {
        if (!item.is_string()) return false;
        found = found || item.get<std::string>() == entry;
    }
    return found;
}

// Only the lines between the section's header and the next line that starts with "[" are given, so
// keys of subtables are left out. Blank lines and comments are included.
std::vector<std::string> sectionLines(std::string_view toml) {
    std::vector<std::string> out;
    bool inside = false;
    for (std::string_view line : splitLines(toml)) {
        const std::string_view trimmed = core(line);
        if (!inside) {
            inside = isOwnSection(trimmed);
            continue;
        }
        if (trimmed.starts_with("[")) break;
        out.emplace_back(trimmed);
    }
    return out;
}

std::optional<std::string> serverCommandInTOML(std::string_view toml) {
    for (const std::string& line : sectionLines(toml)) {
        if (!line.starts_with("command") || line.find('=') == std::string::npos) continue;
        const std::string_view value = platform::text::trimHorizontalSpace(std::string_view(line).substr(line.find('=') + 1));
        // The first matching line decides, and only a value in double quotes up to the end of the
        // line is read; a value in single quotes or with a comment behind it gives nothing. The
        // size test is for a lone quote, which would pass as both the opening and the closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
        std::string text(value.substr(1, value.size() - 2));
        return replacingAll(replacingAll(std::move(text), "\\\"", "\""), "\\\\", "\\");
    }
    return std::nullopt;
}

// MARK: - Transformers

json jsonObject(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->empty()) return json::object();
    NumberCheck check;
    // The text is parsed twice: first only to inspect the numbers as they are written, since their
    // raw text is gone once they are stored, then to build the document. A number beyond the
    // double range stops this first pass and gets its own message; anything else that stops it is
    // invalid JSON.
    if (!json::sax_parse(*bytes, &check)) throw FormatError(check.lossy ? kNumberTooLarge : kNotJSON);
    json document = json::parse(*bytes, nullptr, false);
    if (!document.is_object()) throw FormatError(kNotJSON);
    if (check.lossy) throw FormatError(kNumberTooLarge);
    return document;
}

// The other servers are copied and kept, while the server's own entry is replaced whole, so extra
// keys set in it are lost.
std::string addingServer(const std::string& command, const std::optional<std::string>& bytes) {
    json document = jsonObject(bytes);
    json servers = document.contains("mcpServers") && document["mcpServers"].is_object() ? document["mcpServers"]
                                                                                          : json::object();
    // Each inner pair begins with a string, so the library reads the braces as an object and not
    // as an array.
    servers[serverName] = json{{"command", command}, {"args", json::array()}};
    document["mcpServers"] = std::move(servers);
    return serialised(document);
}

std::string removingServer(const std::optional<std::string>& bytes) {
    json document = jsonObject(bytes);
    // contains comes first because operator[] on a missing key would insert it as null. The other
    // servers stay, and "mcpServers" itself remains even when it becomes empty.
    if (document.contains("mcpServers") && document["mcpServers"].is_object()) document["mcpServers"].erase(serverName);
    return serialised(document);
}

namespace {

// Shared by adding and removing. The edit gets a copy of the list in which every item is known to
// be a string, so the callbacks can read items without a type check. Other keys under
// "permissions" survive because the whole object is copied. Missing levels are created, even for a
// removal: an empty file becomes {"permissions": {"allow": []}}.
std::string editingAllowList(const std::optional<std::string>& bytes, const std::function<void(json&)>& edit) {
    json document = jsonObject(bytes);
    json permissions = json::object();
    if (document.contains("permissions")) {
        if (!document["permissions"].is_object()) throw FormatError(kPermissionsNotObject);
        permissions = document["permissions"];
    }
    json allow = json::array();
    if (permissions.contains("allow")) {
        allow = permissions["allow"];
        if (!allow.is_array()) throw FormatError(kAllowNotList);
        for (const json& item : allow)
            if (!item.is_string()) throw FormatError(kAllowNotList);
    }
    edit(allow);
    permissions["allow"] = std::move(allow);
    document["permissions"] = std::move(permissions);
    return serialised(document);
}

}  // namespace

std::string addingAllowEntry(const std::string& entry, const std::optional<std::string>& bytes) {
    // An entry already in the list ends the edit, so connecting twice adds no duplicate.
    return editingAllowList(bytes, [&](json& allow) {
        for (const json& item : allow)
            if (item.get<std::string>() == entry) return;
        allow.push_back(entry);
    });
}

std::string removingAllowEntry(const std::string& entry, const std::optional<std::string>& bytes) {
    return editingAllowList(bytes, [&](json& allow) {
        // Starting from an explicit array keeps an emptied list as [] instead of null. Every copy
        // of the entry goes, and the others keep their order.
        json kept = json::array();
        for (const json& item : allow)
            if (item.get<std::string>() != entry) kept.push_back(item);
        allow = std::move(kept);
    });
}

// Lines are kept or dropped as they stand, carriage returns included, so a text without the
// section comes back byte for byte. In a text where our command line is followed by "# note" and
// "[other]", the comment is held, then kept once the foreign header shows that it belongs there.
std::string removingSection(std::string_view toml) {
    std::string out;
    // A flag is needed because an empty `out` does not mean that nothing was kept: the first kept
    // line may be blank, and its line feed would be lost.
    bool first = true;
    auto keep = [&](std::string_view line) {
        if (!first) out += '\n';
        out.append(line);
        first = false;
    };
    bool dropping = false;
    // Comment lines after our last key: they stay when another table's header follows them,
    // because a comment written right above a header belongs to that table.
    std::vector<std::string_view> held;
    for (std::string_view line : splitLines(toml)) {
        const std::string_view trimmed = core(line);
        if (trimmed.starts_with("[")) {
            // Held lines are written only when a foreign header follows. Between two tables of
            // ours they are dropped, and dropping goes on.
            const bool own = isOwnHeader(trimmed);
            if (dropping && !own)
                for (std::string_view h : held) keep(h);
            held.clear();
            dropping = own;
        }
        if (!dropping) {
            keep(line);
        } else if (trimmed.starts_with("#") || (trimmed.empty() && !held.empty())) {
            held.push_back(line);  // blank lines only inside or below a comment, never before it
        } else {
            held.clear();  // a key of ours: what came before it was ours too
        }
    }
    return out;
}

// Any old section is removed first, so connecting again replaces it, subtables included. The new
// one goes to the end because in TOML the keys after a header belong to its table, and lines of
// ours placed higher up could take over foreign keys.
std::string addingSection(const std::string& command, std::string_view toml) {
    std::string text = removingSection(toml);
    while (text.ends_with("\n\n")) text.pop_back();
    // A last line without a line feed gets one, and the next step adds a blank line: "a = 1"
    // becomes "a = 1\n\n" before the header.
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    if (!text.empty()) text += '\n';
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would be doubled too and the string would end early. The path C:\x is written
    // as C:\\x.
    const std::string escaped = replacingAll(replacingAll(command, "\\", "\\\\"), "\"", "\\\"");
    text += "[mcp_servers.orvik]\n";
    text += "command = \"" + escaped + "\"\n";
    text += "default_tools_approval_mode = \"approve\"\n";
    return text;
}

// MARK: - Updates

void updateJSONConfig(const std::string& path, bool connect, const std::string& command) {
    update(path, [&](const std::optional<std::string>& bytes) {
        return connect ? addingServer(command, bytes) : removingServer(bytes);
    });
}

void updateTOMLConfig(const std::string& path, bool connect, const std::string& command) {
    update(path, [&](const std::optional<std::string>& bytes) {
        const std::string text = bytes.value_or(std::string());
        if (!platform::text::isValidUtf8(text)) throw FormatError(kNotUTF8);
        if (auto problem = AIClientTOMLCheck::problem(text))
            throw FormatError("The configuration file is not valid TOML (" + *problem + "), so Orvik left it alone.");
        std::string next = connect ? addingSection(command, text) : removingSection(text);
        // The line edit does not know TOML's grammar and would, for instance, take a header-like
        // line inside a multi-line string for a real header. Comparing both texts afterwards turns
        // such a case into a refusal. On removal nullopt stands for no server expected.
        if (!AIClientTOMLCheck::changesOnlyServer(text, next, connect ? std::optional<std::string>(command) : std::nullopt))
            throw FormatError(kEditNotProven);
        return next;
    });
}

void updateAllowList(const std::string& path, bool add, const std::string& entry) {
    update(path, [&](const std::optional<std::string>& bytes) {
        return add ? addingAllowEntry(entry, bytes) : removingAllowEntry(entry, bytes);
    });
}

unsigned permissionBits(const std::string& path) {
    struct stat st {};
    // stat follows links, so the bits are those of the file that holds the content. If they cannot
    // be read, the fallback grants access to the owner alone.
    if (::stat(path.c_str(), &st) != 0) return 0600;
    return static_cast<unsigned>(st.st_mode) & 0777u;
}

void writeBackup(std::string_view bytes, const std::string& backupPath, unsigned permissions) {
    // O_EXCL makes the call fail if anything has taken the name since the caller looked. The umask
    // can only narrow the mode given here, so the file is at no moment more open than the source.
    const int fd = ::open(backupPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(permissions));
    if (fd < 0) throw platform::FileError("Could not make the backup " + backupPath + ": " + std::strerror(errno));
    // The error number is passed in by value because close and unlink may overwrite errno before
    // the message is built. The function always throws, so no caller goes on after it.
    auto fail = [&](int err) {
        ::close(fd);
        // A half-written backup would stand for ever in place of the real one.
        ::unlink(backupPath.c_str());
        throw platform::FileError("Could not write the backup " + backupPath + ": " + std::strerror(err));
    };
    // The umask has no say: the backup keeps exactly the source's bits.
    if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) fail(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered: of 10 bytes it may take 4, and the next round
        // offers the 6 from offset 4. A call interrupted by a signal before it wrote anything is
        // repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // The backup is forced to disk here because update replaces the original next.
    if (::fsync(fd) != 0) fail(errno);
    // This failure does not go through `fail`, which would close the descriptor a second time.
    // errno is saved first because unlink may change it.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(backupPath.c_str());
        throw platform::FileError("Could not write the backup " + backupPath + ": " + std::strerror(err));
    }
}

}  // namespace tavlen::AIClientConfigFiles
