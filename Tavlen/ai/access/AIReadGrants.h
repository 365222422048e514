#pragma once
// The folders (and single files) the user lets the AI read without asking. Paths are kept as a
// read resolves them (standardized, then every symbolic link resolved), so a link inside a
// granted folder cannot lead a read outside it, and no entry is ever so broad that it opens the
// whole disk, a drive or the home folder. Main thread only.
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

    // Stored entries that are too broad (from an older build) are dropped, and the list stored again.
    AIReadGrants(std::vector<std::string> stored, std::filesystem::path home, Store store = {});

    const std::vector<std::string>& paths() const { return paths_; }
    // Adds what the user agreed to for each file: the folder shown holding it, or the file alone
    // where that folder is too broad or where the file is a link that leads elsewhere (then its
    // target, and only when that is one file: a folder reached through a link was never shown).
    void grant(const std::vector<std::filesystem::path>& files);
    // Removes every entry equal to `path` and stores the list (also when nothing was removed).
    void forget(const std::string& path);
    // Whether the file, once its links are resolved, lies in a granted entry.
    bool allows(const std::filesystem::path& file) const;
    // Whether it would, were `files` granted as well.
    bool wouldAllow(const std::filesystem::path& file, const std::vector<std::filesystem::path>& files) const;

    static bool covers(const std::string& path, const std::vector<std::string>& list);
    // The home folder, the root and top-level folders, and the roots of mounted volumes and the
    // folders above them (/media/USER/NAME, /run/media/USER/NAME, /mnt/NAME, /Volumes/NAME).
    static bool isTooBroad(const std::filesystem::path& folder, const std::filesystem::path& home);
    static std::vector<std::string> merging(const std::vector<std::filesystem::path>& files,
                                            std::vector<std::string> list, const std::filesystem::path& home);
    // As a read opens it: standardized ("." and ".." taken as written), then every existing
    // symbolic link resolved.
    static std::filesystem::path resolved(const std::filesystem::path& path);

signals:
    void pathsChanged();

private:
    std::vector<std::string> paths_;
    std::filesystem::path home_;
    Store store_;
};

}  // namespace tavlen
