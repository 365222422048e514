#pragma once
// Decodes a time window of a media file's first audio track into a file of 16 kHz mono
// 16-bit PCM ("window-<UUID>.caf"), the form speech recognition and word alignment take. The
// caller owns the folder and the file. Also keeps the working folders of transcriptions in
// the user's own cache folder and clears the ones that earlier, ended runs left behind.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace tavlen::AudioWindowReader {

// The source, or this window of it, cannot be read: the work goes on with the next one.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The machine failed (the output file, a buffer): the whole work stops.
class InfrastructureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("The operation was cancelled.") {}
};

// Window in seconds of the file's own timeline; an end before the start reads nothing.
// Asks `isCancelled` before each decoded block. A failed or cancelled read leaves its
// partial file for the caller.
std::filesystem::path read(const std::filesystem::path& url, double start, double end,
                           const std::filesystem::path& directory, const std::function<bool()>& isCancelled);
std::filesystem::path read(const std::filesystem::path& url, double start, double end,
                           const std::filesystem::path& directory);

// Where transcriptions keep their "Tavlen-ASR-" working folders: the user's cache folder,
// not the shared /tmp.
std::filesystem::path temporaryFoldersRoot();
// A new "Tavlen-ASR-<UUID>" folder there, marked as this process's.
std::filesystem::path makeTemporaryFolder();
// Removes the "Tavlen-ASR-" folders of that root whose process has ended. Folders of a
// running instance stay, and nothing outside the root is touched. Never fails.
void removeStaleTemporaryFolders();
void removeStaleTemporaryFolders(const std::filesystem::path& root);

}  // namespace tavlen::AudioWindowReader
