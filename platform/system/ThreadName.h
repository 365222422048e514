#pragma once
// Names the calling thread. Linux keeps 15 bytes of a thread name and refuses a longer one
// outright, so the name is cut first; callers keep the full name where they report it.
#include <string>

namespace platform {

// The first 15 bytes of `full`, never ending inside a UTF-8 character.
std::string threadNameCut(const std::string& full);

void nameCurrentThread(const std::string& full);

}  // namespace platform
