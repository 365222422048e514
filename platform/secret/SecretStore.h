#pragma once
// The desktop's secret store: one secret (a small text) per item, found by its service and
// account. The Secret Service of the session bus (the desktop keyring) keeps it; where no Secret
// Service answers, a file that only this user may read stands in. No glib in this header.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::secret {

// One item. `label` names it in the keyring when it is created; `fallbackFile` is where it is
// kept when no Secret Service answers.
struct SecretItem {
    std::string service;
    std::string account;
    std::string label;
    std::filesystem::path fallbackFile;
};

// The statuses a failed read, write or removal reports (0 is success). Our own numbers, as the
// Secret Service's errors carry no status of their own.
enum : std::int32_t {
    kStatusServiceError = 1,   // the Secret Service (or the bus on the way to it) answered with an error
    kStatusLocked = 2,         // the keyring stayed locked: the user did not (or could not) unlock it
    kStatusFileUnreadable = 3,  // the key file exists but could not be read
    kStatusFileUnwritable = 4,  // the key file or its folder could not be written
    kStatusFileRefused = 5,    // the key file is no regular file of this user, or too large to be a key
};
// The text of a status above, or nothing for any other number.
std::optional<std::string> statusText(std::int32_t status);

// The most bytes a secret may have; a longer one is no key of ours.
inline constexpr std::size_t kMostSecretBytes = 4096;

struct SecretRead {
    enum class Kind { secret, failed, missing, needsPermission };
    Kind kind = Kind::missing;
    std::string secret;       // secret only: never empty, valid UTF-8
    std::int32_t status = 0;  // failed only

    static SecretRead found(std::string secret) { return {Kind::secret, std::move(secret), 0}; }
    static SecretRead failed(std::int32_t status) { return {Kind::failed, {}, status}; }
    static SecretRead missing() { return {Kind::missing, {}, 0}; }
    static SecretRead needsPermission() { return {Kind::needsPermission, {}, 0}; }
    bool operator==(const SecretRead&) const = default;
};

enum class SecretStorage { keyring, file };

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Whether the item is there and readable without asking the user. Never asks.
    virtual bool exists(const SecretItem& item) = 0;
    // With `allowInteraction` false the user is never asked (a locked keyring gives
    // needsPermission); with it true the desktop may ask the user to unlock the keyring.
    virtual SecretRead read(const SecretItem& item, bool allowInteraction) = 0;
    // Replaces the item's secret, or creates the item (with its label) when there is none.
    // Returns 0 or a status; the previous secret stays when it fails.
    virtual std::int32_t store(const SecretItem& item, std::string_view secret) = 0;
    // Removes the item (nothing to remove is success). Returns 0 or a status.
    virtual std::int32_t remove(const SecretItem& item) = 0;
    // Where the item is kept at this moment.
    virtual SecretStorage storage() = 0;
};

// The process's store: the Secret Service when one answers, else the owner-only file of each
// item. Which of the two is asked again at every call, so a keyring that starts later is used;
// while the keyring has no such item, a file left from before still answers, and a store into
// the keyring removes it.
std::shared_ptr<SecretStore> desktopSecretStore();

}  // namespace platform::secret
