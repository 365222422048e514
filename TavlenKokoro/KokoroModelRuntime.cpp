#include "TavlenKokoro/KokoroModelRuntime.h"

#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/EspeakG2PModels.h"
#include "TavlenKokoro/EspeakModelFiles.h"
#include "TavlenKokoro/EspeakVoiceModel.h"

namespace tavlen {

namespace {

constexpr std::size_t maxDescriptorBytes = 64 * 1024;

std::runtime_error cannotRun(const std::filesystem::path& folder) {
    return std::runtime_error("This build of Orvik cannot run the voice model at " + espeakfiles::shown(folder));
}

// A candidate folder says in "model.json" which model of which runtime it holds, e.g.
// {"runtime": "espeak-ng", "model": "e2e"} or {"runtime": "espeak-ng", "model": "g2p-encoder",
// "voice": "en-us"}. The models read their vocabulary files from the folder that holds the
// candidate (the voice model's folder).
std::unique_ptr<KokoroModel> loadModel(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) throw cannotRun(folder);
    const std::filesystem::path descriptorFile = folder / "model.json";
    if (!std::filesystem::exists(descriptorFile, ec)) throw cannotRun(folder);
    nlohmann::json descriptor;
    try {
        descriptor = espeakfiles::readJson(descriptorFile, maxDescriptorBytes);
    } catch (const std::runtime_error&) {
        throw cannotRun(folder);
    }
    auto text = [&](const char* key) -> std::string {
        const auto found = descriptor.find(key);
        return found != descriptor.end() && found->is_string() ? found->get<std::string>() : std::string{};
    };
    if (!descriptor.is_object() || text("runtime") != "espeak-ng") throw cannotRun(folder);
    const std::filesystem::path modelFolder = folder.parent_path();
    const std::string model = text("model");
    if (model == "e2e") return std::make_unique<EspeakVoiceModel>(modelFolder);
    if (model == "g2p-encoder" || model == "g2p-decoder") {
        std::string voice = text("voice");
        if (voice.empty()) voice = "en-us";
        if (voice.size() > 40) throw cannotRun(folder);
        if (model == "g2p-encoder") return std::make_unique<EspeakG2PEncoder>(modelFolder, voice);
        return std::make_unique<EspeakG2PDecoder>(modelFolder);
    }
    throw cannotRun(folder);
}

}  // namespace

KokoroModelLoader defaultModelLoader() {
    return [](const std::filesystem::path& folder, KokoroComputeUnits) { return loadModel(folder); };
}

}  // namespace tavlen
