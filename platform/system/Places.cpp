/*
 * Works out each folder afresh from the environment on every call, with nothing cached. The base
 * folders go through xdg(), which takes an absolute variable or else a default below the home
 * folder; the user's own folders go through userDir(), which reads them from a settings file and
 * falls back to home(). No folder is created here.
 */
#include "platform/system/Places.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform::Places {

// An unset variable and an empty one both give an empty string, so callers treat them alike.
static std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::optional<fs::path> userDatabaseHome() {
    // getpwuid_r: the helper asks from several threads.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked. The
    // strings of the entry lie in the buffer, so the path is built before that goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return fs::path(found->pw_dir);
    return std::nullopt;
}

fs::path home() {
    std::string h = env("HOME");
    if (!h.empty()) return h;
    return userDatabaseHome().value_or("/tmp");
}

// XDG base folders must be absolute; a relative value is ignored, as the XDG rules say.
static fs::path xdg(const char* var, const char* fallback, const fs::path& homeFolder) {
    std::string v = env(var);
    if (!v.empty() && v.front() == '/') return v;
    return homeFolder / fallback;
}

static fs::path xdg(const char* var, const char* fallback) { return xdg(var, fallback, home()); }

fs::path dataHome(const std::string& name) { return dataHome(name, home()); }
fs::path dataHome(const std::string& name, const fs::path& homeFolder) {
    return xdg("XDG_DATA_HOME", ".local/share", homeFolder) / name;
}

fs::path runtimeHome(const std::string& name, const fs::path& homeFolder) {
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime.front() == '/') return fs::path(runtime) / name;
    return dataHome(name, homeFolder);
}
fs::path configHome(const std::string& name, const fs::path& homeFolder) {
    return xdg("XDG_CONFIG_HOME", ".config", homeFolder) / name;
}
fs::path cacheHome(const std::string& name) { return xdg("XDG_CACHE_HOME", ".cache") / name; }
fs::path logs() { return xdg("XDG_STATE_HOME", ".local/state") / "Tavlen" / "logs"; }

// Reads one XDG_<KEY>_DIR line of ~/.config/user-dirs.dirs ("$HOME/Videos" form).
static fs::path userDir(const std::string& key) {
    fs::path config = xdg("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs";
    // If the file can't be opened, the first getline fails and the answer is home().
    std::ifstream in(config);
    std::string line, prefix = "XDG_" + key + "_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home /home/u, "$HOME/Videos" becomes "/home/u/Videos": the 5 characters of "$HOME"
        // are replaced.
        if (value.rfind("$HOME", 0) == 0) value = home().string() + value.substr(5);
        // A line naming the home folder itself is passed over, as is a relative one, and the
        // search goes on.
        if (!value.empty() && value.front() == '/' && fs::path(value) != home()) return value;
    }
    return home();
}

fs::path documents() { return userDir("DOCUMENTS"); }
fs::path movies() { return userDir("VIDEOS"); }
fs::path desktop() { return userDir("DESKTOP"); }
fs::path downloads() {
    const fs::path configured = userDir("DOWNLOAD");
    // userDir() answers home() only when it found no usable entry, so this comparison tells the
    // two cases apart.
    if (configured != home()) return configured;
    std::error_code ec;
    if (fs::is_directory(home() / "Downloads", ec)) return home() / "Downloads";
    return home();
}
fs::path trash() { return xdg("XDG_DATA_HOME", ".local/share") / "Trash"; }

}  // namespace platform::Places
