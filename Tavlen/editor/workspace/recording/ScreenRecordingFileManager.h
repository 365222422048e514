#pragma once
// The file operations of committing and recovering a recording: existence, identity, a move that
// never replaces, a replacement, a removal. Tests put a manager of their own here to fail a step.
#include <cstdint>
#include <optional>
#include <string>

namespace tavlen {

// What tells one file from another at a path: the same file, unchanged, has the same identity.
struct ScreenRecordingFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const ScreenRecordingFileIdentity&, const ScreenRecordingFileIdentity&) = default;
};

class ScreenRecordingFileManager {
public:
    virtual ~ScreenRecordingFileManager() = default;

    // Anything at the path, a dangling link included: such a name is taken.
    virtual bool fileExists(const std::string& path) const;
    // The identity of what is at the path (a link is not followed); none when nothing is there.
    virtual std::optional<ScreenRecordingFileIdentity> identity(const std::string& path) const;
    // Moves `from` to `to`, failing when anything is at `to`. Throws platform::FileError.
    virtual void moveItem(const std::string& from, const std::string& to);
    // Puts `with` in place of the file at `existing` in one step. Throws platform::FileError.
    virtual void replaceItem(const std::string& existing, const std::string& with);
    // Removes the file at the path. Throws platform::FileError.
    virtual void removeItem(const std::string& path);

    static ScreenRecordingFileManager& standard();
};

}  // namespace tavlen
