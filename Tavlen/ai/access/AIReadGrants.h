#pragma once
// The folders (and single files) the user lets the AI read without asking. Paths are kept with
// symbolic links resolved, so a link inside a granted folder cannot lead a read outside it.
// Main thread only.
#include <QObject>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavlen {

class AIReadGrants : public QObject {
    Q_OBJECT
public:
    static constexpr const char* storageKey = "AIReadGrants";
    using Store = std::function<void(const std::vector<std::string>&)>;

    AIReadGrants(std::vector<std::string> stored, std::filesystem::path home, Store store = {});

    const std::vector<std::string>& paths() const { return paths_; }
    // Adds the folder of each file, or the file itself where its folder is too broad to grant or
    // where the file is a link to another folder (then only the link's target is granted).
    void grant(const std::vector<std::filesystem::path>& files);
    // Removes every entry equal to `path` and stores the list (also when nothing was removed).
    void forget(const std::string& path);
    // Whether the file, once its links are resolved, lies in a granted entry.
    bool allows(const std::filesystem::path& file) const;

    static bool covers(const std::string& path, const std::vector<std::string>& list);
    // The home folder, the root and top-level folders, and the roots of mounted volumes and the
    // folders above them (/media/USER/NAME, /run/media/USER/NAME, /mnt/NAME, /Volumes/NAME).
    static bool isTooBroad(const std::filesystem::path& folder, const std::filesystem::path& home);
    static std::vector<std::string> merging(const std::vector<std::filesystem::path>& files,
                                            std::vector<std::string> list, const std::filesystem::path& home);
    // Standardized, with every existing symbolic link resolved.
    static std::filesystem::path resolved(const std::filesystem::path& path);

signals:
    void pathsChanged();

private:
    std::vector<std::string> paths_;
    std::filesystem::path home_;
    Store store_;
};

}  // namespace tavlen
