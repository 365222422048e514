#pragma once
// Everything known about a project's subtitle track beyond the original cues: the translated
// document (the second track), the languages, how the subtitles came to be, per-cue metadata
// of the original cues, the links of translation cues to their sources and the hidden cues.
#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/tracks/CueMeta.h"
#include "core/tracks/GenerationSnapshot.h"
#include "core/tracks/TranslationLinks.h"
#include "platform/system/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavlen {

enum class SubtitleCompanionOrigin { imported, generated };

const char* toString(SubtitleCompanionOrigin origin);
std::optional<SubtitleCompanionOrigin> companionOriginFromString(std::string_view text);

struct SubtitleCompanion {
    using NewID = std::function<platform::Uuid()>;

    std::optional<SubtitleDocumentModel> translation;  // its cues have ids of their own
    std::optional<std::string> targetLanguage;
    std::optional<std::string> sourceLanguage;
    SubtitleCompanionOrigin origin = SubtitleCompanionOrigin::imported;
    std::optional<GenerationSnapshot> generation;
    std::unordered_map<platform::Uuid, CueMeta> cueMeta;                  // by original cue id
    TranslationLinks translationLinks;                                    // by translation cue id
    std::unordered_set<platform::Uuid> hiddenCueIDs;                       // cues of either track

    // Whether there is anything worth saving with the timeline (the origin alone is not).
    bool hasPersistentData() const;

    // Binds the companion to the given original cues: translation cues that carry an original
    // cue's id get a fresh one (their link follows), then links, metadata and hidden ids that
    // name no cue of the right document are dropped. An empty translation becomes none.
    void normalize(const std::unordered_set<platform::Uuid>& originalCueIDs, const NewID& newID);

    // Older files kept a translation as a mirror of the original (the same cue ids). Each
    // mirrored cue gets a fresh id and a link to the cue it mirrors; a translation cue that
    // mirrors nothing stays as it is with its link. Stale marks move into the links' source
    // texts and are cleared from the metadata.
    void splitMirroredTranslation(const SubtitleDocumentModel* original, const NewID& newID);

    // Original cue ids named by the links of translation cues that exist.
    std::unordered_set<platform::Uuid> coveredSourceIDs() const;
    // Whether a translation cue that follows one source was made from a different text.
    bool isTranslationStale(const platform::Uuid& translationCueID, const SubtitleDocumentModel* original) const;
    // The original cues, in order, that no translation covers and whose plain text is not empty.
    std::vector<SubtitleCue> untranslatedSources(const SubtitleDocumentModel* original) const;
    // Whether some translation cue has no link or a link the user shaped.
    bool hasManualTranslationEdits() const;

    // The saved form: maps keyed and sets of ids written as upper-case UUID text, in
    // ascending order; readers take either case and drop names that are not UUID text.
    nlohmann::ordered_json toJson() const;
    // Throws SubtitleDecodingError when a member holds a value of the wrong type.
    static SubtitleCompanion fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const SubtitleCompanion&, const SubtitleCompanion&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleCompanion> {
    std::size_t operator()(const tavlen::SubtitleCompanion& c) const noexcept;
};
