#pragma once
// Where the voice model lives: the model folder (TAVLEN_VOICES_DIR, else the support folder),
// its staging sibling, the check that decides from the disk alone whether a complete model is
// there, and the rule for which folders the pack may remove or replace. Qt-free.
#include "Tavlen/voice/pack/KokoroVoiceManifest.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::KokoroVoiceFolder {

inline constexpr std::string_view kEnvironmentVariable = "TAVLEN_VOICES_DIR";
inline constexpr std::string_view kManifestName = "manifest.json";
inline constexpr std::string_view kStagingName = ".Kokoro-82M-CoreML.partial";
// Downloaded and copied files wait under this prefix beside the staging folder until verified.
inline constexpr std::string_view kIncomingPrefix = ".Kokoro-82M-CoreML.part-";

// TAVLEN_VOICES_DIR when set and not empty (a relative one against the current folder), else
// "Tavlen/Voices/Kokoro-82M-CoreML" in the support folder. Worked out at every call, never
// created here; absolute, without a trailing "/".
std::filesystem::path modelDirectory();
// ".Kokoro-82M-CoreML.partial" beside the model folder.
std::filesystem::path stagingDirectory(const std::filesystem::path& model);

// The folder's "manifest.json", decoded and valid; nothing when it is missing, no regular
// file, too large or breaks a rule.
std::optional<KokoroVoiceManifest> readManifest(const std::filesystem::path& folder);
// The stored manifest when every listed file is there with exactly its listed length (no
// digest is computed); nothing otherwise. Never throws, changes nothing.
std::optional<KokoroVoiceManifest> installedManifest(const std::filesystem::path& model);

// Why the pack may not remove or replace `folder`, or nothing when it may: it is missing, an
// empty folder, or a folder holding a valid manifest of the pack. Anything else (a home folder
// that TAVLEN_VOICES_DIR names, a file) is the user's. `action` starts the sentence, e.g.
// "Orvik did not delete".
std::optional<std::string> ownershipProblem(const std::filesystem::path& folder, std::string_view action);

}  // namespace tavlen::KokoroVoiceFolder
