#pragma once
// The words a person reads on Linux where a text names the Mac's keys or its Finder. Every view,
// tooltip, menu and tool answer that shows a key or the file manager goes through these two, so
// one key or one command is written the same way everywhere. Standard library only: the MCP kit
// uses them too.
#include <string>
#include <string_view>

namespace platform::text {

// Renders the key glyphs of a text as the Linux desktop names the keys; the rest of the text is
// kept byte for byte. A run of modifiers and its key becomes one combination in the desktop's
// order ("⇧⌘S" and "⌘⇧S" → "Ctrl+Shift+S", "⌥Click" → "Alt+Click", "⌥-click" → "Alt+click");
// modifiers without a key are their names ("⇧ for fine steps" → "Shift for fine steps"). ⌘ and ⌃
// are Ctrl, ⌥ and the word Option are Alt, ⇧ is Shift, "Command-Z" is Ctrl+Z; ⌫ is Backspace,
// ⏎ and ↩ Return, ⌦ Delete, ⎋ Esc; the platform's full-screen key ⌃⌘F is F11.
std::string keyGlyphs(std::string_view text);

// Renders the Finder's words: "Show in Finder" and "Reveal in Finder" become "Show in Folder";
// the Finder in a sentence becomes the file manager ("the Finder's selection" → "the file
// manager's selection", "in Finder" → "in the file manager", "the front Finder window" → "the
// front file manager window").
std::string finderWords(std::string_view text);

}  // namespace platform::text
