#pragma once
// The user folders the application keeps its data in. Nothing else hard-codes a folder.
#include <filesystem>
#include <optional>
#include <string>

namespace platform::Places {

// $HOME, else the home folder of the real user id in the user database, else /tmp. The one
// home rule of the application and the MCP helper, so both find the same socket and files.
std::filesystem::path home();
// The user database's home folder of this user, whatever $HOME says; none when it names none.
std::optional<std::filesystem::path> userDatabaseHome();
// $XDG_DATA_HOME/<name> (default ~/.local/share/<name>); the application-support folder.
std::filesystem::path dataHome(const std::string& name);
// The same rule with `homeFolder` in place of home() as the default base.
std::filesystem::path dataHome(const std::string& name, const std::filesystem::path& homeFolder);
// $XDG_RUNTIME_DIR/<name> when that is set and absolute, else dataHome(name, homeFolder): where
// sockets and other per-session files live.
std::filesystem::path runtimeHome(const std::string& name, const std::filesystem::path& homeFolder);
// $XDG_CONFIG_HOME/<name> (default <homeFolder>/.config/<name>): where other applications
// keep their settings.
std::filesystem::path configHome(const std::string& name, const std::filesystem::path& homeFolder);
// $XDG_CACHE_HOME/<name> (default ~/.cache/<name>).
std::filesystem::path cacheHome(const std::string& name);
// $XDG_STATE_HOME/Tavlen/logs (default ~/.local/state/Tavlen/logs).
std::filesystem::path logs();
// The user's Documents, Videos (Movies) and Desktop folders from user-dirs.dirs, else $HOME.
std::filesystem::path documents();
std::filesystem::path movies();
std::filesystem::path desktop();
// The user's Downloads folder from user-dirs.dirs, else ~/Downloads when it exists, else $HOME.
std::filesystem::path downloads();
// The freedesktop trash folder (~/.local/share/Trash).
std::filesystem::path trash();

}  // namespace platform::Places
