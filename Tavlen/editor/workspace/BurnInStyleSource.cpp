/*
 * Replaces the shared style and signals the change, ignoring an equal one.
 */
#include "Tavlen/editor/workspace/BurnInStyleSource.h"

namespace tavlen {

void BurnInStyleSource::setStyle(BurnInStyle style) {
    if (style == style_) return;
    style_ = std::move(style);
    emit styleChanged();
}

}  // namespace tavlen
