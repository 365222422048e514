#pragma once
// What the library cache knows of one item file it put in place: the key it was fetched for,
// the SHA-256 of its bytes, what the list said of the file then, and the file's size and time
// as it was moved in. A file found under its key is used as it is, while its checksum is the one
// the list names now; only complete, checked downloads are ever moved into place.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen {

struct AudioLibraryFileRecord {
    std::string key;             // AudioLibraryItem::key of the item the file was fetched for
    std::string sha256;          // lower-case hexadecimal, of the file's bytes
    std::string url;             // the address the list gave
    std::int64_t statedSize = 0; // the size the list stated; 0 when none
    double statedDuration = 0;   // the duration the list stated
    std::int64_t bytes = 0;      // the file's size when it went into place
    std::int64_t modifiedNs = 0; // its modification time then, nanoseconds since the epoch

    bool operator==(const AudioLibraryFileRecord&) const = default;

    // Where the record of `itemFile` lives: beside it, its name and ".json", so that the
    // folder's scan (names that end with ".m4a") never takes it for an item file.
    static std::filesystem::path fileFor(const std::filesystem::path& itemFile);
    // Nothing when there is none, it is unreadable or damaged, or larger than a record can be.
    static std::optional<AudioLibraryFileRecord> read(const std::filesystem::path& itemFile);
    // Atomic. Throws platform::FileError.
    static void write(const std::filesystem::path& itemFile, const AudioLibraryFileRecord& record);
    // Removes the record of `itemFile`, ignoring failures.
    static void remove(const std::filesystem::path& itemFile);

    // The size and modification time of a regular file; nothing otherwise.
    struct Stamp {
        std::int64_t bytes = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stampOf(const std::filesystem::path& file);

    // The record of the regular file `itemFile` when it was fetched for `key`: nothing when
    // either is missing or the record names another key.
    static std::optional<AudioLibraryFileRecord> ofItemFile(const std::filesystem::path& itemFile,
                                                            std::string_view key);
};

}  // namespace tavlen
