#pragma once
// The timeline edits of the AI tools that refuse, worded for the AI: the all-or-nothing cut of
// split_clip, the id check of delete_items, the transition seams of set_transition and the
// report of one seam. Pure operations on a timeline copy; the refusals change nothing.
#include "model/edits/AITimelineEdits.h"
#include "model/timeline/TimelineState.h"
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::AITimelineEdits {

// Cuts the named clips (none: the first main-track clip under `at`) and, with `linked`, the
// clips linked to them; every named clip must hold `at` more than 1 ms inside. Each piece keeps
// the keys of its own source window. Returns the new right pieces in track order.
std::vector<platform::Uuid> splitClips(std::vector<platform::Uuid> clipIDs, double at, bool linked,
                                       TimelineState& state);
// The ids as the AI wrote them, sorted by kind; refuses with every problem at once.
Deletion resolveDeletion(const std::vector<std::string>& ids, const TimelineState& state);
// Sets the transition after one main-track clip, or on every seam where two touch; returns the
// outgoing clips set, in track order.
std::vector<platform::Uuid> applyTransition(ClipTransition kind, std::optional<double> duration,
                                            const std::optional<platform::Uuid>& after, bool all,
                                            SharedList<EditClip>& mainClips);
// What the seam after main clip `index` does: where the cut is, where the transition runs, and
// how long edge frames are frozen. An empty object when no clip follows.
mcpkit::JSONValue seamReport(std::ptrdiff_t index, ClipTransition kind, const TimelineState& state,
                             std::optional<double> requestedDuration, std::size_t idLength);

// Seconds rounded to thousandths, halves away from zero.
double roundedMillis(double seconds);

}  // namespace tavlen::AITimelineEdits
