#pragma once
// The seam between the voice module and whatever runs its models: a loaded model maps named
// input tensors to named output tensors. The loader picks a runtime by what the model folder
// holds; a folder no runtime of this build can run fails its load with a readable error.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "TavlenKokoro/KokoroTensor.h"

namespace tavlen {

enum class KokoroComputeUnits { all, cpuOnly, cpuAndGPU, cpuAndNeuralEngine };

using KokoroFeatures = std::map<std::string, KokoroTensor, std::less<>>;

class KokoroModel {
public:
    virtual ~KokoroModel() = default;
    // One run; throws what the runtime reports.
    virtual KokoroFeatures predict(const KokoroFeatures& inputs) = 0;
};

// Loads the compiled model at `folder` (a folder or a file of that name).
using KokoroModelLoader =
    std::function<std::unique_ptr<KokoroModel>(const std::filesystem::path& folder, KokoroComputeUnits units)>;

// The runtimes of this build.
KokoroModelLoader defaultModelLoader();

}  // namespace tavlen
