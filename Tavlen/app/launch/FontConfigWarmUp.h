#pragma once
// Loads fontconfig's configuration and font caches on a thread of its own during the launch.

#include <thread>

namespace tavlen {

// Qt loads the configuration (some eighty files) and the caches of every font folder when the
// first widget measures its text, on the main thread, in the middle of making the main window.
// Started before QApplication, the load runs beside the X connection and the plug-ins instead,
// and Qt then finds it done: fontconfig keeps one current configuration for the process. The
// owner waits for it before the first text is measured (two loads at once would both run, and
// one of them be dropped).
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits for the load to end; again does nothing.
    void wait();

private:
    std::thread thread_;
};

}  // namespace tavlen
