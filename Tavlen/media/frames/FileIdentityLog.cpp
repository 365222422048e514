#include "Tavlen/media/frames/FileIdentityLog.h"

#include <algorithm>
#include <utility>

namespace tavlen {

namespace {

thread_local FileIdentityLog* openFileIdentityLog = nullptr;

}  // namespace

FileIdentityLog::FileIdentityLog() : outer_(openFileIdentityLog) { openFileIdentityLog = this; }

FileIdentityLog::~FileIdentityLog() {
    openFileIdentityLog = outer_;
    if (outer_)
        for (Read& read : reads_) outer_->add(std::move(read));
}

bool FileIdentityLog::isOpen() { return openFileIdentityLog != nullptr; }

void FileIdentityLog::note(Reader reader, const std::filesystem::path& path, std::string answer) {
    if (openFileIdentityLog) openFileIdentityLog->add(Read{reader, path, std::move(answer)});
}

void FileIdentityLog::add(Read read) {
    // A computation asks about the same few files many times; one read of each is what it depends
    // on. A file that answered two ways meanwhile keeps both, so that no later check holds for it.
    if (std::find(reads_.begin(), reads_.end(), read) == reads_.end()) reads_.push_back(std::move(read));
}

bool FileIdentityLog::stillHolds(const std::vector<Read>& reads) {
    return std::all_of(reads.begin(), reads.end(), [](const Read& read) { return read.reader(read.path) == read.answer; });
}

}  // namespace tavlen
