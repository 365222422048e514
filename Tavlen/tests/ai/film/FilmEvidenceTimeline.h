#pragma once
// Timelines for the seam and sound cue evidence cases: clips of tiny movies made with ffmpeg
// (file identities need real files), production shots bound to them, and jq over a snapshot.
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tavlen::filmevidence {

using mcpkit::JSONValue;

// 6 s of test picture with a tone, the same picture without sound, and the tone alone.
struct EvidenceMedia {
    std::filesystem::path movie;
    std::filesystem::path silentMovie;
    std::filesystem::path tone;
};

inline const EvidenceMedia& evidenceMedia() {
    static const EvidenceMedia media{
        mediatest::cachedMedia("film-evidence-movie.mp4",
                               {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24:duration=6", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=6", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                "-shortest"}),
        mediatest::cachedMedia("film-evidence-silent.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24:duration=6",
                                                            "-c:v", "libx264", "-pix_fmt", "yuv420p"}),
        mediatest::cachedMedia("film-evidence-tone.wav", {"-f", "lavfi", "-i", "sine=frequency=220:duration=6"}),
    };
    return media;
}

// The facts the probe gives for the 6 s fixtures.
inline MediaInfo evidenceInfo(bool sound) {
    MediaInfo info;
    info.duration = 6;
    info.displaySize = {160, 90};
    info.hasAudio = sound;
    return info;
}

inline EditClip movieClip(double start, double length, bool sound = true) {
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(sound ? evidenceMedia().movie : evidenceMedia().silentMovie);
    clip.timelineStart = start;
    clip.sourceDuration = length;
    clip.info = evidenceInfo(sound);
    return clip;
}

inline EditClip toneClip(double start, double length) {
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(evidenceMedia().tone);
    clip.isAudioOnly = true;
    clip.timelineStart = start;
    clip.sourceDuration = length;
    MediaInfo info;
    info.duration = 6;
    info.hasAudio = true;
    clip.info = info;
    return clip;
}

inline EditLane lane(std::vector<EditClip> clips, bool hidden = false) {
    EditLane l;
    l.clips = std::move(clips);
    l.isHidden = hidden;
    return l;
}

// A production shot named `id` (the middle shot of the film fixtures, renamed), bound to `output`.
inline AIFilmProductionGraph::Shot graphShot(const std::string& id, std::optional<platform::Uuid> output) {
    AIFilmProductionGraph::Shot shot;
    shot.film = filmtest::middleShot();
    shot.film.shot.id = id;
    const JSONValue render = filmtest::json(filmtest::renderText());
    shot.render = PellamFilm::Render::decode(&render, "production.render");
    shot.record.film = shot.film.jsonValue().encodedString();
    shot.record.render = shot.render.jsonValue().encodedString();
    shot.record.outputClipID = output;
    return shot;
}

// Whether jq's `filter` holds (exit status of jq -e) for the value's text.
inline bool jqHolds(const JSONValue& value, const std::string& filter) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("orvik-film-evidence-" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(file, std::ios::binary);
        out << value.encodedData();
    }
    const auto result = mediatest::runTool({"jq", "-e", filter, file.string()});
    std::filesystem::remove(file);
    return result.exitCode == 0;
}

}  // namespace tavlen::filmevidence
