#pragma once
// The record of copied timeline items: what copy writes to the clipboard as JSON under
// "com.tavlen.timeline-items", what paste reads back and what every landing of copies
// takes. Items keep their ids and their times on the timeline they came from; the
// landing gives them new ids.

#include "model/timeline/TimelineState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct TimelineClipboardPayload {
    static constexpr const char* pasteboardType = "com.tavlen.timeline-items";
    static constexpr std::int64_t currentVersion = 1;

    // The track a clip was copied from; lanes by id and by their index at copy time.
    struct Lane {
        enum class Kind { main, overlay, audio };
        Kind kind = Kind::main;
        platform::Uuid id;
        std::int64_t index = 0;
        static Lane main() { return {}; }
        static Lane overlay(platform::Uuid id, std::int64_t index) { return {Kind::overlay, id, index}; }
        static Lane audio(platform::Uuid id, std::int64_t index) { return {Kind::audio, id, index}; }
        friend bool operator==(const Lane&, const Lane&) = default;
    };
    struct Clip {
        EditClip clip;
        Lane lane;
        // Carried beside the clip: its saved form does not hold the mark.
        bool needsStillConversion = false;
        friend bool operator==(const Clip&, const Clip&) = default;
    };
    struct Cue {
        SubtitleCue cue;
        bool isTranslation = false;
        bool isHidden = false;
        friend bool operator==(const Cue&, const Cue&) = default;
    };

    std::int64_t version = currentVersion;
    std::vector<Clip> clips;
    std::vector<ShapeAnnotation> shapes;
    std::vector<TextOverlay> texts;
    std::vector<FilterClip> filters;
    std::vector<Cue> cues;

    bool isEmpty() const { return clips.empty() && shapes.empty() && texts.empty() && filters.empty() && cues.empty(); }

    // The chosen items of a state, or none when the sets name no item.
    static std::optional<TimelineClipboardPayload> make(const TimelineState& state,
                                                        const std::set<platform::Uuid>& clipIDs,
                                                        const std::set<platform::Uuid>& shapeIDs,
                                                        const std::set<platform::Uuid>& textIDs,
                                                        const std::set<platform::Uuid>& cueIDs,
                                                        const std::set<platform::Uuid>& filterIDs);

    // Where the earliest item starts and the latest ends, on the source timeline.
    std::optional<double> earliestStart() const;
    std::optional<double> latestEnd() const;

    // Compact JSON; none when some value cannot be written (a number that is not finite,
    // text that is not UTF-8), so nothing half-written ever reaches the clipboard.
    std::optional<std::string> encoded() const;

    // Reading clipboard data, which is outside input: every key of the payload's own
    // objects is required, a later version or an empty payload is no payload, and the
    // data is refused above a size and nesting limit. Clips that name a file other than a
    // local one (`isLocalFile` says which) are left out and counted, and each text past the
    // bound a project keeps (TextLimit.h) keeps its beginning and is counted.
    struct Decoded;
    using FileCheck = std::function<bool(std::string_view url)>;
    static Decoded decode(std::string_view data, const FileCheck& isLocalFile);

    static constexpr std::size_t maximumBytes = 256u << 20;
    static constexpr int maximumDepth = 64;

    friend bool operator==(const TimelineClipboardPayload&, const TimelineClipboardPayload&) = default;
};

struct TimelineClipboardPayload::Decoded {
    std::optional<TimelineClipboardPayload> payload;
    int droppedClips = 0;
    int heldTexts = 0;
    // Numbers that reading held to what a project keeps (a time past 100 hours, a size past a
    // hundred frames), as the project file's reader holds them: in the clips, and in the rest.
    int heldClipNumbers = 0;
    int heldNumbers = 0;
};

}  // namespace tavlen
