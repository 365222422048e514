#pragma once
// The production graph: a stored film plan decoded into its graph shots and validated as one
// ordered story, the revision rule authoring applies to shots, and small queries on graph
// shots. Every reader of a plan goes through shots(of); nothing is cached.
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavlen {
struct EditClip;
}

namespace tavlen::AIFilmProductionGraph {

inline constexpr std::int64_t minimumRevision = 1;
inline constexpr std::int64_t maximumRevision = 100000;
inline constexpr std::size_t maximumShots = 100;
inline constexpr std::int64_t maximumStoryLength = 2000;  // UTF-16 units

// The plan's graph shots in stored order; throws the first failed rule as a PellamFilmError
// (revision and shot count, story, each shot's decoding, ids, output clips, order and
// neighbours, then the stored-evidence rules).
std::vector<Shot> shots(const FilmProductionState& plan);

// Authored shots against the stored ones (empty when there is no stored plan): a new shot starts
// at revision 1, a changed one advances by exactly one, an unchanged one keeps its revision.
void checkRevisions(const std::vector<Shot>& authored, const std::vector<Shot>& stored);

// Queries; none throws.
// Every id names some graph shot (true for no ids).
bool allShotsExist(const std::vector<std::string>& ids, const std::vector<Shot>& shots);
// Every time is finite and within [start, start + length) (true for no times).
bool allTimes(const std::vector<double>& times, double start, double length);
// The time lies from the first clip's start up to (not including) the second clip's end.
bool time(double seconds, const EditClip& first, const EditClip& second);
// The cue has an alignment whose fingerprint is that of `expected`.
bool alignmentIsCurrent(const mcpkit::JSONValue& expected, const FilmProductionState::SoundCue& cue);
// Every requested time has a finite recorded time at most `tolerance` away.
bool covers(const std::vector<double>& requested, const std::vector<double>& recorded, double tolerance);
// Every role has an anchor with that role (true for no roles).
bool hasAnchors(const std::vector<FilmProductionState::Role>& roles,
                const std::vector<FilmProductionState::SourceAnchor>& anchors);

}  // namespace tavlen::AIFilmProductionGraph
