/*
 * Turns the whole movement of a row's edge drag into the height to request, and returns the
 * session that the caller passes to the next step so that the first base stays in use.
 */
#include "model/rules/RowHeightDrag.h"

#include "model/timeline/TimelineRowHeights.h"

namespace tavlen::RowHeightDrag {

double baseHeight(const std::optional<RowHeightDragState>& session, const TimelineRowHeightKey& key,
                  TrackRowKind kind, const TimelineRowHeights& heights, const RowHeightRules::DefaultHeights& defaults) {
    if (session && session->key == key) return session->base;
    return RowHeightRules::height(heights, key, kind == TrackRowKind::audio ? defaults.audio : defaults.video);
}

std::optional<Step> changed(const std::optional<RowHeightDragState>& session,
                            const std::optional<TimelineRowHeightKey>& key, TrackRowKind kind,
                            const TimelineRowHeights& heights, const RowHeightRules::DefaultHeights& defaults,
                            double translation) {
    if (!key || kind == TrackRowKind::other) return std::nullopt;
    const double base = baseHeight(session, *key, kind, heights, defaults);
    // With a base of 54, a movement of 30 wants 84 and a later total of -10 wants 44; no limit is
    // applied here.
    return Step{{*key, base}, base + translation};
}

}  // namespace tavlen::RowHeightDrag
