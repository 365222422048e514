#pragma once
// The application's own list of recent documents, newest first. It is kept in the
// application's settings (handed in by the shell), never in the desktop's shared
// recently-used file, which belongs to every application. Main thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class RecentProjects {
public:
    static RecentProjects& shared();
    // How many documents the list keeps; the menu and the start screen show fewer.
    static constexpr std::size_t kLimit = 20;

    // Where the list is kept between runs. Without a store the list lives in memory only.
    struct Store {
        std::function<std::vector<std::string>()> load;
        std::function<void(const std::vector<std::string>&)> save;
    };
    void setStore(Store store);

    // Notes the file as the newest recent document (a project opened or saved).
    void note(const std::filesystem::path& file);
    // Removes the file, keeping the order of the others.
    void forget(const std::filesystem::path& file);
    const std::vector<std::filesystem::path>& files() const { return files_; }

    // Up to `limit` recent project files ("orvik" or "tavlenproj", any case) that still exist,
    // most recent first. Missing files are left out without touching the list.
    std::vector<std::filesystem::path> existingURLs(std::size_t limit) const;
    // The file's content modification date; none when it cannot be read.
    static std::optional<std::chrono::system_clock::time_point> modificationDate(const std::filesystem::path& file);

private:
    void save() const;

    Store store_;
    std::vector<std::filesystem::path> files_;
};

}  // namespace tavlen
