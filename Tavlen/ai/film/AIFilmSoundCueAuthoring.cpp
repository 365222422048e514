/*
 * Turns one planned sound cue from JSON into a FilmProductionState::SoundCue and throws at the
 * first rule it breaks. The keys, shots, layer and times come first, then the rules for foley, the
 * clip, silence and the purpose. The stored cue with the same id matters twice: its clip and its
 * alignment are accepted back without being proved again. Alignment is judged last because new
 * evidence is compared with a fingerprint computed from the otherwise finished cue.
 */
#include "Tavlen/ai/film/AIFilmSoundCueAuthoring.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmPlanJSON.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmStoredEvidence.h"
#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tavlen::AIFilmProductionGraph {

namespace {

using mcpkit::JSONValue;
using film::member;

// One day. It bounds each time value on its own and also the end of the cue, at + duration.
constexpr double cueAuthoringDaySeconds = 86400;

// An explicit null counts as a key left out, so optional fields may be sent either way.
const JSONValue* cueAuthoringPresent(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value && !value->isNull() ? value : nullptr;
}

// A JSON number (never a string of digits), finite, in 0...86400; negative zero reads as 0.
double cueAuthoringSeconds(const JSONValue* value, const std::string& field) {
    const std::optional<double> seconds = value ? value->doubleValue() : std::nullopt;
    // The isfinite test is what stops NaN, since both range comparisons are false for it.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > cueAuthoringDaySeconds)
        throw PellamFilmError(field, "Expected finite seconds in 0...86400.");
    // -0.0 < 0 is false, so negative zero passes the range check; adding 0.0 turns it into plain
    // zero.
    return *seconds + 0.0;
}

// Absent or null gives nullopt. A value that is present has to pass requireBoundedString, so a
// wrong one is an error and not an omission.
std::optional<std::string> cueAuthoringOptionalText(const JSONValue::Object& object, std::string_view key,
                                                    const std::string& field, std::int64_t maxLength) {
    const JSONValue* value = cueAuthoringPresent(object, key);
    if (!value) return std::nullopt;
    return requireBoundedString(value, field, maxLength);
}

// The result points into `shots` and lasts only as long as that vector stays unchanged.
const Shot* cueAuthoringShot(const std::vector<Shot>& shots, std::string_view id) {
    for (const Shot& shot : shots)
        if (shot.film.shot.id == id) return &shot;
    return nullptr;
}

}  // namespace

FilmProductionState::SoundCue authoredSoundCue(const JSONValue& value, const std::string& field,
                                               const std::vector<Shot>& shots,
                                               const std::vector<FilmProductionState::SoundCue>& stored,
                                               const TimelineState& timeline, const AIShortIDs& ids) {
    using Layer = FilmProductionState::Layer;
    const JSONValue::Object& object =
        requireObject(value,
                      {"id", "shot_ids", "layer", "purpose", "at", "duration", "action_id", "audio_clip_id",
                       "silence_reason", "recovery_at", "alignment"},
                      field);

    FilmProductionState::SoundCue cue;
    cue.id = requireBoundedString(member(object, "id"), field + ".id", 80);

    const JSONValue::Array& shotIDs = requireBoundedList(member(object, "shot_ids"), field + ".shot_ids", 100);
    for (const JSONValue& element : shotIDs)
        cue.shotIDs.push_back(requireBoundedString(&element, field + ".shot_ids", 80));

    // Used only to find repeats: ["a", "a"] gives a set of one against a list of two. The cue
    // itself keeps the order as sent.
    const std::set<std::string> distinct(cue.shotIDs.begin(), cue.shotIDs.end());
    const JSONValue* layerValue = member(object, "layer");
    const std::string* layerName = layerValue ? layerValue->stringValue() : nullptr;
    // A layer that is left out, is not a string or is unknown ends up as nullopt, and all three
    // share the error below.
    const std::optional<Layer> layer = layerName ? layerFromRaw(*layerName) : std::nullopt;
    if (cue.shotIDs.empty() || distinct.size() != cue.shotIDs.size() || !allShotsExist(cue.shotIDs, shots) ||
        !layer)
        throw PellamFilmError(field, "Name existing distinct shots and music/environment/foley/silence.");
    cue.layer = *layer;

    cue.at = cueAuthoringSeconds(member(object, "at"), field + ".at");
    cue.duration = cueAuthoringSeconds(member(object, "duration"), field + ".duration");
    // Zero passes the range check of cueAuthoringSeconds(), so it is excluded here. Two valid
    // values can still end too late: at 86000 with duration 500 ends at 86500 and is refused.
    if (!(cue.duration > 0) || cue.at + cue.duration > cueAuthoringDaySeconds)
        throw PellamFilmError(field + ".duration", "Duration must be positive and end within 86400 seconds.");

    cue.actionID = cueAuthoringOptionalText(object, "action_id", field + ".action_id", 80);
    // The action must match an entry of the shot's own action list exactly, and the shot is looked
    // up only when the cue names just one. Other layers keep whatever action_id they carry without
    // this check.
    if (cue.layer == Layer::foley) {
        const Shot* shot = cue.shotIDs.size() == 1 ? cueAuthoringShot(shots, cue.shotIDs.front()) : nullptr;
        const bool newAction =
            shot && cue.actionID &&
            std::find(shot->film.shot.actions.begin(), shot->film.shot.actions.end(), *cue.actionID) !=
                shot->film.shot.actions.end();
        if (!newAction)
            throw PellamFilmError(field + ".action_id", "Foley must name a new visible action in exactly one shot; "
                                                        "never replay an entry completed action.");
    }

    const auto storedCue = std::find_if(stored.begin(), stored.end(),
                                        [&](const FilmProductionState::SoundCue& c) { return c.id == cue.id; });
    // Points into `stored`. A cue sent under a new id has no previous one, so neither its clip nor
    // its alignment gets the exemptions below.
    const FilmProductionState::SoundCue* previous = storedCue == stored.end() ? nullptr : &*storedCue;
    const std::optional<platform::Uuid> storedClip = previous ? previous->audioClipID : std::nullopt;

    if (const std::optional<std::string> clipText =
            cueAuthoringOptionalText(object, "audio_clip_id", field + ".audio_clip_id", 80)) {
        // The stored clip written out in full is kept without looking at the timeline, so a
        // cue survives its clip being deleted until the agent changes it.
        const std::optional<platform::Uuid> whole = platform::Uuid::fromString(*clipText);
        // storedClip is tested first because two empty optionals compare equal: without that test,
        // a short id on a cue with no stored clip would dereference an empty value.
        cue.audioClipID = storedClip && whole == storedClip ? *storedClip : ids.resolve(*clipText);
    }
    // Compares the resolved id, so a short id that resolves to the stored clip skips the timeline
    // check too.
    if (cue.audioClipID && cue.audioClipID != storedClip) {
        const EditClip* clip = timeline.clip(*cue.audioClipID);
        if (!clip || !clip->carriesSound())
            throw PellamFilmError(field + ".audio_clip_id", "Bind a current clip with audio.");
    }

    cue.silenceReason = cueAuthoringOptionalText(object, "silence_reason", field + ".silence_reason", 400);
    if (const JSONValue* recovery = cueAuthoringPresent(object, "recovery_at"))
        cue.recoveryAt = cueAuthoringSeconds(recovery, field + ".recovery_at");
    if (cue.layer == Layer::silence) {
        // The 0.001 s leaves room for rounding: with at 10 and duration 2.5, recovery_at 12.5004
        // passes and 12.502 does not.
        const bool recovers = cue.recoveryAt && std::abs(*cue.recoveryAt - cue.at - cue.duration) < 0.001;
        // A clip is refused here even when it is the stored one that was kept above.
        if (!cue.silenceReason || !recovers || cue.audioClipID)
            throw PellamFilmError(field, "Intentional silence requires a reason and recovery_at equal to its end; "
                                         "do not attach an audible clip.");
    }

    cue.purpose = requireBoundedString(member(object, "purpose"), field + ".purpose", 400);

    const JSONValue* given = cueAuthoringPresent(object, "alignment");
    // Leaving alignment out drops it: the stored evidence is not carried over to the returned cue.
    if (!given) return cue;
    const std::string alignmentField = field + ".alignment";
    const JSONValue::Object& alignmentObject =
        requireObject(*given, {"snapshot", "measured_note", "listened_note"}, alignmentField);
    FilmProductionState::Alignment alignment;
    alignment.fingerprint = requireBoundedString(member(alignmentObject, "snapshot"), alignmentField + ".snapshot", 64);
    AIFilmProductionEvidence::requireFingerprint(alignment.fingerprint);
    alignment.measuredNote =
        cueAuthoringOptionalText(alignmentObject, "measured_note", alignmentField + ".measured_note", 400);
    alignment.listenedNote =
        cueAuthoringOptionalText(alignmentObject, "listened_note", alignmentField + ".listened_note", 400);

    // Evidence sent back as stored stays, stale or not; anything else must be the snapshot of
    // the project as it is now.
    if (!(previous && previous->alignment == alignment)) {
        const std::string stale = "Use the current expected snapshot after actually realigning/listening; the old "
                                  "evidence is stale.";
        // New evidence for an audible layer needs a clip to be about. Silence is exempt because
        // its own rule forbids one.
        if (cue.layer != Layer::silence && !cue.audioClipID) throw PellamFilmError(alignmentField, stale);
        // The snapshot is taken while cue.alignment is still unset and every other field is
        // filled. Assigning the alignment earlier would hand the snapshot the very evidence it is
        // meant to judge.
        const std::string expected =
            AIFilmProductionEvidence::fingerprint(AIFilmProductionEvidence::alignmentSnapshot(cue, shots, timeline));
        if (expected != alignment.fingerprint) throw PellamFilmError(alignmentField, stale);
    }
    cue.alignment = std::move(alignment);
    return cue;
}

}  // namespace tavlen::AIFilmProductionGraph
