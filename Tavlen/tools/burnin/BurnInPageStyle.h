#pragma once
// The Burn In page's style as the editor's application-wide burn-in style: the source every
// project's preview and export read while it has no style of its own, kept equal to the
// queue's style as the page edits it.
#include <memory>

namespace tavlen {

class BurnInStyleSource;
class EncodeQueue;

// A source that starts as `queue`'s style and follows each change of it; `queue` outlives it.
std::shared_ptr<BurnInStyleSource> followBurnInStyle(EncodeQueue& queue);

}  // namespace tavlen
