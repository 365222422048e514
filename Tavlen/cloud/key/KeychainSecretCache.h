#pragma once
// The API key in memory once it has been read or stored, so that every cloud request after the
// first does without the keyring, and the user is asked to unlock it at most when needed.
// Blocking: call it on a worker thread, never the main thread. Any thread may call it.
#include "Tavlen/cloud/key/KeychainSecret.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tavlen {

class KeychainSecretCache {
public:
    explicit KeychainSecretCache(KeychainSecret secret);
    KeychainSecretCache(const KeychainSecretCache&) = delete;
    KeychainSecretCache& operator=(const KeychainSecretCache&) = delete;

    // The application's one cache, of pellamKeySecret(); made on first use, never destroyed.
    static KeychainSecretCache& shared();

    const KeychainSecret& secret() const noexcept { return secret_; }

    // The cached key, else a read that never asks the user; a key read is cached.
    KeychainSecret::ReadResult readWithoutPrompt();
    // The same, but when the keyring needs the user's permission it asks once (with interaction
    // allowed), calling `beforePrompt` first when one is given. Nothing but a key is cached.
    KeychainSecret::ReadResult read(const std::function<void()>& beforePrompt = {});

    std::optional<std::string> cached() const;
    // The account's two writes: right after storing a key, and after removing it.
    void setCached(std::string key);
    void clearCached();

private:
    const KeychainSecret secret_;
    // Serializes the cache and the non-interactive reads; free while the user is asked, so other
    // callers can go on (and find the key once the prompt has given it).
    mutable std::mutex executor_;
    std::optional<std::string> cached_;
};

}  // namespace tavlen
