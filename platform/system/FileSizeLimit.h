#pragma once
// Writes past the file-size limit a process runs under (ulimit -f, RLIMIT_FSIZE).
namespace platform {

// For the whole process, called once before any thread starts: such a write fails with EFBIG,
// which the writers report as a full disk, instead of SIGXFSZ killing the process. Children
// inherit it, so an ffmpeg child reports the failed write in words too.
void ignoreFileSizeLimitSignal() noexcept;

}  // namespace platform
