#pragma once
// A test host with a project holding clips on the main track, a lane or two, and the rows'
// items made as the timeline view makes them, for the clip block tests.
#include "Tavlen/editor/blocks/ClipBlock.h"
#include "model/rules/TimelineRowSpec.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/blocks/BlockTestHost.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <memory>

namespace tavlen::testing {

// A 4-second 320x180 picture with a tone, made once per test process.
inline const std::filesystem::path& clipMovie() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path out = mediatest::fixtures().folder / "clip-block.mp4";
        mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=4",
                            "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=4", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out.string()});
        return out;
    }();
    return file;
}

inline EditClip movieClip(double start, double length, const std::filesystem::path& file = clipMovie()) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.timelineStart = start;
    c.sourceDuration = length;
    MediaInfo info;
    info.duration = 4;
    info.displaySize = {320, 180};
    info.frameRate = 24;
    info.hasAudio = true;
    c.info = info;
    return c;
}

class ClipBlockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        host = std::make_unique<BlockTestHost>();
        project().setPixelsPerSecond(100);
    }

    VideoEditProject& project() { return host->project(); }

    void setState(TimelineState s) { project().setState(std::move(s)); }

    // The row of `slot` with its band at `top`, `height` high, and its visible times.
    TimelineRowRange row(TrackSlot slot, double height, double top = 2, double t0 = 0, double t1 = 60,
                         bool hidden = false) const {
        TimelineRowRange r;
        r.row.spec.id = "row";
        r.row.spec.slot = slot;
        r.row.spec.height = height;
        r.row.spec.isHidden = hidden;
        r.row.minY = top;
        r.row.maxY = top + height;
        r.row.midY = top + height / 2;
        r.contentWidth = 6000;
        r.t0 = t0;
        r.t1 = t1;
        return r;
    }

    TimelineItems items(const TimelineRowRange& r) {
        TimelineItems out;
        appendClipBlocks(*host, r, out);
        return out;
    }

    // The clip blocks among a row's items (the marker strips and volume lines lie over them).
    static std::vector<ClipBlock*> clipBlocks(const TimelineItems& list) {
        std::vector<ClipBlock*> out;
        for (const auto& item : list)
            if (auto* b = dynamic_cast<ClipBlock*>(item.get())) out.push_back(b);
        return out;
    }

    ClipBlock* block(const TimelineItems& list, const platform::Uuid& id) {
        for (const auto& item : list)
            if (auto* b = dynamic_cast<ClipBlock*>(item.get()); b && b->clip().id == id) return b;
        return nullptr;
    }

    // Press, optional moves and release through whatever item the view would pick.
    void click(TimelineItems& list, QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        TimelineCanvasItem* item = BlockTestHost::itemAt(list, at);
        ASSERT_NE(item, nullptr);
        const TimelinePointer p = BlockTestHost::pointer(at, modifiers);
        ASSERT_TRUE(item->press(p));
        item->release(p);
    }

    static TimelinePointer at(QPointF content, QPoint global = {}) {
        TimelinePointer p = BlockTestHost::pointer(content);
        p.global = global;
        return p;
    }

    std::unique_ptr<BlockTestHost> host;
};

}  // namespace tavlen::testing
