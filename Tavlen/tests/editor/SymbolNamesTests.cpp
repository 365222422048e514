// Every symbol name the views ask for is drawn as the symbol it names. The names are gathered
// from the application's own sources, so a view that starts to use a name without an icon fails
// here: every lower-case name in quotes that is dotted like a symbol name ("checkmark.circle.fill")
// or that stands on a line speaking of a symbol or an icon ("speedometer"). Each one must come out
// of the symbol table as an icon of the installed theme, or drawn, with ink in it; the clip
// blocks' own small marks draw theirs themselves.
#include "OrvikTestPaths.h"
#include "Tavlen/editor/blocks/ClipBlockSymbols.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// Quoted lower-case names that look like symbol names and are not: files, keys and the like.
const std::set<std::string> kNotSymbols = {
    // The AI tools' plan and graph keys and the film service's fields.
    "film.context", "film.next.render", "film.previous.render", "film.shot", "film.sound", "params.mode",
    "plan.batches", "plan.language", "plan.model", "production.anchors", "production.render",
    "production.render.context", "production.shot.revision", "production.shots", "production.story",
    "speech.parts",
    // Performance counters' names.
    "clock.tick", "composition.build",
    // A prefix the recording sheet tests a symbol name by, and an object's name.
    "exclamationmark", "symbol",
    // The magnet button draws its own magnet shape.
    "magnet",
};

bool isFileOrDomainName(const std::string& name) {
    static const std::regex pattern(R"(^(com|org)\..*|.*\.(json|toml|xml|mp4|m4a|wav|f32|srt|ass|vtt|png|so\.[0-9]+)$)");
    return std::regex_match(name, pattern);
}

// The line without a comment that starts outside a quoted text.
std::string code(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
        if (!quoted && line.compare(i, 2, "//") == 0) return line.substr(0, i);
    }
    return line;
}

// Every symbol name in the sources the people see (the application and its model; not the tests,
// nor the developer's smoke driver and benchmarks), with the first place it is named.
std::map<std::string, std::string> namesInTheSources() {
    static const std::regex quoted(R"re("([a-z][a-z0-9]*(\.[a-z0-9]+)*)")re");
    static const std::regex speaksOfSymbols("symbol|icon", std::regex::icase);
    const fs::path root = orvik_source_dir();
    std::map<std::string, std::string> names;
    for (const char* top : {"Tavlen", "model"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const fs::path& path = entry.path();
            const std::string relative = fs::relative(path, root).generic_string();
            if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
            if (relative.find("/tests/") != std::string::npos || relative.rfind("Tavlen/dev/", 0) == 0) continue;
            // The tables that turn names into icons are not users of them.
            const std::string file = path.filename().string();
            if (file.rfind("SymbolIcon.", 0) == 0 || file.rfind("ClipBlockSymbols.", 0) == 0) continue;
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string text = code(line);
                const bool symbolLine = std::regex_search(text, speaksOfSymbols);
                for (std::sregex_iterator m(text.begin(), text.end(), quoted), end; m != end; ++m) {
                    const std::string name = (*m)[1];
                    if (name.find('.') == std::string::npos && !symbolLine) continue;
                    if (kNotSymbols.count(name) || isFileOrDomainName(name)) continue;
                    names.emplace(name, relative + ":" + std::to_string(number));
                }
            }
        }
    }
    return names;
}

int inkedPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 64;
    return n;
}

int clipBlockInk(const std::string& name) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ClipBlockSymbols::draw(p, name, QPointF(2, 8), Qt::black);
    p.end();
    return inkedPixels(image);
}

TEST(SymbolNames, EveryNameAViewAsksForIsAnInstalledIconWithInk) {
    testing::app();
    const auto names = namesInTheSources();
    // The gathering finds the names the views use, those of the frame rate and the translation too.
    ASSERT_GT(names.size(), 80u);
    for (const char* expected : {"speedometer", "checkmark.circle.fill", "list.bullet.rectangle", "scissors"})
        EXPECT_TRUE(names.count(expected)) << expected << " is not found in the sources";
    for (const auto& [name, where] : names) {
        SCOPED_TRACE(name + " (" + where + ")");
        const QIcon icon = SymbolIcon::icon(name);
        if (icon.isNull()) {
            EXPECT_GT(clipBlockInk(name), 4) << "no icon and no drawing for this name";
            continue;
        }
        const std::string_view theme = SymbolIcon::themeName(name);
        if (!theme.empty()) {
            EXPECT_TRUE(QIcon::hasThemeIcon(QString::fromLatin1(theme.data(), int(theme.size()))))
                << std::string(theme) << " is not installed";
        }
        EXPECT_GT(inkedPixels(icon.pixmap(QSize(16, 16)).toImage()), 8) << "the icon is empty";
    }
}

// The symbols that the names say, where the theme has one: a gauge for the frame rate, a check
// cut out of a filled disc for a finished translation, a bulleted list for the subtitles' list.
TEST(SymbolNames, NamesThatWereShownAsAnotherSymbolShowTheirOwn) {
    testing::app();
    EXPECT_EQ(SymbolIcon::themeName("speedometer"), "power-profile-balanced-symbolic");
    EXPECT_EQ(SymbolIcon::themeName("checkmark.circle.fill"), "emblem-default-symbolic");
    EXPECT_EQ(SymbolIcon::themeName("list.bullet.rectangle"), "view-list-bullet-symbolic");
    // A filled disc carries far more ink than a bare check or a ring with a check in it.
    const auto ink = [](const char* name) { return inkedPixels(SymbolIcon::icon(name).pixmap(QSize(32, 32)).toImage()); };
    EXPECT_GT(ink("checkmark.circle.fill"), ink("checkmark.circle") * 3 / 2);
    EXPECT_GT(ink("checkmark.circle"), ink("checkmark"));
}

}  // namespace
}  // namespace tavlen
