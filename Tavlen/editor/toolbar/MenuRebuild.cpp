/*
 * Empties a menu after collecting the submenus it owns, since they are found through the actions
 * that clearing removes.
 */
#include "Tavlen/editor/toolbar/MenuRebuild.h"

#include <QAction>
#include <QMenu>

#include <vector>

namespace tavlen {

void clearMenu(QMenu& menu) {
    std::vector<QMenu*> owned;
    for (QAction* action : menu.actions())
        if (QMenu* sub = action->menu(); sub && sub->parent() == &menu) owned.push_back(sub);
    menu.clear();
    for (QMenu* sub : owned) sub->deleteLater();
}

}  // namespace tavlen
