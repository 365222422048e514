/*
 * Cuts a thread's name to what Linux accepts and sets it.
 */
#include "platform/system/ThreadName.h"

#include <pthread.h>

namespace platform {

std::string threadNameCut(const std::string& full) {
    if (full.size() <= 15) return full;
    // A three-byte character at bytes 14 to 16 moves the cut back to 14.
    std::size_t end = 15;
    while (end > 0 && (static_cast<unsigned char>(full[end]) & 0xC0) == 0x80) --end;
    return full.substr(0, end);
}

void nameCurrentThread(const std::string& full) {
    pthread_setname_np(pthread_self(), threadNameCut(full).c_str());
}

}  // namespace platform
