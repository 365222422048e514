#pragma once
// The planned reference inputs of a generation request, as the catalogue's model check reads them.
#include <string>

namespace tavlen {

// The input mode ("frames", "multimodal", ...).
struct PellamReferencePlan {
    std::string mode;
    bool operator==(const PellamReferencePlan&) const = default;
};

}  // namespace tavlen
