// Media files: what a file dialog reads of the files it lists.
#pragma once

class QFileDialog;

namespace tavlen {

// Qt's dialog names each listed file's type and icon from its first bytes, read on the main
// thread. A file that only looks regular (under /proc or /sys) may never answer: /proc/kmsg
// blocks its reader until the kernel logs something, and the whole window with it. With this,
// such a file is named by its extension alone; regular files are read as before.
void listSpecialFilesByName(QFileDialog& dialog);

}  // namespace tavlen
