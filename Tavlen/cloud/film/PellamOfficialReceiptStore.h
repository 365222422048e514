#pragma once
// The receipt folder on disk: where each paid film receipt lives, the name that binds a file to
// its account and idempotency key, the lock that serialises its writers (also across processes),
// the crash-safe write and the strict read. POSIX only and synchronous: callers run it off the
// main thread. Folder, lock and file failures are std::system_error carrying the error number.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamOfficialReceipt;

struct PellamOfficialReceiptStore {
    // The largest receipt file that is written or read.
    static constexpr std::size_t maximumBytes = 65536;

    // $XDG_DATA_HOME/com.tavlen.Tavlen/OfficialGenerationReceipts (not created here).
    static std::filesystem::path folder();

    // Lower-case hexadecimal SHA-256 of "<UTF-8 byte count of accountID>:<accountID><key>",
    // then ".json": the count keeps "ab"+"c1" and "a"+"bc1" apart.
    static std::string fileName(std::string_view accountID, std::string_view idempotencyKey);
    static std::string fileName(const PellamOfficialReceipt& receipt);
    // folder() / fileName(...).
    static std::filesystem::path fileURL(std::string_view accountID, std::string_view idempotencyKey);
    // The receipt file's lock: its name with ".lock" added, in the same folder.
    static std::filesystem::path lockFile(const std::filesystem::path& file);

    // identityMismatch unless `file` is absolute, in its own normal form and named for the
    // receipt's account and key (the folder itself is not checked).
    static void checkFileName(const PellamOfficialReceipt& receipt, const std::filesystem::path& file);

    // Runs `body` holding the exclusive lock of `file` (waiting until it is free). Creates the
    // folder 0700 first; a folder that is no directory (a symbolic link, say) is corrupt.
    static void withFileLock(const std::filesystem::path& file, const std::function<void()>& body);

    // The stored form, at most maximumBytes (else corrupt, nothing written), to a new 0600 file
    // in `file`'s folder, flushed, renamed over `file`, and the folder flushed.
    static void write(const PellamOfficialReceipt& receipt, const std::filesystem::path& file);

    // The receipt at `file`; nullopt when there is no file. Not a regular file, empty, too
    // large, an unknown top-level key or a broken validity rule: corrupt; a name that is not
    // its own: identityMismatch; malformed JSON and missing fields: the reader's own error.
    static std::optional<PellamOfficialReceipt> load(const std::filesystem::path& file);

    // Inside the lock: write only when nothing is stored, else alreadyExists.
    static void createFile(const PellamOfficialReceipt& receipt, const std::filesystem::path& file);
    // Inside the lock: replace a stored receipt by a successor; missing when none is stored.
    static void replaceFile(const std::filesystem::path& file, const PellamOfficialReceipt& receipt);

    // The whole sequences every write follows: validate, check the name, take the lock, then
    // createFile / replaceFile.
    static void create(const PellamOfficialReceipt& receipt, const std::filesystem::path& file);
    static void replace(const std::filesystem::path& file, const PellamOfficialReceipt& receipt);
};

}  // namespace tavlen
