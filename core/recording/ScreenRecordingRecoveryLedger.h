#pragma once
// The bookkeeping of an interrupted recording's files: each file's verdict and what is still
// to be done with it, and whether the manifest may go. The reasons are fixed short texts of
// the recorder's own log, not interface texts.
#include "core/recording/ScreenRecordingManifest.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

enum class RecoveryDisposition {
    pendingUserDecision,  // nobody has decided yet
    importPending,        // decided; the landing on the timeline is not complete
    settled,              // nothing more to do
};

struct ScreenRecordingRecoveryLedger {
    struct Entry {
        ScreenRecordingManifest::FileResolution resolution;
        RecoveryDisposition disposition;

        // Settled, and on a volume that could be judged.
        bool isClearable() const;
        // Why the file keeps the manifest; none when it is clearable.
        std::optional<std::string> retentionReason() const;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    Entry main;
    std::optional<Entry> microphone;

    bool canClearManifest() const;
    // The movie's reason, then the microphone's; empty exactly when the manifest may go.
    std::vector<std::string> retentionReasons() const;

    friend bool operator==(const ScreenRecordingRecoveryLedger&, const ScreenRecordingRecoveryLedger&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingRecoveryLedger::Entry> {
    std::size_t operator()(const tavlen::ScreenRecordingRecoveryLedger::Entry& e) const noexcept;
};
template <>
struct std::hash<tavlen::ScreenRecordingRecoveryLedger> {
    std::size_t operator()(const tavlen::ScreenRecordingRecoveryLedger& l) const noexcept;
};
