// Pictures of the ruler's flags, a block's caps with a note bubble and a volume line being
// dragged with its label, in both colour themes, for a person to look at. Written only when
// TAVLEN_BLOCK_SHOTS names a folder; the checks hold either way.

#include "BlockTestHost.h"

#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tavlen;
using tavlen::testing::BlockTestHost;

// Sets up a hover and an unfinished drag through real items, then builds the items afresh and
// paints them, so the picture shows both interactions midway.
TEST(MarkerBlockShots, RulerFlagsBlockCapsAndAVolumeDragInBothThemes) {
    tavlen::testing::ensureApplication();
    for (AppTheme theme : {AppTheme::classic, AppTheme::forest}) {
        // A new host for each theme, so no hover, selection or edit carries over from the first
        // picture.
        BlockTestHost host;
        host.project().setPixelsPerSecond(100);
        TimelineState s;
        EditClip c;
        c.sourceURL = "/tmp/shot.wav";
        c.isAudioOnly = true;
        c.timelineStart = 0.5;
        c.sourceDuration = 5;
        // The second point, at 3 s and level 0, is the one dragged below.
        c.volumeCurve.keys = {{1, -6, KeyframeEasing::linear}, {3, 0, KeyframeEasing::linear}};
        ClipMarker a, b;
        a.sourceTime = 0.8;
        a.text = "Cut the cough here";
        b.sourceTime = 4;
        b.color = MarkerColor::purple;
        c.markers.edit() = {a, b};
        s.audioTracks = SharedList<EditLane>({EditLane{}});
        s.audioTracks.edit(0).clips = SharedList<EditClip>({c});
        ClipMarker r1, r2;
        r1.sourceTime = 1;
        r1.color = MarkerColor::orange;
        r2.sourceTime = 4.2;
        r2.color = MarkerColor::green;
        r2.text = "Chorus";
        s.rulerMarkers = {r1, r2};
        host.project().setState(s);
        // Comes after the state is set, since the marker has to be in the project. The first flag
        // is thus drawn selected.
        host.project().selectMarker(MarkerRef{MarkerOwner::ruler(), r1.id});

        // The pointer rests on the clip's first pin and drags the line's second point down.
        const QRectF block(50, 40, 500, 80);
        const QRectF wave(50, 60, 500, 58);
        TimelineItems probe;
        appendMarkerStripItems(host, {MarkerOwner::clip(c.id), block, 50, 1, true}, probe);
        const QPointF pin(50 + 80, 47);  // the first marker, 0.8 s into the clip
        // The hover is recorded in the host's state for this clip, not just in the probe strip.
        // The strip built later for painting reads it there and shows the note.
        probe[0]->hover(BlockTestHost::pointer(pin, {}, Qt::NoButton));
        TimelineItems line;
        appendVolumeCurveOverlays(host, c, wave, TimelineTool::select, 1, line);
        // x is 3 s into the clip, at 350; y is where the curve's own sampling puts level 0 in a
        // wave 58 points high.
        const QPointF handle(50 + 300, 60 + VolumeCurveSampling::y(0, 58));
        ASSERT_TRUE(line[0]->contains(handle));
        line[0]->press(BlockTestHost::pointer(handle));
        // No release follows, so the drag is still running when the line is painted and its label
        // is visible.
        line[0]->move(BlockTestHost::pointer(handle + QPointF(0, 12)));

        const QRectF area(0, 0, 600, 150);
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(AppThemes::windowBackground(theme));
        {
            // The painter has a block of its own, so it has finished with the image before a pixel
            // is read or the picture saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(AppThemes::blockFill(theme, QColor(60, 170, 110)));
            p.drawRoundedRect(block, 5, 5);
            TimelineItems all;
            TimelineRowRange ruler;
            ruler.row.minY = 2;
            ruler.row.maxY = 28;
            ruler.t0 = 0;
            ruler.t1 = 6;
            appendRulerMarkerItems(host, ruler, all);
            appendMarkerStripItems(host, {MarkerOwner::clip(c.id), block, 50, 1, true}, all);
            // Takes the clip from the project and not the local `c`, so a change the drag has made
            // there is drawn.
            appendVolumeCurveOverlays(host, host.project().state().audioTracks[0].clips[0], wave, TimelineTool::select,
                                   1, all);
            // Later items cover earlier ones, so they are painted in rising stack order; items of
            // equal order keep the order in which they were appended.
            std::stable_sort(all.begin(), all.end(),
                             [](const auto& x, const auto& y) { return x->stackOrder() < y->stackOrder(); });
            TimelinePaintContext context;
            context.exposed = area;
            context.theme = theme;
            for (const auto& item : all) item->paint(p, context);
        }
        // The note bubble stands dark under the hovered pin.
        EXPECT_LT(qGray(image.pixel(130, 62)), 60);
        if (const QByteArray dir = qgetenv("TAVLEN_BLOCK_SHOTS"); !dir.isEmpty()) {
            const QString name = QStringLiteral("markers-strip-and-curve-%1.png")
                                     .arg(theme == AppTheme::classic ? "classic" : "forest");
            image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
        }
        // Ends the drag left open above before the items and the host are destroyed.
        line[0]->cancel();
    }
}
