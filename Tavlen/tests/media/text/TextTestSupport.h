#pragma once
// The one QApplication of the text tests (fonts and the picker need it) and small overlay builders.

#include "model/timeline/TextOverlay.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace texttest {

inline QApplication& app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "tavlen_text_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* created = new QApplication(argc, argv);
    return *created;
}

// A fresh folder under the system's temporary folder, removed with the value.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavlen-text-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

inline tavlen::TextOverlay overlay(const std::string& text, double start = 0, double duration = 3) {
    tavlen::TextOverlay o;
    o.text = text;
    o.timelineStart = start;
    o.duration = duration;
    o.style.fontName = "DejaVu Sans";
    o.style.fontSize = 100;
    o.style.shadow.reset();
    return o;
}

}  // namespace texttest
