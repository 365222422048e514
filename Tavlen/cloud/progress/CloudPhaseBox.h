#pragma once
// The last phase one running job forwarded to its owner, shared between the job's background
// steps (transfer callbacks, pipeline steps) and the code that forwards its phases.
#include "Tavlen/cloud/progress/CloudJobPhase.h"

#include <functional>
#include <mutex>
#include <optional>

namespace tavlen {

class CloudPhaseBox {
public:
    using Callback = std::function<void(const CloudJobPhase&)>;

    // Keeps `phase` and calls `callback` with it, unless it equals the last one kept. Only the
    // comparison and the store happen under the lock: the callback runs after its release, so it
    // may take other locks or report again. Returns whether the phase was forwarded.
    bool forward(const CloudJobPhase& phase, const Callback& callback);

    std::optional<CloudJobPhase> last() const;

private:
    mutable std::mutex lock_;
    std::optional<CloudJobPhase> last_;
};

}  // namespace tavlen
