/*
 * Supplies the colours of the two themes, keeps inks readable on their grounds, and holds the
 * chosen theme. The colour functions keep no state, and the classic ones that need the desktop's
 * colours read the application palette again on each call. palette() assembles a full QPalette,
 * then passes its inks through disabledInk and readableInk, which measure with the contrast and
 * blending helpers. The choice itself lives in one shared AppThemeStore: it reads the settings
 * once when built, and setTheme writes a new choice back through AppThemePreference before
 * themeChanged goes out. setSharedDefaults has to run before the first shared(), because the store
 * takes the settings pointer at that moment.
 */
#include "Tavlen/editor/workspace/AppTheme.h"

#include "Tavlen/media/formatting/InkContrast.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tavlen {

namespace {
// Without an application object there is no desktop palette to ask for, so a default-built one
// stands in.
QPalette systemPalette() { return QGuiApplication::instance() ? QGuiApplication::palette() : QPalette(); }

template <std::size_t N>
QColor pick(const std::array<const char*, N>& palette, int index) {
    const int n = static_cast<int>(N);
    // The second modulo brings a negative index back into range, since % keeps the sign in C++:
    // with six entries, -1 becomes -1 + 6 = 5, the last colour, and 7 becomes 1.
    return QColor(palette[static_cast<std::size_t>(((index % n) + n) % n)]);
}

// laneFill and laneStripe pick from the light and strong lists with the same index, so each light
// colour and its strong partner must keep the same position, and both lists of a kind the same
// length.
constexpr std::array<const char*, 6> kVideoLight{"#95B3A5", "#A6BBC2", "#B4BDAB", "#8EAAA0", "#B7C8BE", "#A5B3B8"};
constexpr std::array<const char*, 6> kVideoStrong{"#35634F", "#4F6C76", "#626F53", "#3C655B", "#587564", "#536C74"};
constexpr std::array<const char*, 5> kAudioLight{"#D7C0A7", "#BDCEB1", "#D8D8B7", "#D4B5A5", "#C7C5A4"};
constexpr std::array<const char*, 5> kAudioStrong{"#8B6546", "#567348", "#777B46", "#8D6151", "#79744B"};


// Returns a reference to the pointer, so setSharedDefaults can assign through it. It starts null,
// which load() answers with forest and save() with doing nothing.
SettingsStore*& sharedDefaults() {
    static SettingsStore* defaults = nullptr;
    return defaults;
}
}  // namespace

namespace AppThemes {

QPalette palette(AppTheme theme, const QPalette& base) {
    QPalette palette = base;
    // Forest replaces the copy of `base` altogether; under classic the copy stays and only its
    // inks are adjusted below.
    if (theme == AppTheme::forest) {
        // Forest sets its own colours: every role of every group comes from them, none from the
        // desktop (the bevels and lines of frames, dividers and sliders included).
        palette = QPalette(panelBackground(theme), windowBackground(theme));
        const QColor text = foregroundColor(theme);
        QColor placeholder = text;
        placeholder.setAlphaF(0.6f);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::WindowText, text);
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::ButtonText, text);
            palette.setColor(group, QPalette::Base, panelBackground(theme));
            palette.setColor(group, QPalette::AlternateBase, quaternaryFill(theme, 1));
            palette.setColor(group, QPalette::Highlight, accentColor(theme));
            palette.setColor(group, QPalette::HighlightedText, windowBackground(theme));
            palette.setColor(group, QPalette::Link, accentColor(theme));
            palette.setColor(group, QPalette::LinkVisited, accentColor(theme));
            palette.setColor(group, QPalette::BrightText, Qt::white);
            palette.setColor(group, QPalette::ToolTipBase, panelBackground(theme));
            palette.setColor(group, QPalette::ToolTipText, text);
            palette.setColor(group, QPalette::PlaceholderText, placeholder);
        }
        // Has to come before the disabled inks are worked out, as they are measured against the
        // Disabled group's Button colour.
        palette.setColor(QPalette::Disabled, QPalette::Button, quaternaryFill(theme, 1));
    }
    // Disabled controls look disabled, in an ink lighter than the enabled one yet still readable
    // (the desktop's own disabled ink is often too faint).
    for (auto [role, ground] : {std::pair{QPalette::WindowText, QPalette::Window}, std::pair{QPalette::Text, QPalette::Base},
                                std::pair{QPalette::ButtonText, QPalette::Button}})
        palette.setColor(QPalette::Disabled, role,
                         disabledInk(palette.color(QPalette::Active, role), palette.color(QPalette::Disabled, ground)));
    // Then every ink reads on each ground it is drawn on, in every group, whatever the desktop's
    // palette brings: selected rows, the secondary (placeholder) ink of fields and labels,
    // links and tooltips included. Each ink has up to two grounds (NColorRoles marks none).
    struct InkOnGrounds {
        QPalette::ColorRole ink;
        std::array<QPalette::ColorRole, 2> grounds;
    };
    constexpr QPalette::ColorRole none = QPalette::NColorRoles;
    static constexpr InkOnGrounds pairs[] = {
        {QPalette::WindowText, {QPalette::Window, none}},
        {QPalette::Text, {QPalette::Base, QPalette::AlternateBase}},
        {QPalette::ButtonText, {QPalette::Button, none}},
        {QPalette::HighlightedText, {QPalette::Highlight, none}},
        {QPalette::PlaceholderText, {QPalette::Base, QPalette::Window}},
        {QPalette::Link, {QPalette::Base, QPalette::Window}},
        {QPalette::ToolTipText, {QPalette::ToolTipBase, none}},
    };
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const InkOnGrounds& pair : pairs) {
            // readableInk returns an opaque colour, so forest's placeholder at alpha 0.6 is
            // blended over Base on the first call, and the later calls move that solid result
            // rather than blending again.
            QColor readable = palette.color(group, pair.ink);
            // The grounds of one ink lie on one side (light or dark), so a move for the second
            // keeps the first readable; the second pass only confirms it.
            // The placeholder ink is also the secondary ink of small captions and times.
            const double least = pair.ink == QPalette::PlaceholderText ? kSmallTextContrast : kTextContrast;
            for (int pass = 0; pass < 2; ++pass)
                for (const QPalette::ColorRole ground : pair.grounds)
                    if (ground != none) readable = readableInk(readable, palette.color(group, ground), least);
            palette.setColor(group, pair.ink, readable);
        }
    return palette;
}

// The two alphas multiply: an ink already at 0.5, asked for at 0.6, is laid on the ground at 0.3.
// Blending comes first and the contrast check second, so a very faint request is strengthened as
// far as small text needs. The result is opaque.
QColor secondaryInk(const QColor& ink, double alpha, const QColor& background) {
    const QColor ground = background.alpha() == 255 ? background : composite(background, QColor(Qt::white));
    QColor faint = ink;
    faint.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0) * ink.alphaF()));
    return readableInk(composite(faint, ground), ground, kSmallTextContrast);
}

// Makes a label and its fill readable together by moving the ink first, and the fill only if the
// ink at its limit still falls short. A pair that already reads at `least` comes back unmoved,
// merely flattened over white where it was see-through.
LabelColours labelOnFill(const QColor& ink, const QColor& fill, double least) {
    const QColor white(Qt::white), black(Qt::black);
    LabelColours out{ink.alpha() == 255 ? ink : composite(ink, white), fill.alpha() == 255 ? fill : composite(fill, white)};
    // Decided once, before anything moves, so ink and fill travel in opposite directions
    // throughout. Equal luminance counts as dark ink: white on white darkens the ink towards (20,
    // 20, 20).
    const bool darkInk = relativeLuminance(out.ink) <= relativeLuminance(out.fill);
    auto towards = [](const QColor& from, const QColor& to, double t) {
        return composite(QColor::fromRgbF(static_cast<float>(to.redF()), static_cast<float>(to.greenF()),
                                          static_cast<float>(to.blueF()), static_cast<float>(t)),
                         from);
    };
    const QColor inkEnd = darkInk ? QColor(20, 20, 20) : white;
    const QColor startInk = out.ink;
    // An ink already past the end stays as it is.
    if (darkInk == (relativeLuminance(startInk) >= relativeLuminance(inkEnd)))
        for (double t = 0.05; contrastRatio(out.ink, out.fill) < least && t <= 1.0001; t += 0.05)
            out.ink = towards(startInk, inkEnd, t);
    const QColor startFill = out.fill;
    for (double t = 0.05; contrastRatio(out.ink, out.fill) < least && t <= 1.0001; t += 0.05)
        out.fill = towards(startFill, darkInk ? white : black, t);
    return out;
}

// Returns `ink` as it is when it already reads, otherwise the first of the 5% steps towards the
// target that reaches `least`, so the tone changes no more than needed. See-through inputs are
// flattened first, because contrast is measured between solid colours.
QColor readableInk(const QColor& ink, const QColor& background, double least) {
    const QColor ground = background.alpha() == 255 ? background : composite(background, QColor(Qt::white));
    const QColor opaque = ink.alpha() == 255 ? ink : composite(ink, ground);
    if (contrastRatio(opaque, ground) >= least) return opaque;
    // Towards near-black or near-white, whichever the ground takes, until it reads.
    const QColor target = inkOn(ground);
    for (double t = 0.05; t < 1; t += 0.05) {
        const QColor c = composite(QColor::fromRgbF(static_cast<float>(target.redF()), static_cast<float>(target.greenF()),
                                                    static_cast<float>(target.blueF()), static_cast<float>(t)),
                                   opaque);
        if (contrastRatio(c, ground) >= least) return c;
    }
    // No step reached `least`, so the better of the two extremes is returned, even if it falls
    // short of `least` itself.
    return target;
}

QColor disabledInk(const QColor& ink, const QColor& background, double least) {
    // The farthest step from the ink towards the background that still reads at `least`.
    const QColor ground = background.alpha() == 255 ? background : composite(background, QColor(Qt::white));
    // If the very first step is already too faint, the ink comes back unchanged; this function
    // only fades and does not repair an ink that was unreadable. When 5% and 10% read but 15% does
    // not, the 10% blend is returned.
    QColor best = ink;
    for (double t = 0.05; t <= 0.95; t += 0.05) {
        const QColor c = composite(QColor::fromRgbF(static_cast<float>(ground.redF()), static_cast<float>(ground.greenF()),
                                                    static_cast<float>(ground.blueF()), static_cast<float>(t)),
                                   ink);
        // Far enough from the enabled ink to look disabled, near enough to read.
        if (contrastRatio(c, ground) < least) break;
        best = c;
    }
    return best;
}

double relativeLuminance(const QColor& c) { return InkContrast::relativeLuminance(c); }

double contrastRatio(const QColor& a, const QColor& b) { return InkContrast::ratio(a, b); }

QColor composite(const QColor& over, const QColor& under) { return InkContrast::composite(over, under); }

// Laying the window colour over white gives callers a solid ground to measure against, even where
// the palette's window is see-through.
QColor windowGround(const QPalette& palette, QPalette::ColorGroup group) {
    return composite(palette.color(group, QPalette::Window), QColor(Qt::white));
}

QColor controlEdge(const QPalette& palette, QPalette::ColorGroup group, double least) {
    // A factor of 140 divides the colour's brightness by 1.4, so forest's window at 243 starts the
    // edge near 174. readableInk then moves it further only where `least` asks for it.
    QColor edge = palette.color(group, QPalette::Window).darker(140);
    // The two grounds lie on one side, so the second pass only confirms the first.
    for (int pass = 0; pass < 2; ++pass)
        for (const QPalette::ColorRole ground : {QPalette::Window, QPalette::Base})
            edge = readableInk(edge, composite(palette.color(group, ground), QColor(Qt::white)), least);
    return edge;
}

QColor inkOn(const QColor& background) {
    const QColor dark(20, 20, 20), light(Qt::white);
    // A tie goes to the dark ink.
    return contrastRatio(dark, background) >= contrastRatio(light, background) ? dark : light;
}

std::string_view rawValue(AppTheme theme) { return theme == AppTheme::classic ? "classic" : "forest"; }

// The inverse of rawValue, matching exact lower-case spelling. The same words are stored in the
// settings, so changing one would make a saved choice unrecognised.
std::optional<AppTheme> fromRaw(std::string_view raw) {
    if (raw == "forest") return AppTheme::forest;
    if (raw == "classic") return AppTheme::classic;
    return std::nullopt;
}

std::string_view title(AppTheme theme) { return theme == AppTheme::classic ? "Classic" : "Forest (Default)"; }

QColor windowBackground(AppTheme t) {
    return t == AppTheme::forest ? QColor(243, 240, 232) : systemPalette().color(QPalette::Window);
}
QColor accentColor(AppTheme t) {
    return t == AppTheme::forest ? QColor(18, 63, 50) : systemPalette().color(QPalette::Highlight);
}
QColor foregroundColor(AppTheme t) {
    return t == AppTheme::forest ? QColor(25, 34, 29) : systemPalette().color(QPalette::WindowText);
}
// Transparent under classic, so whatever is painted beneath shows through.
QColor panelBackground(AppTheme t) { return t == AppTheme::forest ? QColor(248, 246, 239) : QColor(Qt::transparent); }
QColor previewBackground(AppTheme t) {
    return t == AppTheme::forest ? QColor(230, 229, 223) : QColor(Qt::transparent);
}
QColor selectedFill(AppTheme t) {
    if (t == AppTheme::forest) return QColor(223, 231, 218);
    QColor c = systemPalette().color(QPalette::WindowText);
    c.setAlphaF(0.08f);
    return c;
}
QColor waveformColor(AppTheme t) {
    QColor c = t == AppTheme::forest ? QColor(80, 100, 71) : QColor(Qt::white);
    c.setAlphaF(t == AppTheme::forest ? 0.8f : 0.72f);
    return c;
}
QColor blockFill(AppTheme t, const QColor& own) { return t == AppTheme::forest ? QColor(36, 60, 47) : own; }
// `opacity` counts only under classic, where 0.5 gives an alpha of 0.05; forest returns the same
// solid colour whatever is passed.
QColor quaternaryFill(AppTheme t, double opacity) {
    if (t == AppTheme::forest) return QColor(235, 232, 223);
    // The desktop's faintest fill: the text colour at a tenth, scaled by the opacity asked for.
    QColor c = systemPalette().color(QPalette::WindowText);
    c.setAlphaF(static_cast<float>(0.1 * opacity));
    return c;
}
QColor cueTint(AppTheme t, bool primaryTrack) {
    if (t == AppTheme::forest) return primaryTrack ? QColor(196, 215, 207) : QColor(211, 222, 189);
    return primaryTrack ? QColor(48, 176, 199) : QColor(255, 149, 0);
}
QColor blockTint(AppTheme t, const QColor& own, bool look) {
    if (t == AppTheme::classic) return own;
    return look ? QColor(197, 206, 192) : QColor(215, 211, 197);
}
// Forest repeats its list as lanes go on: index 7 takes entry 1 of the six video colours, or entry
// 2 of the five audio ones. Classic hands back the caller's colour and ignores the index.
QColor laneFill(AppTheme t, int index, bool isAudio, const QColor& classic) {
    if (t == AppTheme::classic) return classic;
    return isAudio ? pick(kAudioLight, index) : pick(kVideoLight, index);
}
QColor laneStripe(AppTheme t, int index, bool isAudio, const QColor& classic) {
    if (t == AppTheme::classic) return classic;
    return isAudio ? pick(kAudioStrong, index) : pick(kVideoStrong, index);
}

}  // namespace AppThemes

// Only the exact word "classic" selects classic. Absent settings, a missing key or an unknown
// value all give forest.
AppTheme AppThemePreference::load() const {
    if (!defaults) return AppTheme::forest;
    std::optional<std::string> raw = defaults->stringValue(AppThemeStore::kKey);
    return raw && *raw == "classic" ? AppTheme::classic : AppTheme::forest;
}

void AppThemePreference::save(AppTheme theme) const {
    if (defaults) defaults->setString(AppThemeStore::kKey, std::string(AppThemes::rawValue(theme)));
}

// Stores the pointer without taking ownership, so the settings must outlive the shared store that
// uses them. A call after the first shared() does not reach the store already built.
void AppThemeStore::setSharedDefaults(SettingsStore* defaults) { sharedDefaults() = defaults; }

AppThemeStore& AppThemeStore::shared() {
    // Built on first use and not deleted. An instrumented run gets no settings, so it starts in
    // forest whatever the user saved and writes nothing back.
    static AppThemeStore* store = new AppThemeStore(AppThemePreference{PerfCounters::isInstrumentedRun() ? nullptr : sharedDefaults()});
    return *store;
}

// theme_ is loaded through preference_, so preference_ must be declared before it in the class:
// members are initialised in declaration order, not in the order written here.
AppThemeStore::AppThemeStore(AppThemePreference preference)
    : preference_(preference), theme_(preference_.load()) {}

// Changes the theme for this run without saving it. theme_ is set before the signal, so a slot
// that asks the store sees the new theme, and setting the current theme again emits nothing.
void AppThemeStore::setThemeValue(AppTheme theme) {
    if (theme == theme_) return;
    theme_ = theme;
    emit themeChanged();
}

void AppThemeStore::setTheme(AppTheme theme) {
    if (theme == theme_) return;
    // Saved before the signal goes out, so a slot that reads the settings finds the new choice
    // there.
    preference_.save(theme);
    setThemeValue(theme);
}

}  // namespace tavlen
