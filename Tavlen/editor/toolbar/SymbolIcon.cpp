#include "Tavlen/editor/toolbar/SymbolIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>

#include <algorithm>
#include <compare>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace tavlen::SymbolIcon {

namespace {
constexpr std::pair<std::string_view, std::string_view> kNames[] = {
    {"plus", "list-add-symbolic"},
    {"cursorarrow", "input-mouse-symbolic"},
    {"rectangle.split.2x1", "edit-cut-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"scissors", "edit-cut-symbolic"},
    {"snowflake", "weather-snow-symbolic"},
    {"bookmark", "bookmark-new-symbolic"},
    {"delete.left", "go-first-symbolic"},
    {"delete.right", "go-last-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"waveform.badge.minus", "audio-volume-muted-symbolic"},
    {"arrow.uturn.backward", "edit-undo-symbolic"},
    {"arrow.uturn.forward", "edit-redo-symbolic"},
    {"arrow.uturn.backward.circle", "edit-undo-symbolic"},
    {"arrow.right.and.line.vertical.and.arrow.left", "object-flip-horizontal-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen-symbolic"},
    {"arrow.down.right.and.arrow.up.left", "view-restore-symbolic"},
    {"pause.fill", "media-playback-pause-symbolic"},
    {"repeat", "media-playlist-repeat-symbolic"},
    {"minus.magnifyingglass", "zoom-out-symbolic"},
    {"plus.magnifyingglass", "zoom-in-symbolic"},
    {"textformat", "insert-text-symbolic"},
    {"camera.filters", "applications-graphics-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"record.circle", "media-record-symbolic"},
    {"captions.bubble", "media-view-subtitles-symbolic"},
    {"square.and.arrow.up", "document-send-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"chevron.backward", "go-previous-symbolic"},
    {"film.stack", "camera-video-symbolic"},
    {"speedometer", "power-profile-balanced-symbolic"},  // a gauge, its needle up
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"text.below.photo", "media-view-subtitles-symbolic"},
    {"square.stack.3d.down.right", "view-grid-symbolic"},
    {"stop.circle", "media-playback-stop-symbolic"},
    {"square.grid.3x3", "view-app-grid-symbolic"},
    {"cpu", "system-run-symbolic"},
    {"stop", "media-playback-stop-symbolic"},
    {"checkmark.circle.fill", "emblem-default-symbolic"},  // a check cut out of a filled disc
    {"eye.slash", "view-conceal-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"sparkles", "starred-symbolic"},
    {"hourglass", "content-loading-symbolic"},
    {"moon.zzz", "weather-clear-night-symbolic"},
    {"macwindow", "focus-windows-symbolic"},
    {"xmark.circle", "window-close-symbolic"},
    {"xmark.circle.fill", "window-close-symbolic"},
    {"aspectratio", "zoom-fit-best-symbolic"},
    {"gearshape.2", "emblem-system-symbolic"},
    {"hand.point.up.left", "emblem-important-symbolic"},
    {"arrow.counterclockwise", "view-refresh-symbolic"},
    {"chevron.left", "go-previous-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"music.note", "audio-x-generic-symbolic"},
    {"photo", "image-x-generic-symbolic"},
    {"film", "video-x-generic-symbolic"},
    {"waveform", "audio-x-generic-symbolic"},
    {"cloud", "weather-overcast-symbolic"},
    {"exclamationmark.icloud", "weather-severe-alert-symbolic"},
    {"exclamationmark.circle", "emblem-important-symbolic"},
    {"viewfinder", "find-location-symbolic"},
    {"arrow.up.right", "go-jump-symbolic"},
    {"arrow.left.and.right", "object-flip-horizontal-symbolic"},
    {"arrow.up.and.down", "object-flip-vertical-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"folder", "folder-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"waveform.and.mic", "audio-input-microphone-symbolic"},
    {"minus", "list-remove-symbolic"},
    {"square.split.2x1", "view-dual-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {"questionmark.circle", "dialog-question-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"plus.circle.fill", "list-add-symbolic"},
    {"arrow.down.circle.fill", "folder-download-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"wifi.slash", "network-wireless-offline-symbolic"},
    {"info.circle", "help-about-symbolic"},
    {"slider.horizontal.3", "preferences-system-symbolic"},
    {"internaldrive", "drive-harddisk-symbolic"},
    {"person.crop.circle", "avatar-default-symbolic"},
    {"text.alignleft", "format-justify-left-symbolic"},
    {"text.aligncenter", "format-justify-center-symbolic"},
    {"text.alignright", "format-justify-right-symbolic"},
    {"list.bullet.rectangle", "view-list-bullet-symbolic"},
    {"pencil", "document-edit-symbolic"},
    {"speaker.wave.2", "audio-volume-high-symbolic"},
    {"square.on.square.dashed", "edit-select-all-symbolic"},
};

// Symbols the theme has no fitting icon for (shapes, a rolling number, a chain link, following
// the playhead) are drawn here, in the theme's symbolic ink, on a 16-unit grid.
const QColor kInk(0x2e, 0x34, 0x36);

using Drawing = void (*)(QPainter&);
const std::pair<std::string_view, Drawing> kDrawn[] = {
    {"line.diagonal", [](QPainter& p) { p.drawLine(QPointF(3, 13), QPointF(13, 3)); }},
    {"rectangle", [](QPainter& p) { p.drawRoundedRect(QRectF(1.75, 4.25, 12.5, 7.5), 1, 1); }},
    {"square", [](QPainter& p) { p.drawRoundedRect(QRectF(2.75, 2.75, 10.5, 10.5), 1, 1); }},
    {"circle", [](QPainter& p) { p.drawEllipse(QRectF(2.25, 2.25, 11.5, 11.5)); }},
    {"rainbow",
     [](QPainter& p) {
         p.drawArc(QRectF(2, 4, 12, 12), 0, 180 * 16);
         p.drawArc(QRectF(5, 7, 6, 6), 0, 180 * 16);
     }},
    {"drop",
     [](QPainter& p) {
         QPainterPath drop(QPointF(8, 1.75));
         drop.cubicTo(QPointF(10, 5), QPointF(13, 7.5), QPointF(13, 10));
         drop.arcTo(QRectF(3, 5, 10, 9.25), 0, -180);
         drop.cubicTo(QPointF(3, 7.5), QPointF(6, 5), QPointF(8, 1.75));
         p.drawPath(drop);
     }},
    {"number",
     [](QPainter& p) {
         p.drawLine(QPointF(6.5, 2.5), QPointF(5, 13.5));
         p.drawLine(QPointF(11, 2.5), QPointF(9.5, 13.5));
         p.drawLine(QPointF(2.5, 6), QPointF(13.5, 6));
         p.drawLine(QPointF(2.5, 10), QPointF(13.5, 10));
     }},
    {"link",
     [](QPainter& p) {
         p.translate(8, 8);
         p.rotate(-45);
         p.drawRoundedRect(QRectF(-7, -2.5, 8, 5), 2.5, 2.5);
         p.drawRoundedRect(QRectF(-1, -2.5, 8, 5), 2.5, 2.5);
     }},
    // Two lines joining into one, pointing up.
    {"arrow.triangle.merge",
     [](QPainter& p) {
         p.drawLine(QPointF(4, 14), QPointF(4, 10));
         p.drawLine(QPointF(12, 14), QPointF(12, 10));
         p.drawLine(QPointF(4, 10), QPointF(8, 6));
         p.drawLine(QPointF(12, 10), QPointF(8, 6));
         p.drawLine(QPointF(8, 6), QPointF(8, 2.5));
         p.drawPolyline(QPolygonF({QPointF(5.5, 5), QPointF(8, 2.5), QPointF(10.5, 5)}));
     }},
    // A speech bubble with a letter: the translated track, hidden when filled.
    {"character.bubble",
     [](QPainter& p) {
         QPainterPath bubble;
         bubble.addRoundedRect(QRectF(1.75, 2, 12.5, 9.5), 3, 3);
         bubble.moveTo(4.5, 11.5);
         bubble.lineTo(3.5, 14.5);
         bubble.lineTo(7.5, 11.5);
         p.drawPath(bubble.simplified());
         p.drawPolyline(QPolygonF({QPointF(5.5, 9.5), QPointF(8, 4), QPointF(10.5, 9.5)}));
         p.drawLine(QPointF(6.5, 7.75), QPointF(9.5, 7.75));
     }},
    {"character.bubble.fill",
     [](QPainter& p) {
         QPainterPath bubble;
         bubble.addRoundedRect(QRectF(1.75, 2, 12.5, 9.5), 3, 3);
         bubble.moveTo(4.5, 11.5);
         bubble.lineTo(3.5, 14.5);
         bubble.lineTo(7.5, 11.5);
         p.fillPath(bubble.simplified(), kInk);
         p.drawPath(bubble.simplified());
         // The letter is cut out of the filled bubble, so the icon stays one colour.
         p.setCompositionMode(QPainter::CompositionMode_Clear);
         p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.drawPolyline(QPolygonF({QPointF(5.5, 9.5), QPointF(8, 4), QPointF(10.5, 9.5)}));
         p.drawLine(QPointF(6.5, 7.75), QPointF(9.5, 7.75));
     }},
    // Two boxes, one under the other.
    {"rectangle.stack",
     [](QPainter& p) {
         p.drawRoundedRect(QRectF(2, 6.25, 12, 7.5), 1.5, 1.5);
         p.drawLine(QPointF(3.5, 3.75), QPointF(12.5, 3.75));
         p.drawLine(QPointF(5, 1.75), QPointF(11, 1.75));
     }},
    // Lines of text, the last one marked by a play triangle: follow the spoken line.
    {"text.line.last.and.arrowtriangle.forward",
     [](QPainter& p) {
         p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
         p.drawLine(QPointF(2, 7.5), QPointF(14, 7.5));
         p.drawLine(QPointF(7, 11.75), QPointF(14, 11.75));
         p.setPen(Qt::NoPen);
         p.setBrush(kInk);
         p.drawPolygon(QPolygonF({QPointF(1.75, 9.25), QPointF(5.25, 11.75), QPointF(1.75, 14.25)}));
     }},
    {"play.square",
     [](QPainter& p) {
         p.drawRoundedRect(QRectF(1.75, 1.75, 12.5, 12.5), 2.5, 2.5);
         p.setPen(Qt::NoPen);
         p.setBrush(kInk);
         p.drawPolygon(QPolygonF({QPointF(6, 4.75), QPointF(11.5, 8), QPointF(6, 11.25)}));
     }},
    // The theme's down arrow is a bare chevron, which reads as a menu; the symbol is an arrow in a ring.
    {"arrow.down.circle",
     [](QPainter& p) {
         p.drawEllipse(QRectF(1.75, 1.75, 12.5, 12.5));
         p.drawLine(QPointF(8, 4.5), QPointF(8, 11));
         p.drawPolyline(QPolygonF({QPointF(5.25, 8.5), QPointF(8, 11.25), QPointF(10.75, 8.5)}));
     }},
    // A filled box and an open one either side of a seam: the transitions of the library.
    {"square.filled.and.line.vertical.and.square",
     [](QPainter& p) {
         p.drawLine(QPointF(8, 2.25), QPointF(8, 13.75));
         p.drawRoundedRect(QRectF(10, 5.25, 4.5, 5.5), 1, 1);
         p.setBrush(kInk);
         p.drawRoundedRect(QRectF(1.5, 5.25, 4.5, 5.5), 1, 1);
     }},
    // The theme's check has no ring round it.
    {"checkmark.circle",
     [](QPainter& p) {
         p.drawEllipse(QRectF(1.75, 1.75, 12.5, 12.5));
         p.drawPolyline(QPolygonF({QPointF(5, 8.25), QPointF(7.25, 10.5), QPointF(11, 5.75)}));
     }},
    // A chevron up over a chevron down: a menu of choices.
    {"chevron.up.chevron.down",
     [](QPainter& p) {
         p.drawPolyline(QPolygonF({QPointF(4.5, 6.5), QPointF(8, 3), QPointF(11.5, 6.5)}));
         p.drawPolyline(QPolygonF({QPointF(4.5, 9.5), QPointF(8, 13), QPointF(11.5, 9.5)}));
     }},
    {"bolt.fill",
     [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(kInk);
         p.drawPolygon(QPolygonF({QPointF(9.5, 1), QPointF(3.5, 9), QPointF(7.5, 9), QPointF(6, 15),
                                  QPointF(12.5, 6.5), QPointF(8.5, 6.5), QPointF(10.5, 1)}));
     }},
};

const Drawing* drawingOf(std::string_view symbol) {
    const auto found = std::find_if(std::begin(kDrawn), std::end(kDrawn),
                                    [&](const auto& entry) { return entry.first == symbol; });
    return found == std::end(kDrawn) ? nullptr : &found->second;
}

QPixmap drawnPixmap(Drawing drawing, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(size.width(), size.height());
    p.translate((size.width() - side) / 2, (size.height() - side) / 2);
    p.scale(side / 16.0, side / 16.0);
    p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    drawing(p);
    p.end();
    return pm;
}

// The ink a symbol takes in a mode: the application's palette follows the colour theme and the
// desktop's, so the one-colour symbols read on a dark desktop as on a light one.
QColor inkFor(QIcon::Mode mode) {
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected: return palette.color(QPalette::Active, QPalette::HighlightedText);
    default: return palette.color(QPalette::Active, QPalette::WindowText);
    }
}

// A symbol drawn in the current ink: the icon theme's symbolic icons come in one dark grey
// whatever the ground, and so do the drawn ones; both are recoloured at each use.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QIcon themed, Drawing drawing) : themed_(std::move(themed)), drawing_(drawing) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size.isEmpty()) return {};
        const QColor ink = inkFor(mode);
        const Key key{size.width(), size.height(), int(mode), int(state), ink.rgba()};
        if (const auto kept = pictures_.find(key); kept != pictures_.end()) return kept->second;
        QPixmap pm = drawing_ ? drawnPixmap(drawing_, size) : themed_.pixmap(size, 1.0, QIcon::Normal, state);
        if (pm.isNull()) return pm;
        QPainter p(&pm);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRect(QPoint(0, 0), pm.size()), ink);
        p.end();
        // Sizes and inks in use are few; a run that cycles through many starts afresh.
        if (pictures_.size() >= 48) pictures_.clear();
        return pictures_.emplace(key, pm).first->second;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, pm);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // QIcon asks with the device size already.
        (void)scale;
        return pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawing_ ? size : themed_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        if (drawing_) return {QSize(16, 16), QSize(32, 32), QSize(48, 48)};
        return themed_.availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(themed_, drawing_); }
    QString key() const override { return QStringLiteral("OrvikSymbol"); }
    QString iconName() override { return themed_.name(); }
    bool isNull() override { return !drawing_ && themed_.isNull(); }

private:
    struct Key {
        int width, height, mode, state;
        QRgb ink;
        auto operator<=>(const Key&) const = default;
    };
    QIcon themed_;
    Drawing drawing_ = nullptr;
    std::map<Key, QPixmap> pictures_;
};

QIcon drawnIcon(std::string_view symbol) {
    const Drawing* drawing = drawingOf(symbol);
    return drawing ? QIcon(new SymbolIconEngine(QIcon(), *drawing)) : QIcon();
}

void ensureTheme() {
    static const bool done = [] {
        // Without a desktop (a bare X server, CI) Qt knows no theme; Adwaita is installed with
        // the application's packages.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        // Some platform plugins (offscreen) search only the built-in resources.
        QStringList paths = QIcon::themeSearchPaths();
        QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
        if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
        for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (!paths.contains(dir + QStringLiteral("/icons"))) paths.append(dir + QStringLiteral("/icons"));
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}
}  // namespace

std::string_view themeName(std::string_view symbol) {
    for (const auto& [sf, theme] : kNames)
        if (sf == symbol) return theme;
    return {};
}

QIcon icon(std::string_view symbol) {
    // Drawn once for the whole run (main thread only, as pixmaps are): Qt's pixmap cache names
    // an icon's scaled pictures after the icon object, and keeps every such name for good, so a
    // drawn icon made afresh for each window would leave its names behind when the window goes.
    static std::map<std::string, QIcon, std::less<>> drawnOnce;
    if (const auto kept = drawnOnce.find(symbol); kept != drawnOnce.end()) return kept->second;
    if (QIcon drawn = drawnIcon(symbol); !drawn.isNull()) return drawnOnce.emplace(std::string(symbol), drawn).first->second;
    // A theme's icon is one object for the run too: each fromTheme searches the theme's folders
    // again (a first window asks for dozens), and the icon follows a change of theme by itself.
    static std::map<std::string, QIcon, std::less<>> themedOnce;
    if (const auto kept = themedOnce.find(symbol); kept != themedOnce.end()) return kept->second;
    ensureTheme();
    const std::string_view name = themeName(symbol);
    if (name.empty()) return {};
    QIcon themed = QIcon::fromTheme(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
    if (!themed.isNull()) themed = QIcon(new SymbolIconEngine(std::move(themed), nullptr));
    return themedOnce.emplace(std::string(symbol), std::move(themed)).first->second;
}

}  // namespace tavlen::SymbolIcon
