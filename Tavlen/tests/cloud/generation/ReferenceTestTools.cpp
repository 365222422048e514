/*
 * Runs command line tools as child processes and makes the JPEG and PDF fixtures. A tool is looked
 * up on PATH, started with its output going into a pipe, read to the end and then waited for. The
 * PDF maker goes through that runner twice, the second run reading the file the first one wrote,
 * and ignores both exit statuses. The JPEG change needs no tool: it rewrites the file's bytes
 * itself.
 */
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"

#include "platform/system/ChildProcess.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace referencetest {

namespace {

// Returns the first PATH entry that holds an executable of this name, or an empty path. Empty
// entries are passed over, so "/usr/bin::/bin" looks in two folders.
fs::path onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / tool;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    // Each early return below hands this back with its status still at -1.
    ToolRun run;
    const fs::path executable = onPath(tool);
    if (executable.empty()) return run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = 0;
    // The parent's copy of the write end is closed right after this, because the read loop ends
    // only when no writer is left.
    const int started = platform::spawnChild(executable, arguments, std::nullopt, out[1], null, pid);
    ::close(out[1]);
    ::close(null);
    if (started != 0) {
        ::close(out[0]);
        return run;
    }
    char buffer[4096];
    // The output is drained before the wait: a child that fills the pipe blocks until someone
    // reads, and waiting first would then hang both.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!run.out.empty() && (run.out.back() == '\n' || run.out.back() == '\r')) run.out.pop_back();
    return run;
}

void setJPEGOrientation(const fs::path& jpeg, int orientation) {
    std::ifstream in(jpeg, std::ios::binary);
    // The whole file is held in memory, since the same path is truncated for writing below.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xD8") != 0) throw std::runtime_error("not a JPEG");
    // Big-endian TIFF with one IFD entry: Orientation (0x0112), SHORT, 1, the value.
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) + std::string("\x01\x12\0\x03\0\0\0\x01", 8) +
                             std::string(1, '\0') + std::string(1, static_cast<char>(orientation)) + std::string("\0\0", 2) +
                             std::string("\0\0\0\0", 4);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The length field counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written as 00
    // 22.
    const std::size_t length = payload.size() + 2;
    const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                                static_cast<char>(length & 0xFF) + payload;
    std::ofstream(jpeg, std::ios::binary | std::ios::trunc) << bytes.substr(0, 2) << segment << bytes.substr(2);
}

void makePDF(const fs::path& pdf, int pages) {
    const fs::path raw = pdf.string() + ".raw";
    std::ofstream(raw) << "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                          "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                          "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>> endobj\n"
                          "trailer <</Size 4/Root 1 0 R>>\n%%EOF\n";
    const fs::path one = pdf.string() + ".one";
    // qpdf writes a sound file from the hand-made one (exit 3: it had to rebuild the table).
    runTool("qpdf", {raw.string(), one.string()});
    std::vector<std::string> arguments{"--empty", "--pages"};
    // The one-page file is named once for each page wanted, so 3 pages list it three times; "--"
    // then closes the list.
    for (int i = 0; i < pages; ++i) arguments.push_back(one.string());
    arguments.push_back("--");
    arguments.push_back(pdf.string());
    runTool("qpdf", arguments);
    fs::remove(raw);
    // Removing a file that does not exist is no error, so this holds even when qpdf wrote nothing.
    fs::remove(one);
}

}  // namespace referencetest
