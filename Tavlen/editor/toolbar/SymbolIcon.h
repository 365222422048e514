#pragma once
// The editor's icons are named by their symbol names ("scissors", "trash", …). On Linux they
// come from the freedesktop icon theme (Adwaita's symbolic icons when the desktop sets none);
// a name the theme lacks gives a null icon and the control shows its text instead.
#include <QIcon>

#include <string_view>

namespace tavlen::SymbolIcon {

// The freedesktop icon name used for a symbol name; empty when there is none.
std::string_view themeName(std::string_view symbol);
QIcon icon(std::string_view symbol);

}  // namespace tavlen::SymbolIcon
