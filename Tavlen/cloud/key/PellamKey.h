#pragma once
// The API key as the cloud features take it: the cleaning of what the user typed or pasted,
// and the key read before a request, with the texts an AI client gets when there is no key.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavlen {

class KeychainSecretCache;

// The service's prefix of every key (case-sensitive).
inline constexpr std::string_view kPellamKeyPrefix = "pk_";

// True when `key` holds anything but ASCII letters, digits, "_" and "-".
bool keyHasInvalidCharacter(std::string_view key);
// The key as a request header may carry it: the service's characters only. Anything else the
// keyring holds is no key a request can use.
bool pellamKeyUsable(std::string_view key);
// The key in what the user typed or pasted (white space, quotes, backticks and a leading
// "bearer " taken off), or nothing when it is not a key of the service's form.
std::optional<std::string> normalizedPellamKey(std::string_view text);
// What is wrong with the shape of a typed or pasted text, for the key entry to say why it
// takes no key: `key` when normalizedPellamKey gives one.
enum class PellamKeyShape { key, empty, noPrefix, tooShort, badCharacter };
PellamKeyShape pellamKeyShape(std::string_view text);

// Why no key could be read.
struct PellamKeyUnavailable {
    enum class Kind { failed, missing, needsPermission };
    Kind kind = Kind::missing;
    std::int32_t status = 0;  // failed only

    // The fixed English instruction an AI tool answers with.
    std::string toolMessage() const;
    bool operator==(const PellamKeyUnavailable&) const = default;
};

using PellamKeyRead = std::variant<std::string, PellamKeyUnavailable>;

// The key read of every cloud feature. Blocking (a worker thread). With `fresh` the user is
// never asked: the cached key, else one read without interaction; without it the keyring may
// ask the user once (`beforePrompt` is called first).
PellamKeyRead readPellamKey(bool fresh, const std::function<void()>& beforePrompt = {});
// The same on another cache (tests).
PellamKeyRead readPellamKey(KeychainSecretCache& cache, bool fresh, const std::function<void()>& beforePrompt = {});

}  // namespace tavlen
