#pragma once
// The colour theme: `forest`, a fixed light palette that is the default, and `classic`, which
// follows the desktop's palette. Every themed view asks these functions for its colours with the
// current theme, so the views of every area (timeline, inspector, tools) share one palette.
#include "model/timeline/SettingsStore.h"

#include <QColor>
#include <QObject>

#include <optional>
#include <string_view>

class QPalette;

namespace tavlen {

enum class AppTheme { forest, classic };

namespace AppThemes {
// The least contrast of text, and of a line such as the playhead, against what is behind it.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLineContrast = 3.0;
// The ink of small, faint text (captions, counts, times): its glyphs are drawn antialiased, so
// their darkest pixels stay short of the ink; this much on the ink keeps them at text contrast.
inline constexpr double kSmallTextContrast = 6.0;

std::string_view rawValue(AppTheme theme);
std::optional<AppTheme> fromRaw(std::string_view raw);
// The picker's title, an interface text (looked up by the caller).
std::string_view title(AppTheme theme);

QColor windowBackground(AppTheme theme);
QColor accentColor(AppTheme theme);
QColor foregroundColor(AppTheme theme);
QColor panelBackground(AppTheme theme);
QColor previewBackground(AppTheme theme);
QColor selectedFill(AppTheme theme);
QColor waveformColor(AppTheme theme);
QColor blockFill(AppTheme theme, const QColor& own);
QColor quaternaryFill(AppTheme theme, double opacity);
QColor cueTint(AppTheme theme, bool primaryTrack);
QColor blockTint(AppTheme theme, const QColor& own, bool look);
QColor laneFill(AppTheme theme, int colorIndex, bool isAudio, const QColor& classic);
QColor laneStripe(AppTheme theme, int colorIndex, bool isAudio, const QColor& classic);
// The window palette of a theme over `base` (the desktop's palette): classic keeps it.
QPalette palette(AppTheme theme, const QPalette& base);
// A disabled control's ink: `ink` moved towards the opaque `background` as far as it still reads
// at `least` (well over text contrast unless told: small glyphs are drawn fainter than their ink).
QColor disabledInk(const QColor& ink, const QColor& background, double least = 1.45 * kTextContrast);
// `ink` (opaque over `background`) when it reads there at `least` contrast (text contrast
// unless told), else moved towards near-black or near-white until it does.
QColor readableInk(const QColor& ink, const QColor& background, double least = kTextContrast);
// Secondary (fainter) text: `ink` at `alpha` over the opaque `background`, kept at small-text
// contrast there.
QColor secondaryInk(const QColor& ink, double alpha, const QColor& background);
// A label drawn on a block: the label's `ink` and the block's `fill` (both made opaque over
// white) in shades that read together at `least`. The ink keeps its side (darker or lighter than
// the fill) and moves towards near-black or white first; where that is not enough, the fill's
// shade moves away from it.
struct LabelColours {
    QColor ink;
    QColor fill;
};
LabelColours labelOnFill(const QColor& ink, const QColor& fill, double least = kSmallTextContrast);

// Relative luminance and contrast ratio of opaque colours, as accessibility guidelines define them.
double relativeLuminance(const QColor& c);
double contrastRatio(const QColor& a, const QColor& b);
// `over` with its alpha composited onto the opaque `under`.
QColor composite(const QColor& over, const QColor& under);
// A palette's window colour as it shows on screen: a see-through one over white.
QColor windowGround(const QPalette& palette, QPalette::ColorGroup group = QPalette::Current);
// Near-black or near-white, whichever reads better on the opaque `background`.
QColor inkOn(const QColor& background);
// The edge of a control drawn on the window and holding the base (a check box, a radio button, a
// colour well): the window's colour darkened as the platform style edges its controls, in the
// shade that reads at `least` (text contrast unless told) on both (see-through ones over white),
// on or off. A curved edge is drawn antialiased, fainter than its ink: it asks for small-text
// contrast.
QColor controlEdge(const QPalette& palette, QPalette::ColorGroup group = QPalette::Current, double least = kTextContrast);
}  // namespace AppThemes

// Reads and writes the theme under "Tavlen.ui.theme.v1"; without a store it reads `forest` and
// writes nothing.
struct AppThemePreference {
    SettingsStore* defaults = nullptr;
    AppTheme load() const;
    void save(AppTheme theme) const;
};

class AppThemeStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kKey = "Tavlen.ui.theme.v1";
    // The shared store; the shell hands in the settings before first use. Instrumented runs
    // (TAVLEN_BENCH_OUT or TAVLEN_SMOKE_SCRIPT set) neither read nor save a theme.
    static AppThemeStore& shared();
    static void setSharedDefaults(SettingsStore* defaults);

    explicit AppThemeStore(AppThemePreference preference);
    AppTheme theme() const { return theme_; }
    // Only notifies; does not persist.
    void setThemeValue(AppTheme theme);
    // Saves and then sets; an equal theme changes nothing.
    void setTheme(AppTheme theme);
    const AppThemePreference& preference() const { return preference_; }

signals:
    void themeChanged();

private:
    AppThemePreference preference_;
    AppTheme theme_;
};

}  // namespace tavlen
