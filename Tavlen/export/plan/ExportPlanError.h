#pragma once
// A plan that cannot be made, with the message the user reads.
#include "model/project/Localized.h"

#include <stdexcept>
#include <string>

namespace tavlen::VideoEditExportGraph {

class PlanError : public std::runtime_error {
public:
    explicit PlanError(const std::string& message) : std::runtime_error(message), message(message) {}
    std::string message;
};

}  // namespace tavlen::VideoEditExportGraph
