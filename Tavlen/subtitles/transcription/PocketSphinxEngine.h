#pragma once
// The speech engine on PocketSphinx. A locale is supported when its packaged model is on
// disk (a folder per language under the model root, holding the acoustic model, a language
// model and a pronunciation dictionary); nothing can be downloaded, so a missing model is an
// unsupported language. A reservation loads a decoder ahead for the first file; every file is
// decoded by a decoder that has heard nothing before, as the command line hears it. A file is decoded as `pocketsphinx_continuous` does: blocks of 2048
// samples, an utterance ended at every silence the voice activity detection reports. A known
// text is found in a file by decoding it with a grammar of exactly that text's words.
#include <atomic>
#include <filesystem>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Tavlen/subtitles/transcription/SpeechEngine.h"

namespace tavlen {

class PocketSphinxEngine final : public SpeechEngine {
public:
    struct Model {
        std::string locale;  // "en-US" for the folder "en-us"
        std::filesystem::path acoustic, languageModel, dictionary;
    };
    static constexpr const char* defaultRoot = "/usr/share/pocketsphinx/model";

    explicit PocketSphinxEngine(std::filesystem::path root = defaultRoot);
    ~PocketSphinxEngine() override;

    // The engine of the application, on the packaged models.
    static PocketSphinxEngine& system();

    std::vector<std::string> installedLocales() override;
    std::optional<std::string> supportedLocale(const std::string& identifier) override;
    AssetStatus status(const std::string& locale) override;
    void reserve(const std::string& locale) override;
    void releaseReservation(const std::string& locale) override;
    std::unique_ptr<SpeechInstallation> installationRequest(const std::string& locale) override;
    std::unique_ptr<SpeechAnalysis> openAnalysis(const std::string& file, const std::string& locale) override;
    // Whether a decoder of the locale is loaded and waiting for a file.
    bool holdsDecoders(const std::string& locale);

    std::vector<Model> models();

    // One word of a known text as the narration speaks it: seconds of the decoded file.
    struct AlignedWord {
        std::string text;  // the word as the text writes it
        double start = 0, end = 0;
    };
    // The words of `text` (split at everything but letters, digits and apostrophes), found in the
    // 16 kHz mono `file` by decoding it as one utterance with a grammar of exactly those words in
    // that order. Nothing when a word has no pronunciation in the locale's dictionary, the text
    // is past 64 KiB, or the decoder cannot follow the grammar to its end: then the words are not known to it, and
    // only a transcription can tell what is said. Throws for an unreadable file or an
    // unsupported locale; stops early (answering nothing) once `cancelled` is set.
    std::optional<std::vector<AlignedWord>> align(const std::string& file, const std::string& locale,
                                                  const std::string& text, const std::atomic<bool>& cancelled);
    // The words `align` looks for in `text`, as the text writes them.
    static std::vector<std::string> alignmentWords(const std::string& text);

    struct Decoder;
    struct Pool;

private:
    std::shared_ptr<Pool> pool(const std::string& locale);

    std::filesystem::path root_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Pool>> pools_;
};

}  // namespace tavlen
