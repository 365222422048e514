#pragma once
// The work files of upscale runs in the temporary "TavlenUpscale" folder ("<UUID>-in.mp4", the
// sent copy; "<UUID>-out.mp4", the download; "<UUID>-muxed.mp4", the result with its sound; and
// the hidden part files of a download into the out file). A run removes its own when it ends; a
// run killed midway leaves them, and they are no use to any later run (a left job is fetched
// again into new files), so the next launch sweeps them. The temporary folder may be shared with
// another running instance (another data folder of the same user): each run holds a lock on
// ".<UUID>.lock" while its files exist, and the sweep leaves a held run's files alone; a killed
// run's lock goes with its process. Qt-free.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::UpscaleWorkFiles {

// A run's hold on its work files, from before the first is made until after the last is gone.
class RunLock {
public:
    // Makes and locks ".<id>.lock" in `folder` (which exists); a lock that cannot be made holds
    // nothing (the run goes on; only another instance's sweep could then miss that it runs).
    static RunLock take(const std::filesystem::path& folder, const std::string& id);
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&&) = delete;
    RunLock(const RunLock&) = delete;
    ~RunLock();
    bool held() const { return descriptor_ >= 0; }

private:
    RunLock(std::filesystem::path file, int descriptor) : file_(std::move(file)), descriptor_(descriptor) {}
    std::filesystem::path file_;
    int descriptor_ = -1;
};

// The user's temporary folder with "TavlenUpscale" appended.
std::filesystem::path defaultFolder();

// Whether `name` is the name of an upscale work file or of a part file of one.
bool isWorkFileName(std::string_view name);

// The work files that killed runs left directly in `folder`: regular files of this user (never
// links) named as a run names them (their locks included), of runs whose lock nobody holds.
// Listed at launch, before this run could start an upscale.
std::vector<std::filesystem::path> left(const std::filesystem::path& folder);
// Removes the listed files, each checked again right before (its run's lock still free). Never
// throws.
void removeLeft(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder);

}  // namespace tavlen::UpscaleWorkFiles
