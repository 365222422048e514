#pragma once
// The speech engine on PocketSphinx. A locale is supported when its packaged model is on
// disk (a folder per language under the model root, holding the acoustic model, a language
// model and a pronunciation dictionary); nothing can be downloaded, so a missing model is an
// unsupported language. A reservation loads a decoder ahead for the first file; every file is
// decoded by a decoder that has heard nothing before, as the command line hears it. A file is decoded as `pocketsphinx_continuous` does: blocks of 2048
// samples, an utterance ended at every silence the voice activity detection reports.
#include <filesystem>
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

    std::vector<Model> models();

    struct Decoder;
    struct Pool;

private:
    std::shared_ptr<Pool> pool(const std::string& locale);

    std::filesystem::path root_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Pool>> pools_;
};

}  // namespace tavlen
