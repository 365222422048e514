#pragma once
// Bringing the timeline of an older project file forward, on its raw saved form, before
// it is decoded. Each step only touches values of the kind it expects, so a damaged file
// still fails to decode exactly as it would have without the step.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace tavlen::ProjectMigrations {

// Files up to this version stored "no crop" as a crop of four near-zero insets.
inline constexpr std::int64_t kLastNearZeroCropVersion = 32;
// Files up to this version had no separate switch for the translated subtitles.
inline constexpr std::int64_t kLastTranslationShownVersion = 6;
// Files before this version may hold translations that mirror split original cues.
inline constexpr std::int64_t kFirstSplitTranslationVersion = 23;

// Drops every clip crop whose four insets are all below 0.0005 (main track and lanes).
void removeNearZeroCrops(nlohmann::ordered_json& timeline);
// Sets "translationHidden" to true.
void hideTranslation(nlohmann::ordered_json& timeline);
// Every raw step that applies to a file of `formatVersion`.
void migrateRaw(nlohmann::ordered_json& timeline, std::int64_t formatVersion);

}  // namespace tavlen::ProjectMigrations
