#pragma once
// The work files of upscale runs in the temporary "TavlenUpscale" folder ("<UUID>-in.mp4", the
// sent copy; "<UUID>-out.mp4", the download; "<UUID>-muxed.mp4", the result with its sound; and
// the hidden part files of a download into the out file). A run removes its own when it ends; a
// run killed midway leaves them, and they are no use to any later run (a left job is fetched
// again into new files), so the next launch sweeps them. Qt-free.
#include <filesystem>
#include <string_view>
#include <vector>

namespace tavlen::UpscaleWorkFiles {

// The user's temporary folder with "TavlenUpscale" appended.
std::filesystem::path defaultFolder();

// Whether `name` is the name of an upscale work file or of a part file of one.
bool isWorkFileName(std::string_view name);

// The work files that killed runs left directly in `folder`: regular files of this user (never
// links) named as a run names them. Listed at launch, before this run could start an upscale.
std::vector<std::filesystem::path> left(const std::filesystem::path& folder);
// Removes the listed files, each checked again right before. Never throws.
void removeLeft(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder);

}  // namespace tavlen::UpscaleWorkFiles
