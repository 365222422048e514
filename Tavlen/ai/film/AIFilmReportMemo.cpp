/*
 * Keeps a few finished reports and plan file sets in two short lists, newest first, and finds them
 * by comparing their inputs by value. Reports are shared pointers, so one handed out stays valid
 * after it is dropped here.
 */
#include "Tavlen/ai/film/AIFilmReportMemo.h"

#include "Tavlen/ai/film/AIFilmEvidenceFiles.h"
#include "Tavlen/ai/film/AIFilmStoredPlan.h"
#include "Tavlen/media/frames/PellamFilmError.h"

#include <algorithm>
#include <utility>

namespace tavlen {

AIFilmReportMemo& AIFilmReportMemo::shared() {
    static AIFilmReportMemo memo;
    return memo;
}

std::shared_ptr<const AIFilmReportMemo::Kept> AIFilmReportMemo::find(
    const TimelineState& evaluation, const AIFilmProductionCapture::ReadableFiles& readableFiles) const {
    for (const auto& kept : reports_)
        if (kept->readableFiles == readableFiles && kept->evaluation == evaluation) return kept;
    return nullptr;
}

void AIFilmReportMemo::keep(std::shared_ptr<const Kept> kept) {
    // A report built again for the same inputs replaces the one kept for them.
    std::erase_if(reports_, [&](const std::shared_ptr<const Kept>& other) {
        return other->readableFiles == kept->readableFiles && other->evaluation == kept->evaluation;
    });
    reports_.push_front(std::move(kept));
    // Lookups do not move an entry forward, so the report dropped is the one kept longest ago.
    if (reports_.size() > capacity) reports_.pop_back();
}

std::set<std::filesystem::path> AIFilmReportMemo::storedFiles(const StoredFilmProduction& stored) {
    const auto known =
        std::find_if(files_.begin(), files_.end(), [&](const KeptFiles& kept) { return kept.stored == stored; });
    if (known != files_.end()) return known->files;
    std::set<std::filesystem::path> files;
    try {
        files = AIFilmProductionCapture::sourceFiles(AIFilmProductionGraph::storedPlan(stored).shots);
    } catch (const PellamFilmError&) {
    }
    // A plan that was refused is kept with its empty set too, so it is not decoded again while its
    // entry lasts.
    files_.push_front(KeptFiles{stored, files});
    if (files_.size() > capacity) files_.pop_back();
    return files;
}

}  // namespace tavlen
