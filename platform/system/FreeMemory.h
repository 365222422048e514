#pragma once
// Handing memory the program has freed back to the system. The C library keeps freed memory in
// per-thread arenas for reuse (up to eight per core); after work on many threads (projects
// opened and closed: their decoders, previews and windows gone) most of it is never reused and
// stays resident.
namespace platform {

// For the whole process, called once before any thread starts: blocks of 128 KiB and more always
// get pages of their own that go back when they are freed. By default glibc raises that size to
// the largest block freed so far (a 1080p picture: 8 MiB) and lets every arena keep twice as much
// unused at its end, which many threads that once drew a frame turn into hundreds of MB.
void keepLargeBlocksOutOfArenas() noexcept;

// For a process whose large blocks come and go with every request it serves (the AI helper:
// answers of up to a megabyte, read, decoded and written again for each call): freed blocks of
// up to 16 MiB stay in the arenas for the next request instead of going back to the system and
// being faulted in and cleared again. Called once before any thread starts.
void keepLargeBlocksForReuse() noexcept;

// Gives every whole free page inside the arenas back to the system (glibc's malloc_trim); nothing
// where the C library has no such call. Takes each arena's lock in turn: call it from a quiet
// moment, never from a real-time thread.
void returnFreeMemory() noexcept;

}  // namespace platform
