#include "Tavlen/tools/burnin/BurnInPageStyle.h"

#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/tools/EncodeQueue.h"

namespace tavlen {

std::shared_ptr<BurnInStyleSource> followBurnInStyle(EncodeQueue& queue) {
    auto source = std::make_shared<BurnInStyleSource>(queue.burnInStyle());
    // Tied to the source: the connection goes with it.
    QObject::connect(&queue, &EncodeQueue::burnInStyleChanged, source.get(),
                     [&queue, target = source.get()] { target->setStyle(queue.burnInStyle()); });
    return source;
}

}  // namespace tavlen
