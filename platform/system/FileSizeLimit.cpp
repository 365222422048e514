/*
 * Sets a signal disposition that all threads of the process share.
 */
#include "platform/system/FileSizeLimit.h"

#include <csignal>

namespace platform {

void ignoreFileSizeLimitSignal() noexcept { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
