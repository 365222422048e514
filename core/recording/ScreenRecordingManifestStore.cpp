/*
 * Keeps one recording record in a file of fixed name inside a given folder. persist() makes the
 * folder and passes the encoded record to an atomic write, load() checks what is at the path
 * before it reads and decodes it, and clear() removes it.
 */
#include "core/recording/ScreenRecordingManifestStore.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"
#include "platform/system/RegularFile.h"

#include <filesystem>
#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

bool manifestStoreHasEntry(const fs::path& path) {
    std::error_code ec;
    // symlink_status() does not follow links, so a link whose target is gone still counts as an
    // entry, and load() goes on to its file checks instead of returning none.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string manifestTooLargeText() {
    return "Could not read the recording record: it is larger than " +
           std::to_string(ScreenRecordingManifest::maxFileBytes) + " bytes.";
}

}  // namespace

ScreenRecordingManifestStore::ScreenRecordingManifestStore(const std::string& directory)
    : fileURL_((fs::path(directory) / fileName).string()) {}

ScreenRecordingManifestStore ScreenRecordingManifestStore::application() {
    return ScreenRecordingManifestStore(platform::Places::dataHome("Tavlen").string());
}

bool ScreenRecordingManifestStore::fileExists() const { return manifestStoreHasEntry(fileURL_); }

void ScreenRecordingManifestStore::persist(const ScreenRecordingManifest& manifest) const {
    const fs::path file(fileURL_);
    std::error_code ec;
    // An existing folder is not an error here, so repeated calls pass.
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        throw platform::FileError("Could not create the folder “" + file.parent_path().string() +
                                  "”: " + ec.message() + ".");
    platform::AtomicFile::write(file, manifest.encoded());
}

std::optional<ScreenRecordingManifest> ScreenRecordingManifestStore::load() const {
    const fs::path file(fileURL_);
    if (!manifestStoreHasEntry(file)) return std::nullopt;
    // Must come before the size query and the read, which suit only a regular file; reading a
    // pipe, for example, could block.
    if (auto why = platform::RegularFile::problem(file))
        throw platform::FileError("Could not read the recording record: " + *why);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) throw platform::FileError("Could not read the recording record: " + ec.message() + ".");
    // Tested before the read so that an oversized file is not loaded into memory.
    if (size > ScreenRecordingManifest::maxFileBytes) throw platform::FileError(manifestTooLargeText());
    const std::string bytes = platform::AtomicFile::read(file);
    // A file that grew after the size was taken is refused all the same.
    if (bytes.size() > ScreenRecordingManifest::maxFileBytes) throw platform::FileError(manifestTooLargeText());
    return ScreenRecordingManifest::decode(bytes);
}

void ScreenRecordingManifestStore::clear() const {
    const fs::path file(fileURL_);
    if (!manifestStoreHasEntry(file)) return;
    std::error_code ec;
    // remove() takes away a link itself, not its target, and fails on a folder that is not empty,
    // which ends in the throw below.
    fs::remove(file, ec);
    if (ec) throw platform::FileError("Could not remove “" + file.string() + "”: " + ec.message() + ".");
}

}  // namespace tavlen
