#pragma once
// The editor's icons are named by their symbol names ("scissors", "trash", …). On Linux they
// come from the freedesktop icon theme (Adwaita's symbolic icons when the desktop sets none),
// except a few the theme has no fitting icon for, which are drawn; a name neither knows gives a
// null icon and the control shows its text instead.
#include <QIcon>

#include <string_view>

namespace tavlen::SymbolIcon {

// The freedesktop icon name used for a symbol name; empty when there is none (also for the
// drawn ones).
std::string_view themeName(std::string_view symbol);
QIcon icon(std::string_view symbol);

}  // namespace tavlen::SymbolIcon
