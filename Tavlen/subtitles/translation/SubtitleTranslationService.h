#pragma once
// Translating a project's subtitles into a chosen language: the target languages offered, and a
// translation that hands the scope's cues to the translation jobs and writes back, as one undo
// step, only the results whose cue still holds the text that was translated. Main thread only.
#include "Tavlen/subtitles/translation/LanguageAvailability.h"
#include "core/tracks/SubtitleRetranslation.h"

#include <QObject>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavlen {

class TranslationJobCoordinator;
class VideoEditProject;

class SubtitleTranslationService : public QObject {
    Q_OBJECT

public:
    struct TargetLanguage {
        std::string language;  // the identifier the translator reports ("es")
        LanguageAvailability::Status status = LanguageAvailability::Status::supported;
        bool statusIsKnown = false;

        // The maximal identifier: two identifiers of one language give one id.
        std::string id() const;
        friend bool operator==(const TargetLanguage&, const TargetLanguage&) = default;
    };

    struct Outcome {
        enum class Kind { translated, failed, nothingToTranslate, cancelled, superseded };
        Kind kind = Kind::nothingToTranslate;
        int count = 0;         // translated
        std::string message;   // failed; translated: which translations were held to a project's bound

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    using Ranks = std::unordered_map<std::string, int>;
    static constexpr int unrankedLanguage = INT_MAX;

    // With the pairs installed now, unless given.
    explicit SubtitleTranslationService(TranslationJobCoordinator& coordinator,
                                        std::function<LanguageAvailability()> availability = {}, QObject* parent = nullptr);
    static SubtitleTranslationService& shared();

    std::vector<TargetLanguage> targetLanguages(const std::optional<std::string>& source) const;
    // `done` gets the outcome on the main thread (at once when nothing needs the engine).
    void translate(VideoEditProject& project, SubtitleRetranslation::Scope scope, std::optional<std::string> source,
                   std::string target, std::function<void(Outcome)> done);

    static std::string displayName(const std::string& language);
    // Language code → position in the user's preferred languages; the first entry of a code wins.
    static Ranks preferredLanguageRanks(const std::vector<std::string>& preferred);
    static Ranks preferredLanguageRanks();
    static int rank(const std::string& language, const Ranks& ranks);
    static bool precedes(const TargetLanguage& a, const TargetLanguage& b, const Ranks& ranks);

    const std::optional<std::string>& lastError() const { return lastError_; }
    void setLastError(std::optional<std::string> error);

signals:
    void lastErrorChanged();

private:
    Outcome failed(std::string message);

    TranslationJobCoordinator& coordinator_;
    std::function<LanguageAvailability()> availability_;
    std::optional<std::string> lastError_;
};

}  // namespace tavlen
