#pragma once
// The end-to-end voice network: found among the candidate model folders, run with padded ids,
// mask, style vector, random phases and speed.
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>

#include "TavlenKokoro/KokoroModelRuntime.h"

namespace tavlen {

class KokoroNetwork {
public:
    // Throws KokoroError::modelMissing when no candidate exists, or the runtime's load error.
    KokoroNetwork(const std::filesystem::path& modelDirectory, KokoroComputeUnits units,
                  const KokoroModelLoader& loader = defaultModelLoader());
    ~KokoroNetwork();

    // The "audio" tensor, the valid sample count and the "pred_dur" tensor.
    std::tuple<KokoroTensor, long long, KokoroTensor> predict(const KokoroTensor& inputIds,
                                                              const KokoroTensor& attentionMask,
                                                              const KokoroTensor& refS,
                                                              const std::optional<KokoroTensor>& speed);

private:
    std::unique_ptr<KokoroModel> e2eModel;
};

}  // namespace tavlen
