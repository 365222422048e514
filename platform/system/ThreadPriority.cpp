#include "platform/system/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void yieldCurrentThreadToOthers() {
    // The lowest nice value rather than SCHED_IDLE: a yielding thread that holds a lock an
    // urgent one waits for still gets a little time to let go of it. Best effort: a refusal
    // leaves the thread as it was.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

}  // namespace platform
