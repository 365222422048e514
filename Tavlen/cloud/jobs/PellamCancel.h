#pragma once
// The outcome of a cancel request: cancelled (with the credits given back, when said) or refused
// because the job can no longer be stopped (with the job's status word, when given).
#include <optional>
#include <string>

namespace tavlen {

struct PellamCancel {
    enum class Kind { cancelled, notCancellable };
    Kind kind = Kind::cancelled;
    std::optional<double> refunded;     // cancelled only
    std::optional<std::string> status;  // notCancellable only

    static PellamCancel cancelled(std::optional<double> refunded) { return {Kind::cancelled, refunded, std::nullopt}; }
    static PellamCancel notCancellable(std::optional<std::string> status) {
        return {Kind::notCancellable, std::nullopt, std::move(status)};
    }
    bool operator==(const PellamCancel&) const = default;
};

}  // namespace tavlen
