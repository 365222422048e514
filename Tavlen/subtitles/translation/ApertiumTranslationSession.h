#pragma once
// A translation session on Apertium. Preparing finds the installed pair and starts the pair's
// pipeline once, in null-flush mode, so that every batch reuses the loaded dictionaries. A
// batch is deformatted as apertium-destxt does it, sent with each text ended by a NUL (the
// pipeline translates and flushes each one on its own, exactly as a run over that text alone),
// and the answers are reformatted as apertium-retxt does it. Texts reach the engine on standard
// input only.
#include "Tavlen/subtitles/translation/LanguageAvailability.h"
#include "Tavlen/subtitles/translation/TranslationSession.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavlen {

class ChildInput;
class FFmpegProcess;

class ApertiumTranslationSession : public TranslationSession {
public:
    explicit ApertiumTranslationSession(TranslationConfiguration configuration,
                                        LanguageAvailability availability = LanguageAvailability());
    ~ApertiumTranslationSession() override;

    void prepareTranslation() override;
    std::vector<TranslationResponse> translations(const std::vector<TranslationRequest>& requests) override;
    void cancel() override;

    // The pair's mode chosen by prepareTranslation.
    const std::string& mode() const { return mode_; }
    // A text as the engine gets it: control characters other than line breaks and tabs
    // dropped (one of them separates the texts of a batch), white space at both ends trimmed.
    static std::string engineText(std::string_view text);

    // How long one batch may take before the session gives up on the engine.
    static constexpr int kBatchSeconds = 120;

private:
    std::string runTool(std::string_view name, const std::vector<std::string>& arguments, std::string input);
    void throwIfCancelled() const;

    TranslationConfiguration configuration_;
    LanguageAvailability availability_;
    std::string mode_;
    std::filesystem::path destxt_;
    std::atomic<bool> cancelled_{false};

    std::mutex lock_;
    std::condition_variable changed_;
    std::string output_;  // the pipeline's answers not yet taken
    bool ended_ = false;
    std::exception_ptr endError_;
    std::shared_ptr<ChildInput> input_;
    std::unique_ptr<FFmpegProcess> pipeline_;
    std::thread runner_;
};

}  // namespace tavlen
