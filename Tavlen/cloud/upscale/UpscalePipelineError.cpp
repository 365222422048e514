/*
 * Turns the stored error case into the sentence the user reads. std::visit picks the overload of
 * the local visitor for the case held, so a case added to the variant doesn't compile until it has
 * an overload here.
 */
#include "Tavlen/cloud/upscale/UpscalePipelineError.h"

namespace tavlen {

std::string UpscalePipelineError::message() const {
    struct Words {
        std::string operator()(const Trim& e) const { return "Could not cut the clip for upscaling: " + e.detail; }
        std::string operator()(const Probe& e) const { return "Could not read the upscaled file: " + e.detail; }
        std::string operator()(const Save& e) const { return "Could not save the upscaled file: " + e.detail; }
        std::string operator()(const TooLarge& e) const {
            // Whole megabytes, truncated: 524,288,000 bytes read as 524 MB.
            return "The clip is larger than the " + std::to_string(e.byteLimit / 1'000'000) +
                   " MB Pellam accepts; upscale a shorter range.";
        }
    };
    return std::visit(Words{}, value_);
}

}  // namespace tavlen
