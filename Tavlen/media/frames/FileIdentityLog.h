#pragma once
// The file identities one computation read on its thread, so that its result can be kept and
// trusted again only while every one of them still reads the same. A reader of identities notes
// each answer here; nothing is noted while no log is open on the thread.
#include <filesystem>
#include <string>
#include <vector>

namespace tavlen {

class FileIdentityLog {
public:
    // Reads the identity of `path` again, as text that differs whenever the answer differs
    // (the identity itself, or the failure).
    using Reader = std::string (*)(const std::filesystem::path& path);

    struct Read {
        Reader reader = nullptr;
        std::filesystem::path path;
        std::string answer;
        friend bool operator==(const Read&, const Read&) = default;
    };

    // Opens a log on this thread; a log opened inside another hands its reads on to the outer
    // one when it closes.
    FileIdentityLog();
    ~FileIdentityLog();
    FileIdentityLog(const FileIdentityLog&) = delete;
    FileIdentityLog& operator=(const FileIdentityLog&) = delete;

    // Every distinct read, in the order first made; a file that answered two ways is there twice.
    const std::vector<Read>& reads() const { return reads_; }

    // Whether a log is open on this thread: readers build the answer's text only then.
    static bool isOpen();
    // Notes one read in this thread's open log, if there is one.
    static void note(Reader reader, const std::filesystem::path& path, std::string answer);
    // Whether every read still answers the same (each file read again, in order; the first that
    // differs ends it).
    static bool stillHolds(const std::vector<Read>& reads);

private:
    void add(Read read);

    std::vector<Read> reads_;
    FileIdentityLog* outer_ = nullptr;
};

}  // namespace tavlen
