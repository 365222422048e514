#pragma once
// Emptying a menu that is filled again whenever what it lists changes.
class QMenu;

namespace tavlen {

// Removes every item of the menu as QMenu::clear() does, and also lets go of the submenus the
// menu itself made (addMenu): clear() leaves those alive as the menu's children, so a menu
// refilled at every save would keep each earlier submenu, and its items, until the menu goes.
// The submenus are deleted later: this may run inside one of their own signals.
void clearMenu(QMenu& menu);

}  // namespace tavlen
