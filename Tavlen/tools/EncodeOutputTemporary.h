#pragma once
// The temporary file an encode of the queue writes beside its output, moved onto the output's
// name only once ffmpeg has finished, so that a killed run never leaves a broken file under the
// final name. Each running encode notes its temporary in a private folder of its own, so that the
// next launch finds and removes what a killed run left, wherever its output was to go.
#include <filesystem>
#include <optional>
#include <vector>

namespace tavlen::EncodeOutputTemporary {

// ".encoding-<8 hex digits>-<output's name>" beside `output`; its extension is the output's, so
// ffmpeg picks the same container. Nothing is created.
std::filesystem::path beside(const std::filesystem::path& output);
// Whether `path` is a name beside() gives.
bool isTemporaryName(const std::filesystem::path& path);

// Where the notes are kept: "<cache>/Tavlen/encodes", which only this user may enter.
std::filesystem::path defaultRoot();

// Notes `temporary` in a new private folder in `root`; that folder, to forget() when the encode
// has ended, or none when it could not be made (the encode goes on; only the sweep misses it).
std::optional<std::filesystem::path> note(const std::filesystem::path& temporary,
                                          const std::filesystem::path& root = defaultRoot());
// Removes the note's folder. Never throws.
void forget(const std::optional<std::filesystem::path>& note, const std::filesystem::path& root = defaultRoot());

// The notes that killed runs left in `root`, listed at launch, before this run notes its own.
std::vector<std::filesystem::path> left(const std::filesystem::path& root);
// Removes each noted temporary that is still a temporary of this kind (a regular file, never a
// link, a name that beside() gives) and then the notes. Never throws.
void removeLeft(const std::vector<std::filesystem::path>& notes, const std::filesystem::path& root);

}  // namespace tavlen::EncodeOutputTemporary
