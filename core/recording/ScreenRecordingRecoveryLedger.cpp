/*
 * Judges, from each file's verdict and disposition, whether an interrupted recording's manifest
 * may be cleared, and otherwise names what holds it back. Each entry answers for itself, and the
 * ledger joins the movie's answer with the microphone's when there is one. Clearability and
 * retention reasons express the same condition twice, so a change to one has to be mirrored in the
 * other.
 */
#include "core/recording/ScreenRecordingRecoveryLedger.h"

#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

bool ScreenRecordingRecoveryLedger::Entry::isClearable() const {
    return disposition == RecoveryDisposition::settled && !resolution.observationIsInconclusive();
}

std::optional<std::string> ScreenRecordingRecoveryLedger::Entry::retentionReason() const {
    // Tested before the disposition, so a settled file on an unreachable volume still gives a
    // reason, matching isClearable.
    if (resolution.observationIsInconclusive()) return "所在卷不可达，无法裁决";
    switch (disposition) {
        case RecoveryDisposition::pendingUserDecision: return "等待用户决定如何处理";
        case RecoveryDisposition::importPending: return "入轨事务尚未提交";
        case RecoveryDisposition::settled: return std::nullopt;
    }
    return std::nullopt;
}

bool ScreenRecordingRecoveryLedger::canClearManifest() const {
    // A recording without a microphone entry depends on the movie alone.
    return main.isClearable() && (!microphone || microphone->isClearable());
}

std::vector<std::string> ScreenRecordingRecoveryLedger::retentionReasons() const {
    std::vector<std::string> reasons;
    if (auto r = main.retentionReason()) reasons.push_back(std::move(*r));
    if (microphone)
        if (auto r = microphone->retentionReason()) reasons.push_back(std::move(*r));
    return reasons;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::ScreenRecordingRecoveryLedger::Entry>::operator()(
    const tavlen::ScreenRecordingRecoveryLedger::Entry& e) const noexcept {
    std::size_t seed = std::hash<tavlen::ScreenRecordingManifest::FileResolution>{}(e.resolution);
    tavlen::hashCombine(seed, static_cast<int>(e.disposition));
    return seed;
}

std::size_t std::hash<tavlen::ScreenRecordingRecoveryLedger>::operator()(
    const tavlen::ScreenRecordingRecoveryLedger& l) const noexcept {
    std::size_t seed = std::hash<tavlen::ScreenRecordingRecoveryLedger::Entry>{}(l.main);
    tavlen::hashCombine(seed, l.microphone);
    return seed;
}
