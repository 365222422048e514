#pragma once
// One secret of the desktop keyring (the API key): its read, write, presence test and removal
// with their exact outcomes. Where no keyring answers, the secret is kept in a file only the
// user can read, and storage() says so.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::secret {
class SecretStore;
}

namespace tavlen {

struct KeychainSecret {
    std::string service;
    std::string account;
    std::string keychainName;  // the label the item gets when it is created
    // Where the secret is kept when no keyring answers: this name in the application's data
    // folder ($XDG_DATA_HOME/com.tavlen.Tavlen).
    std::string fileName;
    // The store behind it: the desktop's (keyring, else file) unless a test hands in its own.
    std::shared_ptr<platform::secret::SecretStore> backend;

    struct ReadResult {
        enum class Kind { key, failed, missing, needsPermission };
        Kind kind = Kind::missing;
        std::string key;          // key only: never empty
        std::int32_t status = 0;  // failed only

        static ReadResult found(std::string key) { return {Kind::key, std::move(key), 0}; }
        static ReadResult failed(std::int32_t status) { return {Kind::failed, {}, status}; }
        static ReadResult missing() { return {Kind::missing, {}, 0}; }
        static ReadResult needsPermission() { return {Kind::needsPermission, {}, 0}; }
        bool operator==(const ReadResult&) const = default;
        // The outcome in words, the key masked (its length only): for logs and test output.
        std::string description() const;
    };

    class StoreError : public std::exception {
    public:
        explicit StoreError(std::int32_t status);
        std::int32_t status() const noexcept { return status_; }
        // "The desktop keyring refused (<status>: <what it means, or "unknown error">)."
        const std::string& message() const noexcept { return message_; }
        const char* what() const noexcept override { return message_.c_str(); }

    private:
        std::int32_t status_;
        std::string message_;
    };

    enum class Storage { keyring, file };

    // True when the key is there and can be read without asking the user. Never asks.
    bool exists() const;
    // With `allowInteraction` false the user is never asked.
    ReadResult read(bool allowInteraction) const;
    // Replaces the key, or creates the item with its label when there is none. Throws StoreError.
    void store(const std::string& key) const;
    // Removes the item; nothing to remove is no failure. Throws StoreError.
    void remove() const;
    // Where the key is kept at this moment, and that in words for the account's page.
    Storage storage() const;
    static std::string storageText(Storage storage);
    // The file the secret is kept in when no keyring answers (whether or not it exists).
    std::filesystem::path filePath() const;
};

// The API key's item: service "com.tavlen.Tavlen.pellam", account "api-key", label "Orvik
// Pellam API key", file "pellam-key". Made once per process.
const KeychainSecret& pellamKeySecret();

}  // namespace tavlen
