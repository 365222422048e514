#pragma once
// The keyboard hint of an instant tooltip: the badge text shown verbatim and, optionally, the key
// that the tooltip's control answers to. The badges keep the Mac glyphs the help texts use; the
// bound key uses Ctrl where they say ⌘.
#include <Qt>

#include <optional>
#include <string>

namespace tavlen {

struct HelpShortcut {
    std::string display;
    std::optional<Qt::Key> key;
    Qt::KeyboardModifiers modifiers;

    // "⌘⏎": shows the badge and binds Ctrl+Return to the control.
    static HelpShortcut commandReturn() { return {"⌘⏎", Qt::Key_Return, Qt::ControlModifier}; }
    // "⏎": shows the badge, binds no key (the control's own handling answers Return).
    static HelpShortcut returnKey() { return {"⏎", std::nullopt, Qt::NoModifier}; }

    bool operator==(const HelpShortcut&) const = default;
};

}  // namespace tavlen
