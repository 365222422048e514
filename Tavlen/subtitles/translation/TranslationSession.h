#pragma once
// The on-device translator as the translation jobs see it: a configuration (the languages of a
// job), a session that prepares the engine once and then translates batches of requests, and
// the errors the engine reports. Session calls block; the jobs make them off the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlen {

struct TranslationConfiguration {
    std::optional<std::string> source;  // none: the session finds the language of the text
    std::string target;
    int version = 0;  // advanced by invalidate(), so each job's configuration is a new one

    void invalidate() { ++version; }
    friend bool operator==(const TranslationConfiguration&, const TranslationConfiguration&) = default;
};

struct TranslationRequest {
    std::string sourceText;
    std::optional<std::string> clientIdentifier;
};

struct TranslationResponse {
    std::string targetText;
    std::optional<std::string> clientIdentifier;
};

class TranslationError : public std::runtime_error {
public:
    enum class Kind {
        notInstalled,
        unsupportedLanguagePairing,
        unsupportedSourceLanguage,
        unsupportedTargetLanguage,
        unableToIdentifyLanguage,
        engineFailed,
    };
    TranslationError(Kind kind, const std::string& description) : std::runtime_error(description), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Thrown by a session whose work was cancelled, and by the jobs for every cancellation.
class TranslationCancelledError : public std::runtime_error {
public:
    TranslationCancelledError() : std::runtime_error("The translation was cancelled.") {}
};

class TranslationSession {
public:
    virtual ~TranslationSession() = default;
    // Gets the engine ready for the configuration's languages; throws TranslationError.
    virtual void prepareTranslation() = 0;
    // One response per request, in order; throws TranslationError or TranslationCancelledError.
    virtual std::vector<TranslationResponse> translations(const std::vector<TranslationRequest>& requests) = 0;
    // Any thread: stops the running call, which then throws TranslationCancelledError.
    virtual void cancel() = 0;
};

using TranslationSessionFactory = std::function<std::shared_ptr<TranslationSession>(const TranslationConfiguration&)>;

}  // namespace tavlen
