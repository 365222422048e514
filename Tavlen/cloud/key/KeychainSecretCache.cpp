/*
 * Puts an in-memory copy of one secret in front of the keyring. A lookup answers from cached_
 * first, then tries a silent read, and turns to the prompting read only when the silent one
 * reports needsPermission. The one mutex guards each access to cached_.
 */
#include "Tavlen/cloud/key/KeychainSecretCache.h"

namespace tavlen {

using ReadResult = KeychainSecret::ReadResult;

KeychainSecretCache::KeychainSecretCache(KeychainSecret secret) : secret_(std::move(secret)) {}

KeychainSecretCache& KeychainSecretCache::shared() {
    static KeychainSecretCache* const cache = new KeychainSecretCache(pellamKeySecret());
    return *cache;
}

ReadResult KeychainSecretCache::readWithoutPrompt() {
    std::lock_guard lock(executor_);
    if (cached_) return ReadResult::found(*cached_);
    ReadResult result = secret_.read(false);
    // A missing or failed result is not remembered, so the next call reads the keyring again.
    if (result.kind == ReadResult::Kind::key) cached_ = result.key;
    return result;
}

ReadResult KeychainSecretCache::read(const std::function<void()>& beforePrompt) {
    ReadResult first = readWithoutPrompt();
    if (first.kind != ReadResult::Kind::needsPermission) return first;
    // readWithoutPrompt has released the mutex by now, so the callback may itself use this cache
    // without deadlock.
    if (beforePrompt) beforePrompt();
    // Outside the lock: the user may take a while to answer. Two callers that both get here
    // each ask.
    ReadResult asked = secret_.read(true);
    if (asked.kind == ReadResult::Kind::key) {
        std::lock_guard lock(executor_);
        cached_ = asked.key;
    }
    return asked;
}

std::optional<std::string> KeychainSecretCache::cached() const {
    std::lock_guard lock(executor_);
    return cached_;
}

void KeychainSecretCache::setCached(std::string key) {
    std::lock_guard lock(executor_);
    cached_ = std::move(key);
}

void KeychainSecretCache::clearCached() {
    std::lock_guard lock(executor_);
    cached_.reset();
}

}  // namespace tavlen
