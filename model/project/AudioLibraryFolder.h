#pragma once
// Where the files of the downloadable audio library are kept on this machine, and the one rule
// that names an item's file after its id.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavlen::AudioLibraryFolder {

inline constexpr std::string_view kItemExtension = ".m4a";
inline constexpr std::string_view kPartialSuffix = ".part";

// $XDG_DATA_HOME/Tavlen/AudioLibrary: the files are the sources of clips, not a cache to clean.
std::filesystem::path folder();

// The id character by character (user-perceived characters): a letter or a number in the
// Unicode sense, "_" and "-" stay, anything else becomes one "_". So the name never holds a
// slash, a dot or a control character and cannot leave the folder. An empty result is named by
// a hash of the id; a name past 200 bytes is cut and given that hash, so that the partial
// file's name still fits the file system.
std::string sanitizedName(std::string_view id);

// The name of the id's file without its extension: the id itself when sanitizing keeps it
// whole; otherwise its sanitized name, "~" and a hash of the id, so that ids that differ only in
// characters the name drops ("a/b" and "a_b") never share a file. No kept name holds a "~".
std::string fileStem(std::string_view id);

// The key a library item is cached and remembered by (a clip's remote key): a sound effect's id
// after "sfx:", a music track's id itself. The two lists may hold one id, and each item keeps a
// file of its own; the files of music stay where they always were. A music id that itself
// begins with one of the marks ("sfx:boom") goes after "music:", so that no id of one kind can
// take the key of an item of the other: keys are one to one with (kind, id).
inline constexpr std::string_view kSoundEffectKeyPrefix = "sfx:";
inline constexpr std::string_view kMusicKeyPrefix = "music:";
std::string libraryKey(std::string_view id, bool soundEffect);

// <libraryFolder>/<fileStem(id)>.m4a. Does not check that the file exists.
std::filesystem::path fileURL(const std::filesystem::path& libraryFolder, std::string_view id);
inline std::filesystem::path fileURL(std::string_view id) { return fileURL(folder(), id); }

}  // namespace tavlen::AudioLibraryFolder
