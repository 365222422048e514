#include "Tavlen/editor/toolbar/SymbolIcon.h"

#include <QStringList>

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
    {"arrow.right.and.line.vertical.and.arrow.left", "object-flip-horizontal-symbolic"},
    {"link", "insert-link-symbolic"},
    {"play.square", "media-playlist-repeat-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"pause.fill", "media-playback-pause-symbolic"},
    {"minus.magnifyingglass", "zoom-out-symbolic"},
    {"plus.magnifyingglass", "zoom-in-symbolic"},
    {"textformat", "insert-text-symbolic"},
    {"number", "format-text-bold-symbolic"},
    {"camera.filters", "applications-graphics-symbolic"},
    {"sidebar.left", "view-dual-symbolic"},
    {"record.circle", "media-record-symbolic"},
    {"captions.bubble", "media-view-subtitles-symbolic"},
    {"square.and.arrow.up", "document-send-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"chevron.backward", "go-previous-symbolic"},
    {"film.stack", "camera-video-symbolic"},
    {"speedometer", "video-display-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"arrow.down.circle", "go-down-symbolic"},
    {"text.below.photo", "media-view-subtitles-symbolic"},
    {"square.stack.3d.down.right", "view-grid-symbolic"},
    {"stop.circle", "media-playback-stop-symbolic"},
    {"line.diagonal", "draw-line-symbolic"},
    {"rectangle", "checkbox-symbolic"},
    {"square", "checkbox-symbolic"},
    {"circle", "radio-symbolic"},
    {"rainbow", "weather-clear-symbolic"},
    {"drop", "weather-showers-symbolic"},
    {"square.grid.3x3", "view-app-grid-symbolic"},
    {"cpu", "system-run-symbolic"},
    {"stop", "media-playback-stop-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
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
};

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
    ensureTheme();
    const std::string_view name = themeName(symbol);
    if (name.empty()) return {};
    return QIcon::fromTheme(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
}

}  // namespace tavlen::SymbolIcon
