#pragma once
// The Secret Service of the session bus, through libsecret, with a schema of our own (the
// attributes "service" and "account"). Every call tells first whether a Secret Service answers
// at all, so the caller can fall back when none does.
#include "platform/secret/SecretStore.h"

namespace platform::secret::Keyring {

// Whether a Secret Service answers on the session bus (it may be started on demand). Without a
// session bus address (nor $XDG_RUNTIME_DIR/bus) nothing is tried, so no bus is launched.
bool available();

// Each gives nothing when no Secret Service answers.
std::optional<SecretRead> read(const SecretItem& item, bool allowInteraction);
std::optional<std::int32_t> store(const SecretItem& item, std::string_view secret);
std::optional<std::int32_t> remove(const SecretItem& item);

}  // namespace platform::secret::Keyring
