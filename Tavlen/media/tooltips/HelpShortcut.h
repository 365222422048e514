#pragma once
// The keyboard hint of an instant tooltip: the badge text shown verbatim and, optionally, the key
// that the tooltip's control answers to. A badge made from a key is written as the desktop
// writes it ("Ctrl+B").
#include <QKeySequence>
#include <Qt>

#include <optional>
#include <string>

namespace tavlen {

struct HelpShortcut {
    std::string display;
    std::optional<Qt::Key> key;
    Qt::KeyboardModifiers modifiers;

    // "Ctrl+Return": shows the badge and binds that key to the control.
    static HelpShortcut commandReturn();
    // "Return": shows the badge, binds no key (the control's own handling answers Return).
    static HelpShortcut returnKey() { return {"Return", std::nullopt, Qt::NoModifier}; }
    // The character key `key` with `modifiers`, its badge the desktop's caption ("Ctrl+B").
    static HelpShortcut withKey(char key, Qt::KeyboardModifiers modifiers);
    // Only a badge: the key is handled elsewhere.
    static HelpShortcut captionOnly(std::string display) { return {std::move(display), std::nullopt, Qt::NoModifier}; }

    // The key sequence the control binds; empty without a key.
    QKeySequence sequence() const;
    // The same badge without the key, for a control that binds the key itself.
    HelpShortcut badge() const { return {display, std::nullopt, Qt::NoModifier}; }

    bool operator==(const HelpShortcut&) const = default;
};

}  // namespace tavlen
