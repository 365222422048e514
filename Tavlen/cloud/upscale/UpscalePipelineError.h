#pragma once
// The errors of an upscale run that are its own (the cloud job's errors are the job runner's),
// each with the sentence the user reads.
#include <cstdint>
#include <string>
#include <variant>

namespace tavlen {

class UpscalePipelineError {
public:
    struct Trim {
        std::string detail;
        friend bool operator==(const Trim&, const Trim&) = default;
    };
    struct Probe {
        std::string detail;
        friend bool operator==(const Probe&, const Probe&) = default;
    };
    struct Save {
        std::string detail;
        friend bool operator==(const Save&, const Save&) = default;
    };
    // The service's largest accepted upload, in bytes.
    struct TooLarge {
        std::int64_t byteLimit = 0;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    using Case = std::variant<Trim, Probe, Save, TooLarge>;

    static UpscalePipelineError trim(std::string detail) { return UpscalePipelineError(Trim{std::move(detail)}); }
    static UpscalePipelineError probe(std::string detail) { return UpscalePipelineError(Probe{std::move(detail)}); }
    static UpscalePipelineError save(std::string detail) { return UpscalePipelineError(Save{std::move(detail)}); }
    static UpscalePipelineError tooLarge(std::int64_t byteLimit) { return UpscalePipelineError(TooLarge{byteLimit}); }

    const Case& value() const { return value_; }
    // "Could not cut the clip for upscaling: …", "… larger than the 524 MB Pellam accepts; …".
    std::string message() const;

    friend bool operator==(const UpscalePipelineError&, const UpscalePipelineError&) = default;

private:
    explicit UpscalePipelineError(Case value) : value_(std::move(value)) {}
    Case value_;
};

}  // namespace tavlen
