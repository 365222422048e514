#pragma once
// The download cache of the audio library: the files of library items on disk, one download
// per item at a time, moved into place only when complete and checked as the expected audio.
// Each file keeps a record of what it was fetched as (AudioLibraryFileRecord); a file is used
// only while it is unchanged on disk and is the one the list names now.
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::net {
class HttpsClient;
}

namespace tavlen {

class OperationQueue;

// What the cache needs of a library item: its identity, its address and what the manifest
// says of the file.
struct AudioLibraryItem;

struct AudioLibraryCacheItem {
    std::string id;     // the item's key (AudioLibraryItem::key): what its file is named after
    std::string title;  // what a message calls it; the id when empty
    std::string url;
    std::int64_t size = 0;       // as the manifest states it; 0 when not stated
    double duration = 0;         // seconds, as the manifest states it
    std::optional<std::string> sha256;  // hexadecimal, when the manifest gives one

    bool operator==(const AudioLibraryCacheItem&) const = default;

    const std::string& shownName() const { return title.empty() ? id : title; }

    // What the cache needs of a manifest's item.
    static AudioLibraryCacheItem of(const AudioLibraryItem& item);
};

// Why one fetch failed; `message` is what the user reads.
struct AudioLibraryCacheError {
    enum class Kind {
        http,       // the server answered with a status outside 200 to 299
        transport,  // no connection, a time-out, a cut transfer, a certificate refused
        refused,    // the address, or a redirect, is not https://
        tooLarge,   // the file ran past the cache's own cap
        notAudio,   // the file does not open as audio of about the manifest's duration
        checksum,   // the file's SHA-256 is not the manifest's
        file,       // the folder or a file in it could not be made, written or moved
    };
    Kind kind = Kind::transport;
    int status = 0;  // the HTTP status of Kind::http
    std::string message;

    const std::string& description() const { return message; }
    bool operator==(const AudioLibraryCacheError&) const = default;
};

class AudioLibraryCache : public QObject {
    Q_OBJECT
public:
    using Item = AudioLibraryCacheItem;
    using Error = AudioLibraryCacheError;
    using FetchResult = std::variant<std::filesystem::path, Error>;
    using FetchDone = std::function<void(const FetchResult&)>;
    using Poster = std::function<void(std::function<void()>)>;

    // The status error that the library's manifest loading shares.
    struct DownloadError {
        static Error http(int status);  // "Could not download this track (server said %d)."
    };

    struct Options {
        std::filesystem::path folder;                 // the library folder
        platform::net::HttpsClient* client = nullptr; // outlives the cache
        Poster poster;                                // runs work on the cache's (main) thread
    };

    // The one cache of the application, on the library folder, posting to the main thread,
    // made on first use with the client handed to configureShared (none: every download fails
    // as not set up).
    static AudioLibraryCache& shared();
    // Called once at start-up, before the first use of shared(); `client` outlives the cache.
    // Returns false (and changes nothing) once the shared cache exists.
    static bool configureShared(platform::net::HttpsClient* client);
    // The text of a fetch that has no client to download with.
    static std::string notSetUpMessage();

    explicit AudioLibraryCache(Options options, QObject* parent = nullptr);
    // Cancels its downloads and waits for its background checks; no fetch callback runs after.
    ~AudioLibraryCache() override;

    // Calls `done` (always later, through the poster) with the item's file, downloading it
    // first when it is missing or not the one the list names now. A file without a record
    // whose bytes the list's checksum vouches for is taken as it is (hashed once, off the main
    // thread). Fetches of one id share one download.
    void fetch(const Item& item, FetchDone done);
    // The item's file when it is on disk, fetched for the item, and the file the item names now,
    // found at once (what lies there is not read again): the checksum the list gives, else the address, size and duration it stated.
    std::optional<std::filesystem::path> localFile(const Item& item) const;
    // The file of a key when it is on disk and was fetched for that key;
    // without the list's item, what the item names now is not checked.
    std::optional<std::filesystem::path> localFile(std::string_view id) const;
    // Records `file` (the item's file in the folder) as fetched for `item`: what a download
    // does once its file is in place. Hashes the file, blocking. Throws platform::FileError.
    static void remember(const Item& item, const std::filesystem::path& file);
    std::filesystem::path fileURL(std::string_view id) const;
    const std::filesystem::path& folder() const { return folder_; }
    // Throws std::filesystem::filesystem_error.
    void ensureFolder() const;
    // Whether `file` is a regular file directly inside `folder`: a path that a fetch answers
    // with and that points anywhere else never reaches a timeline.
    static bool liesInFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

    // The items of the loaded lists, so that a rescan lists a file only while it is the one
    // its item names now. Rescans.
    void setLoadedItems(const std::vector<Item>& items);
    void refreshCachedIDs();
    void clearAll();

    // The folder's size in bytes, blocking: call it off the main thread.
    static std::int64_t totalBytes(const std::filesystem::path& folder);
    // The size last measured in the background (after creation, each download and clearing);
    // nothing before the first measure ends.
    std::optional<std::int64_t> folderBytes() const { return folderBytes_; }
    void measureFolderSize();

    const std::set<std::string>& cachedIDs() const { return cachedIDs_; }
    // 0 for every id whose download runs.
    const std::map<std::string, double>& progress() const { return progress_; }
    bool isDownloading(const std::string& id) const;

    // The most bytes an item file may have, whatever size the list states: a body without end
    // would otherwise fill the disk.
    static constexpr std::int64_t kMaxItemBytes = std::int64_t(1) << 30;
    // How far the file's duration may lie from the manifest's.
    static double durationTolerance(double manifestDuration);

signals:
    void cachedIDsChanged();
    void progressChanged();
    void folderBytesChanged();

private:
    // One transfer per target file: fetches of one id share it, and no other id's transfer
    // ever writes the same file or its partial file.
    struct Task {
        std::string id;
        std::uint64_t transfer = 0;
        std::vector<FetchDone> waiters;
    };

    void download(const Item& item, const std::filesystem::path& file);
    void moveIntoPlace(const Item& item, const std::filesystem::path& file, const std::filesystem::path& part,
                       const std::string& sha256);
    void adoptOrDownload(const Item& item, const std::filesystem::path& file);
    void finish(const std::filesystem::path& file, const FetchResult& result);

    std::filesystem::path folder_;
    platform::net::HttpsClient* client_;
    Poster poster_;
    Poster post_;  // through poster_, dropped once the cache is gone
    std::set<std::string> cachedIDs_;
    std::map<std::string, double> progress_;
    std::map<std::filesystem::path, Task> tasks_;                // by the item file it fills
    std::map<std::string, Item> loadedItems_;  // by key
    std::optional<std::int64_t> folderBytes_;
    bool measuring_ = false;
    bool measureAgain_ = false;
    std::shared_ptr<int> alive_;
    std::unique_ptr<OperationQueue> work_;  // the checks of downloaded files and the size measure
};

}  // namespace tavlen
