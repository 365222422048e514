#pragma once
// A three-shot plan over one tiny movie made by ffmpeg, each shot bound to its own clip of that
// movie on the main track, and frames taken at clip edges the way a freeze frame takes them
// (the native frame reader, the PNG writer and the provenance record), to serve as anchor
// evidence.
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/editor/freeze/FreezeFrameProvenance.h"
#include "Tavlen/editor/freeze/FreezeFrameRun.h"
#include "Tavlen/media/audio/NativeSourceFrameSample.h"
#include "Tavlen/media/frames/SourceFrameEvidence.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "model/timeline/TimelineState.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace anchortest {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using tavlen::EditClip;
using tavlen::FilmProductionState;
using tavlen::SampleTime;
using tavlen::TimelineState;
using Shot = tavlen::AIFilmProductionGraph::Shot;
namespace Capture = tavlen::AIFilmProductionCapture;
namespace SFR = tavlen::SourceFrameReader;

inline const std::string kFirstURL = "https://cdn.pellam.app/originals/acct-7/anchor-first.png";
inline const std::string kLastURL = "https://cdn.pellam.app/originals/acct-7/anchor-last.png";

// 3 s of 30 fps test picture, every sixth frame a keyframe.
inline fs::path anchorMovieFixture() {
    return mediatest::cachedMedia("film-anchor-testsrc2-30fps-3s.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=3", "-c:v", "libx264",
                                   "-g", "6", "-pix_fmt", "yuv420p"});
}

// A member replaced in an object (or added).
inline JSONValue withMember(const JSONValue& object, const std::string& key, const JSONValue& value) {
    auto members = *object.objectValue();
    members[key] = value;
    return JSONValue(std::move(members));
}

inline JSONValue withoutMember(const JSONValue& object, const std::string& key) {
    auto members = *object.objectValue();
    members.erase(key);
    return JSONValue(std::move(members));
}

struct AnchorScene {
    fs::path folder;
    fs::path movie;
    TimelineState timeline;
    std::vector<Shot> shots;  // "s1", "s2", "s3"; s2's render takes both frame inputs
    Capture::ReadableFiles readable;

    AnchorScene() {
        folder = fs::path(mediatest::fixtures().folder) / ("anchors-" + std::to_string(counter()++));
        fs::create_directories(folder);
        // A copy of the movie of its own, so touching it leaves every other test alone.
        movie = folder / "take.mp4";
        fs::copy_file(anchorMovieFixture(), movie, fs::copy_options::overwrite_existing);
        timeline.frameRate = tavlen::ProjectFrameRate::fps30;
        // Clip windows of the movie, apart on the timeline.
        std::vector<EditClip> clips{clip(0.5, 1.0, 0.0), clip(0.0, 1.0, 2.0), clip(1.0, 1.5, 4.0)};
        timeline.setClips(clips, tavlen::TrackSlot::main());
        const char* ids[] = {"s1", "s2", "s3"};
        for (int i = 0; i < 3; ++i) {
            Shot s;
            s.film.shot.id = ids[i];
            s.film.shot.index = i;
            s.film.shot.total = 3;
            s.record.outputClipID = clips[std::size_t(i)].id;
            s.render.kind = tavlen::PellamFilm::Render::Kind::imageToVideo;
            s.render.inputs = JSONValue::object({{"image_url", kFirstURL}, {"last_frame_url", kLastURL}});
            shots.push_back(s);
        }
        for (int i = 0; i < 3; ++i) {
            if (i > 0) shots[std::size_t(i)].film.previous = neighbour(shots[std::size_t(i - 1)]);
            if (i < 2) shots[std::size_t(i)].film.next = neighbour(shots[std::size_t(i + 1)]);
        }
    }
    ~AnchorScene() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    AnchorScene(const AnchorScene&) = delete;
    AnchorScene& operator=(const AnchorScene&) = delete;

    const Shot& shot(int i) const { return shots[std::size_t(i)]; }
    EditClip clipOf(int shotIndex) const { return *timeline.clip(*shot(shotIndex).record.outputClipID); }
    void replaceClip(const EditClip& changed) {
        auto clips = timeline.clips(tavlen::TrackSlot::main());
        for (auto& c : clips)
            if (c.id == changed.id) c = changed;
        timeline.setClips(clips, tavlen::TrackSlot::main());
    }

    // The evidence a freeze frame records for a frame of shot `shotIndex`'s clip asked for at
    // `sourceTime`, its PNG made readable; `tolerance` is the fallback's search window.
    JSONValue extract(int shotIndex, double sourceTime, double tolerance = 1.0 / 60) {
        const EditClip c = clipOf(shotIndex);
        return extractFrom(c.id, c.sourceStart, c.sourceDuration, sourceTime, tolerance);
    }
    JSONValue extractFrom(const platform::Uuid& clipID, double windowStart, double windowDuration, double sourceTime,
                          double tolerance) {
        const auto before = SFR::fileIdentity(movie);
        const auto sample = tavlen::NativeSourceFrameSample::grab(movie, sourceTime, tolerance);
        const fs::path png = tavlen::FreezeRequest::saveStill(sample.image, "anchor", sourceTime, folder);
        const auto after = SFR::fileIdentity(movie);
        readable.insert(png);
        return tavlen::FreezeFrameProvenance::make(clipID, movie, windowStart, windowDuration, sample, before, after,
                                                   png, SFR::fileIdentity(png))
            .toJSON();
    }

    static JSONValue anchorObject(const char* role, const char* edge, const char* from, const std::string& url,
                                  const JSONValue& evidence) {
        return JSONValue::object({{"role", role},
                                  {"source_edge", edge},
                                  {"from_shot_id", from},
                                  {"asset_url", url},
                                  {"source_frame", evidence}});
    }

    FilmProductionState::SourceAnchor read(const JSONValue& object, int shotIndex = 1) const {
        return Capture::anchor(object, shot(shotIndex), shots, timeline, readable);
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    EditClip clip(double sourceStart, double sourceDuration, double timelineStart) const {
        EditClip c;
        c.sourceURL = tavlen::FileURL::fromPath(movie);
        c.sourceStart = sourceStart;
        c.sourceDuration = sourceDuration;
        c.timelineStart = timelineStart;
        return c;
    }
    static tavlen::PellamFilm::Neighbor neighbour(const Shot& of) {
        tavlen::PellamFilm::Neighbor n;
        n.shotID = of.film.shot.id;
        n.render = of.render;
        return n;
    }
};

}  // namespace anchortest
