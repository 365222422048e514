/*
 * Construction starts FcInit on a named thread, and wait() joins it.
 */
#include "Tavlen/app/launch/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>

namespace tavlen {

FontConfigWarmUp::FontConfigWarmUp()
    : thread_([] {
          pthread_setname_np(pthread_self(), "FontConfigLoad");
          FcInit();
      }) {}

// Destroying a std::thread that is still joinable would terminate the process.
FontConfigWarmUp::~FontConfigWarmUp() { wait(); }

void FontConfigWarmUp::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace tavlen
