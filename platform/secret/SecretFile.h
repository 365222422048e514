#pragma once
// The stand-in for a keyring where the session has none: the secret in a file that only this
// user may read (folder 0700, file 0600), written atomically.
#include "platform/secret/SecretStore.h"

namespace platform::secret::SecretFile {

SecretRead read(const std::filesystem::path& file);
// Makes the folder 0700 (creating it when needed) and writes the file 0600.
std::int32_t store(const std::filesystem::path& file, std::string_view secret);
std::int32_t remove(const std::filesystem::path& file);

}  // namespace platform::secret::SecretFile
