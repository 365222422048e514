/*
 * Generates a project whose content follows from the clip count alone, marker ids aside.
 * sceneTimeline asks sceneMedia for the files, lets sceneClip fill four lanes, then spreads the
 * other blocks over the length of the longest lane. Each list is built in order of start time,
 * which the binary search of the bare painter relies on, and the lengths used here are ones that
 * painter also counts on.
 */
#pragma once
// The timeline the drawing benchmark paints: `clips` clips over four lanes (the main track,
// two overlay lanes, an audio lane) of real media files made with ffmpeg, with every other
// kind of block beside them in proportion to its length: looks, shapes, texts, subtitle cues,
// ruler markers, and on the clips marker pins, volume curves, keyframes and, on the main
// track, cross fades at touching seams.
#include "model/timeline/TimelineState.h"
#include "bench/MediaBenchFiles.h"
#include "core/media/FileURL.h"
#include "core/subtitles/SubtitleDocumentModel.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline constexpr double kClipLength = 2, kLaneGap = 0.5, kMediaSeconds = 12;

struct SceneMedia {
    std::array<std::filesystem::path, 4> video;  // 640 × 360, 30 fps, stereo sound
    std::array<std::filesystem::path, 2> audio;  // stereo 48 kHz
};

// The files are made on the first call and the same object is given afterwards, so that call can
// be slow and belongs before any timing.
inline const SceneMedia& sceneMedia() {
    static const SceneMedia media = [] {
        SceneMedia m;
        const char* patterns[] = {"testsrc2", "smptebars", "rgbtestsrc", "pal75bars"};
        for (std::size_t i = 0; i < m.video.size(); ++i) {
            const std::string seconds = std::to_string(static_cast<int>(kMediaSeconds));
            // mediaFile goes by the name alone: while a file of this name exists it is used as it
            // is, so a changed recipe needs a new name or the old file removed.
            m.video[i] = mediaFile(std::string("paint-") + patterns[i] + ".mp4",
                                   {"-f", "lavfi", "-i", std::string(patterns[i]) + "=size=640x360:rate=30:duration=" + seconds,
                                    "-f", "lavfi", "-i",
                                    "sine=frequency=" + std::to_string(220 * (i + 1)) + ":sample_rate=48000:duration=" + seconds,
                                    "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                    "-c:a", "aac", "-shortest"});
        }
        for (std::size_t i = 0; i < m.audio.size(); ++i)
            m.audio[i] = mediaFile("paint-tone-" + std::to_string(i) + ".m4a",
                                   {"-f", "lavfi", "-i",
                                    "anoisesrc=color=pink:amplitude=0.6:sample_rate=48000:duration=" +
                                        std::to_string(static_cast<int>(kMediaSeconds)),
                                    "-ac", "2", "-c:a", "aac"});
        return m;
    }();
    return media;
}

inline tavlen::EditClip sceneClip(int i, const std::filesystem::path& file, bool audio, double start) {
    using namespace tavlen;
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.isAudioOnly = audio;
    // Four starts in turn, 1, 1.5, 2 and 2.5, so neighbouring clips show different parts of their
    // sources.
    c.sourceStart = 1 + (i % 4) * 0.5;
    c.sourceDuration = kClipLength;
    c.timelineStart = start;
    MediaInfo info;
    info.duration = kMediaSeconds;
    info.hasAudio = true;
    info.audioCodec = "aac";
    if (!audio) {
        info.displaySize = {640, 360};
        info.frameRate = 30;
        info.videoCodec = "h264";
    }
    c.info = info;
    // The extras go by index, so they fall alike in every run and sometimes together: clip 0 has
    // markers and a volume curve and, when it has a picture, keyframes as well.
    if (i % 3 == 0) {
        ClipMarker m;
        m.sourceTime = c.sourceStart + 0.7;
        m.color = MarkerColor::blue;
        m.text = "note " + std::to_string(i);
        c.markers = {m};
    }
    // Keyframe times are in source seconds and stay within the clip's two-second range.
    if (i % 5 == 0)
        c.volumeCurve = KeyframeTrack({{c.sourceStart, -6}, {c.sourceStart + 1, 0}, {c.sourceStart + 1.8, -18}});
    if (!audio && i % 6 == 0) {
        ClipAnimation a;
        a.opacity = KeyframeTrack({{c.sourceStart + 0.2, 0}, {c.sourceStart + 1.2, 1}});
        c.animation = a;
    }
    return c;
}

inline tavlen::TimelineState sceneTimeline(int clips) {
    using namespace tavlen;
    const SceneMedia& media = sceneMedia();
    // Rounded down, so the total is a multiple of four: 10 clips asked for give 2 a lane, 8 in
    // all.
    const int perLane = clips / 4;
    auto lane = [&](int which, bool audio) {
        std::vector<EditClip> out;
        out.reserve(static_cast<std::size_t>(perLane));
        // The main track's clips touch, so its cross fades show; the lanes leave gaps.
        const double pitch = which == 0 ? kClipLength : kClipLength + kLaneGap;
        for (int i = 0; i < perLane; ++i) {
            // Adding the lane's number shifts the choice, so clips of equal index on the three
            // picture lanes come from different files; the audio lane alternates between its two.
            const auto& file = audio ? media.audio[static_cast<std::size_t>(i) % media.audio.size()]
                                     : media.video[static_cast<std::size_t>(i + which) % media.video.size()];
            EditClip c = sceneClip(i, file, audio, i * pitch);
            // Clips 1, 5, 9 and so on fade into the next one.
            if (which == 0 && i % 4 == 1) {
                c.transitionAfter = ClipTransition::crossFade;
                c.transitionDuration = 0.5;
            }
            out.push_back(std::move(c));
        }
        return SharedList<EditClip>(std::move(out));
    };
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;
    s.mainClips = lane(0, false);
    EditLane a, b, sound;
    a.clips = lane(1, false);
    b.clips = lane(2, false);
    sound.clips = lane(3, true);
    s.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{a, b});
    s.audioTracks = SharedList<EditLane>(std::vector<EditLane>{sound});

    // Measured on the lanes with gaps, which outlast the main track: 400 clips make 100 a lane and
    // a length of 250 seconds, while the main track ends at 200.
    const double length = perLane * (kClipLength + kLaneGap);
    // A look is added just when it ends before the length: for 250 seconds they start at 1, 11 and
    // so on up to 241, 25 in all. A very short scene gets none.
    for (double t = 1; t + 4 < length; t += 10) {
        FilterClip f;
        f.preset = kAllFilterPresets[static_cast<std::size_t>(t) % std::size(kAllFilterPresets)];
        f.timelineStart = t;
        f.duration = 4;
        // Starts go 1, 11, 21, 31, so this marks every other look.
        if (static_cast<int>(t) % 20 == 1) f.markers = {ClipMarker{platform::Uuid::random(), 1, MarkerColor::green, "look"}};
        s.filters.push_back(std::move(f));
    }
    int n = 0;
    for (double t = 0.5; t + 3 < length; t += 7, ++n) {
        ShapeAnnotation shape;
        shape.kind = kAllShapeKinds[static_cast<std::size_t>(n) % kAllShapeKinds.size()];
        shape.timelineStart = t;
        shape.duration = 3;
        if (n % 3 == 0) shape.markers = {ClipMarker{platform::Uuid::random(), 1.5, MarkerColor::orange, "shape"}};
        s.shapes.push_back(std::move(shape));
    }
    n = 0;
    for (double t = 2; t + 3 < length; t += 8, ++n) {
        TextOverlay text;
        text.text = "Title " + std::to_string(n);
        text.timelineStart = t;
        text.duration = 3;
        text.row = 0;
        if (n % 4 == 0) text.markers = {ClipMarker{platform::Uuid::random(), 0.5, MarkerColor::purple, "text"}};
        s.textOverlays.push_back(std::move(text));
    }
    SubtitleDocumentModel subtitles;
    subtitles.title = "bench";
    n = 0;
    // Cues last 1.5 seconds and start 2 apart, so they never overlap and stay under the 2 seconds
    // the bare painter looks back for them.
    for (double t = 0.25; t + 1.5 < length; t += 2, ++n) {
        SubtitleCue cue;
        cue.start = t;
        cue.end = t + 1.5;
        cue.text = "Cue number " + std::to_string(n) + " says something short";
        subtitles.cues.push_back(std::move(cue));
    }
    subtitles.reindex();
    s.subtitle = std::move(subtitles);
    for (double t = 5; t < length; t += 30) s.rulerMarkers.push_back(ClipMarker{platform::Uuid::random(), t, MarkerColor::red, "beat"});
    return s;
}

}  // namespace bench
