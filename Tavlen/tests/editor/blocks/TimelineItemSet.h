#pragma once
// The timeline items the item block tests and the end-to-end block tests both put on their
// project: a teal-orange look over 1-4 s, a red circle over 0.5-2.5 s and a blur cover 2.5 s
// long, a title over 0.5-3 s on the first text row, a rolling number from 0 to $2,500 over
// 4-6 s beside it, four cues 1.2 s long every 1.5 s from 0.5 s, and a translation of the first
// cue. Each fixture gives the blur its start and the texts their words.

#include "model/timeline/TimelineState.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::testing {

struct TimelineItemSet {
    struct Words {
        double blurStart = 0;
        bool blurHidden = false;
        std::string title;
        std::vector<ClipMarker> titleMarkers;
        std::string rollingText;
        std::function<std::string(int)> cueText;  // of the cue numbered from 0
        std::optional<int> hiddenCue;             // hidden in the companion
    };

    // Adds the items to `s`'s looks, shapes, texts, subtitle and companion, keeping their ids.
    void addTo(TimelineState& s, const Words& words) {
        FilterClip look;
        look.preset = FilterPreset::tealOrange;
        look.timelineStart = 1;
        look.duration = 3;
        look.layer = 0;
        lookID = look.id;
        s.filters.push_back(look);

        ShapeAnnotation circle;
        circle.kind = ShapeKind::circle;
        circle.timelineStart = 0.5;
        circle.duration = 2;
        circle.color = SubtitleColor(1, 0.2, 0.2, 1);
        circleID = circle.id;
        ShapeAnnotation blur;
        blur.kind = ShapeKind::blur;
        blur.timelineStart = words.blurStart;
        blur.duration = 2.5;
        blur.isHidden = words.blurHidden;
        blurID = blur.id;
        s.shapes = {circle, blur};

        TextOverlay title;
        title.text = words.title;
        title.timelineStart = 0.5;
        title.duration = 2.5;
        title.row = 0;
        title.markers = words.titleMarkers;
        textID = title.id;
        TextOverlay rolling;
        rolling.text = words.rollingText;
        rolling.number = NumberRoll{};
        rolling.number->from = 0;
        rolling.number->to = 2500;
        rolling.number->prefix = "$";
        rolling.timelineStart = 4;
        rolling.duration = 2;
        rolling.row = 0;
        rollingID = rolling.id;
        s.textOverlays = {title, rolling};

        SubtitleDocumentModel doc;
        for (int i = 0; i < 4; ++i) {
            SubtitleCue c;
            c.start = 0.5 + 1.5 * i;
            c.end = c.start + 1.2;
            c.text = words.cueText(i);
            doc.cues.push_back(c);
            cueIDs.push_back(c.id);
        }
        s.subtitle = doc;
        SubtitleCompanion companion;
        SubtitleDocumentModel translation;
        SubtitleCue t;
        t.start = 0.5;
        t.end = 1.7;
        t.text = "Línea uno";
        translationID = t.id;
        translation.cues.push_back(t);
        companion.translation = translation;
        if (words.hiddenCue) companion.hiddenCueIDs.insert(cueIDs[static_cast<std::size_t>(*words.hiddenCue)]);
        s.subtitleCompanion = companion;
    }

    platform::Uuid lookID, circleID, blurID, textID, rollingID, translationID;
    std::vector<platform::Uuid> cueIDs;
};

}  // namespace tavlen::testing
