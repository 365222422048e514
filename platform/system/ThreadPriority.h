#pragma once
// Lets the calling thread give the CPU to every other thread of normal priority. Linux keeps a
// nice value per thread and a thread starts with its creator's, so the threads it starts later
// (a decoder's frame threads) yield too. Work that matters now (playback, an export, the main
// thread) then wins the cores, and the yielding work still runs as soon as a core is free.
namespace platform {

void yieldCurrentThreadToOthers();

}  // namespace platform
