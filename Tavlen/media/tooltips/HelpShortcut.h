#pragma once
// The keyboard hint of an instant tooltip: the badge text shown verbatim and, optionally, the key
// that the tooltip's control answers to. Badges are written with the key glyphs ("⌘B", "⌫") and
// shown as the desktop names the keys ("Ctrl+B", "Backspace"), through the one key renderer.
#include <QKeySequence>
#include <Qt>

#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct HelpShortcut {
    std::string display;
    std::optional<Qt::Key> key;
    Qt::KeyboardModifiers modifiers;

    // "⌘⏎", shown "Ctrl+Return": shows the badge and binds that key to the control.
    static HelpShortcut commandReturn();
    // "⏎", shown "Return": shows the badge, binds no key (the control's own handling answers Return).
    static HelpShortcut returnKey();
    // The character key `key` with `modifiers`, its badge the desktop's caption ("Ctrl+B").
    static HelpShortcut withKey(char key, Qt::KeyboardModifiers modifiers);
    // Only a badge, given in key glyphs ("⌫" shows "Backspace"): the key is handled elsewhere.
    static HelpShortcut captionOnly(std::string_view glyphs);

    // The key sequence the control binds; empty without a key.
    QKeySequence sequence() const;
    // The same badge without the key, for a control that binds the key itself.
    HelpShortcut badge() const { return {display, std::nullopt, Qt::NoModifier}; }

    bool operator==(const HelpShortcut&) const = default;
};

// The key sequence of keys written in glyphs ("⇧⌘S"), read from the words the desktop shows for
// them ("Ctrl+Shift+S"), so a menu prints its key as the tooltips and views do.
QKeySequence glyphKeySequence(std::string_view glyphs);

}  // namespace tavlen
