#pragma once
// The recent documents list of the application, newest first.
#include <filesystem>
#include <vector>

namespace tavlen {

class RecentProjects {
public:
    static RecentProjects& shared();
    static constexpr std::size_t kLimit = 10;

    // Notes the file as the newest recent document.
    void note(const std::filesystem::path& file);
    // Removes the file, keeping the order of the others.
    void remove(const std::filesystem::path& file);
    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    std::vector<std::filesystem::path> files_;
};

}  // namespace tavlen
