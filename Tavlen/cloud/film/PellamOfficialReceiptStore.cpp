/*
 * Keeps each receipt in its own file, whose name is derived from the account and the key. Creating
 * and replacing both validate the receipt and its file name, take an exclusive lock beside the
 * file, read what is stored, and only then write. A write goes to a temporary file that is flushed
 * and renamed into place, so a reader finds the old receipt or the new one, not a half-written
 * one. Loading applies the same validity and name checks, so a damaged or misplaced file stops the
 * operation instead of being overwritten.
 */
#include "Tavlen/cloud/film/PellamOfficialReceiptStore.h"

#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "platform/system/Bundle.h"
#include "platform/system/Places.h"
#include "platform/system/Uuid.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

using ReceiptCase = PellamOfficialReceiptError::Case;

// Takes the error number as an argument because close() hands its error back as a value, while
// other callers pass errno.
[[noreturn]] void receiptStoreFail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Writes the high half of each byte first, so 0x3a becomes "3a" and the 32-byte digest becomes 64
// lower-case characters.
std::string receiptStoreSHA256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0f]);
    }
    return text;
}

// Closes a descriptor on every way out.
struct ReceiptStoreDescriptor {
    // A negative number means nothing is open, which also covers a failed open.
    int fd = -1;
    explicit ReceiptStoreDescriptor(int fd) : fd(fd) {}
    ReceiptStoreDescriptor(const ReceiptStoreDescriptor&) = delete;
    ReceiptStoreDescriptor& operator=(const ReceiptStoreDescriptor&) = delete;
    ~ReceiptStoreDescriptor() { close(); }
    // The error of close(2) matters only where the caller asks for it.
    int close() {
        if (fd < 0) return 0;
        const int result = ::close(fd);
        // Cleared even when close fails, so the destructor cannot close the same number again
        // after another thread has been given it.
        fd = -1;
        return result == 0 ? 0 : errno;
    }
};

// Creates `folder` and any missing parent with mode 0700 (an existing one is left as it is).
void receiptStoreMakeFolders(const fs::path& folder) {
    // Anything already at the path ends the recursion, even a plain file or a link; withFileLock
    // checks afterwards that the receipt folder is a real directory.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) return;
    if (errno != ENOENT) receiptStoreFail(errno, "Cannot read the receipt folder " + folder.string());
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) receiptStoreMakeFolders(parent);
    // EEXIST is accepted because another process may create the folder between the look and this
    // call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        receiptStoreFail(errno, "Cannot create the receipt folder " + folder.string());
}

// Mode 0600 whatever the process's umask left of it.
void receiptStoreOwnerOnly(int fd, const fs::path& file) {
    // Works on the open descriptor rather than the path, so the mode is set on the very file that
    // was opened. It matters for a lock file that already existed, since the mode given to open
    // applies only to a new file.
    struct stat info {};
    if (::fstat(fd, &info) != 0) receiptStoreFail(errno, "Cannot read " + file.string());
    if ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        receiptStoreFail(errno, "Cannot protect " + file.string());
}

// A rename changes the folder, not the file, so the folder has to be flushed as well for the new
// name to survive a power loss.
void receiptStoreFlushFolder(const fs::path& folder) {
    ReceiptStoreDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) receiptStoreFail(errno, "Cannot open the receipt folder " + folder.string());
    if (::fsync(dir.fd) != 0) receiptStoreFail(errno, "Cannot flush the receipt folder " + folder.string());
    if (const int error = dir.close()) receiptStoreFail(error, "Cannot close the receipt folder " + folder.string());
}

}  // namespace

fs::path PellamOfficialReceiptStore::folder() {
    fs::path base = platform::Places::dataHome(platform::Bundle::kIdentifier).lexically_normal();
    // Without this the path would have an empty last component: "/data/app/" has no file name, and
    // its parent path is "/data/app".
    if (!base.has_filename()) base = base.parent_path();  // a trailing "/" of the environment's value
    return base / "OfficialGenerationReceipts";
}

// The length in front marks where the account ends. Without it, account "ab" with key "c" and
// account "a" with key "bc" would both hash "abc"; with it they hash "2:abc" and "1:abc". Changing
// this text would make existing receipts impossible to find under their names.
std::string PellamOfficialReceiptStore::fileName(std::string_view accountID, std::string_view idempotencyKey) {
    std::string text = std::to_string(accountID.size());
    text += ':';
    text += accountID;
    text += idempotencyKey;
    return receiptStoreSHA256Hex(text) + ".json";
}

std::string PellamOfficialReceiptStore::fileName(const PellamOfficialReceipt& receipt) {
    return fileName(receipt.accountID, receipt.idempotencyKey);
}

fs::path PellamOfficialReceiptStore::fileURL(std::string_view accountID, std::string_view idempotencyKey) {
    return folder() / fileName(accountID, idempotencyKey);
}

// The lock needs a file of its own: each write renames a new file over the receipt, so a lock held
// on the receipt itself would stay with the replaced file. Appending gives "name.json.lock".
fs::path PellamOfficialReceiptStore::lockFile(const fs::path& file) {
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

// Refuses a relative or unnormalised path and a name that does not belong to the receipt's account
// and key. The folder is not compared with folder(), so a receipt may be kept in another
// directory.
void PellamOfficialReceiptStore::checkFileName(const PellamOfficialReceipt& receipt, const fs::path& file) {
    const bool plain = file.is_absolute() && file.has_filename() && file.lexically_normal() == file;
    if (!plain || file.filename() != fileName(receipt))
        throw PellamOfficialReceiptError(ReceiptCase::identityMismatch);
}

// Runs the body while holding the file's exclusive lock, waiting as long as another holder keeps
// it. The body must not call this again for the same file: the second open would get a lock of its
// own and wait for the first forever.
void PellamOfficialReceiptStore::withFileLock(const fs::path& file, const std::function<void()>& body) {
    const fs::path folder = file.parent_path();
    receiptStoreMakeFolders(folder);
    struct stat info {};
    // lstat does not follow links, so a link to a directory is refused here as corrupt.
    if (::lstat(folder.c_str(), &info) != 0)
        receiptStoreFail(errno, "Cannot read the receipt folder " + folder.string());
    if (!S_ISDIR(info.st_mode)) throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    // Only a mode that differs is set: a chmod that changes nothing still dirties the inode, and
    // every folder flush would then carry it.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        receiptStoreFail(errno, "Cannot protect the receipt folder " + folder.string());

    const fs::path lockPath = lockFile(file);
    ReceiptStoreDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.fd < 0) receiptStoreFail(errno, "Cannot open the receipt lock " + lockPath.string());
    receiptStoreOwnerOnly(lock.fd, lockPath);
    // A signal can interrupt the wait; only that case is retried.
    while (::flock(lock.fd, LOCK_EX) != 0) {
        if (errno != EINTR) receiptStoreFail(errno, "Cannot lock the receipt " + file.string());
    }
    // Closing the descriptor releases the lock, also when the body throws.
    body();
}

// Does no locking and no succession check; createFile and replaceFile do the checks and their
// callers hold the lock.
void PellamOfficialReceiptStore::write(const PellamOfficialReceipt& receipt, const fs::path& file) {
    const std::string bytes = receipt.encodedData();
    if (bytes.size() > maximumBytes) throw PellamOfficialReceiptError(ReceiptCase::corrupt);

    const fs::path folder = file.parent_path();
    // The temporary file is made in the receipt's own folder because rename replaces a file
    // atomically only within one file system.
    const fs::path temporary = folder / (".receipt-" + platform::Uuid::random().toString());
    ReceiptStoreDescriptor out(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) receiptStoreFail(errno, "Cannot create a receipt file in " + folder.string());
    // Tells the handler whether the temporary name still exists. If only the folder flush fails,
    // the new receipt is already in place and the caller still gets the error.
    bool renamed = false;
    try {
        receiptStoreOwnerOnly(out.fd, temporary);
        const char* next = bytes.data();
        std::size_t left = bytes.size();
        // write may take fewer bytes than it was offered, so the loop goes on from where it
        // stopped. Zero bytes is treated as an error, as it would otherwise loop without end.
        while (left > 0) {
            const ssize_t n = ::write(out.fd, next, left);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) receiptStoreFail(errno, "Cannot write the receipt file " + temporary.string());
            if (n == 0) receiptStoreFail(EIO, "The receipt file took no bytes: " + temporary.string());
            next += n;
            left -= static_cast<std::size_t>(n);
        }
        // The bytes must reach the disk before the rename; otherwise a crash could leave the
        // receipt's name on an empty or partial file.
        if (::fsync(out.fd) != 0) receiptStoreFail(errno, "Cannot flush the receipt file " + temporary.string());
        if (const int error = out.close())
            receiptStoreFail(error, "Cannot close the receipt file " + temporary.string());
        if (::rename(temporary.c_str(), file.c_str()) != 0)
            receiptStoreFail(errno, "Cannot put the receipt in place at " + file.string());
        renamed = true;
        receiptStoreFlushFolder(folder);
    } catch (...) {
        // Does nothing if the descriptor was already closed above.
        out.close();
        if (!renamed) ::unlink(temporary.c_str());  // a failure to remove it changes nothing
        throw;
    }
}

// Only a file that does not exist gives an empty result; every other obstacle throws, so a caller
// cannot mistake an unreadable receipt for a missing one. It takes no lock itself.
std::optional<PellamOfficialReceipt> PellamOfficialReceiptStore::load(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        receiptStoreFail(errno, "Cannot read the receipt " + file.string());
    }
    const auto sizeFits = [](const struct stat& s) {
        return S_ISREG(s.st_mode) && s.st_size >= 1 && static_cast<std::uintmax_t>(s.st_size) <= maximumBytes;
    };
    if (!sizeFits(info)) throw PellamOfficialReceiptError(ReceiptCase::corrupt);

    ReceiptStoreDescriptor in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0) {
        if (errno == ELOOP) throw PellamOfficialReceiptError(ReceiptCase::corrupt);  // a link put in its place
        receiptStoreFail(errno, "Cannot open the receipt " + file.string());
    }
    // The file may have been replaced between the two looks: judge the one that is open.
    if (::fstat(in.fd, &info) != 0) receiptStoreFail(errno, "Cannot read the receipt " + file.string());
    if (!sizeFits(info)) throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    // One byte more than the limit is requested, so a file that grew after the size check is
    // noticed: reading maximumBytes + 1 bytes proves it too long.
    std::string bytes(maximumBytes + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(in.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) receiptStoreFail(errno, "Cannot read the receipt " + file.string());
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0 || got > maximumBytes) throw PellamOfficialReceiptError(ReceiptCase::corrupt);
    bytes.resize(got);

    // Decoding checks only the shape, so the validity rules follow. The name check comes last and
    // catches a valid receipt stored under another operation's name.
    PellamOfficialReceipt receipt = PellamOfficialReceipt::decodeData(bytes);
    receipt.validate();
    checkFileName(receipt, file);
    return receipt;
}

// Expects the lock to be held. Of two processes creating the same receipt, the second then finds
// the first one's file and gets alreadyExists instead of overwriting it.
void PellamOfficialReceiptStore::createFile(const PellamOfficialReceipt& receipt, const fs::path& file) {
    // A stored file that breaks a rule stops here with its own error and is never written over.
    if (load(file)) throw PellamOfficialReceiptError(ReceiptCase::alreadyExists);
    write(receipt, file);
}

// Reads the stored receipt again under the lock, so succession is judged against what is on disk
// now and not against a copy the caller loaded earlier.
void PellamOfficialReceiptStore::replaceFile(const fs::path& file, const PellamOfficialReceipt& receipt) {
    const std::optional<PellamOfficialReceipt> stored = load(file);
    if (!stored) throw PellamOfficialReceiptError(ReceiptCase::missing);
    receipt.checkSucceeds(*stored);
    write(receipt, file);
}

// Both checks run before the lock is taken, so an invalid or misnamed receipt creates no folder
// and no lock file.
void PellamOfficialReceiptStore::create(const PellamOfficialReceipt& receipt, const fs::path& file) {
    receipt.validate();
    checkFileName(receipt, file);
    withFileLock(file, [&] { createFile(receipt, file); });
}

// A receipt that fails its own rules is refused before the stored one is read; how it follows the
// stored one is decided under the lock.
void PellamOfficialReceiptStore::replace(const fs::path& file, const PellamOfficialReceipt& receipt) {
    receipt.validate();
    checkFileName(receipt, file);
    withFileLock(file, [&] { replaceFile(file, receipt); });
}

}  // namespace tavlen
