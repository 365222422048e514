#pragma once
// The phase of one cloud job, from its first upload to its result on disk.
#include <optional>
#include <string_view>

namespace tavlen {

struct PellamJobStatus;

struct CloudJobPhase {
    enum class Case { uploading, queued, downloading, preparing, processing, finishing };

    Case kind = Case::preparing;
    // The transfer fraction (1 means complete) of an upload or a download, when known.
    std::optional<double> fraction;
    // The place in the service's queue, when known.
    std::optional<int> position;

    static CloudJobPhase uploading(std::optional<double> fraction = std::nullopt) {
        return {Case::uploading, fraction, std::nullopt};
    }
    static CloudJobPhase queued(std::optional<int> position = std::nullopt) {
        return {Case::queued, std::nullopt, position};
    }
    static CloudJobPhase downloading(std::optional<double> fraction = std::nullopt) {
        return {Case::downloading, fraction, std::nullopt};
    }
    static CloudJobPhase preparing() { return {Case::preparing, std::nullopt, std::nullopt}; }
    static CloudJobPhase processing() { return {Case::processing, std::nullopt, std::nullopt}; }
    static CloudJobPhase finishing() { return {Case::finishing, std::nullopt, std::nullopt}; }

    // The phase a job status shows: queued (at its place, when the service gives a sane one) or
    // processing; none for a job that is neither.
    static std::optional<CloudJobPhase> of(const PellamJobStatus& status);

    // The phase's word in the JSON that AI tools read ("uploading", "queued", …).
    static std::string_view word(Case kind);
    std::string_view word() const { return word(kind); }

    bool operator==(const CloudJobPhase&) const = default;
};

}  // namespace tavlen
