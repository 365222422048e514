// The subtitles an export started from the export panel burns, judged by libass itself: the
// exported frame against ffmpeg's `subtitles` filter drawing an ASS file of the line as it
// should read, on the same plain picture. The style is the one the panel's line names (the
// project's own, else the Burn In page's, never the default one), and a line retyped just
// before shows as typed, its retyped word lit while it is spoken.
#include "Tavlen/tests/export/ExportSheetFixture.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/export/ui/SubtitleExportViews.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "core/media/FileURL.h"
#include "core/subtitles/SubtitleRenderBlock.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSlate = "0x3a4a5a";
constexpr const char* kLine = "Styled subtitles";
// Where the pictures are kept for looking at.
const char* kLooks = "/tmp/orvik-export-style-judge";

QImage png(const fs::path& file) {
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
}

// A plain slate of the given size, drawn over by the `subtitles` filter when an ASS file is given.
QImage slate(QSize size, const fs::path& out, const std::optional<fs::path>& ass) {
    std::string vf = "format=rgb24";
    if (ass) vf += ",subtitles=filename=" + ass->string();
    const auto run = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         std::string("color=c=") + kSlate + ":s=" + std::to_string(size.width()) +
                                             "x" + std::to_string(size.height()) + ":r=25:d=2",
                                         "-vf", vf, "-ss", "1", "-frames:v", "1", out.string()},
                                        true);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return png(out);
}

// The ASS file of one line in `style`, as a reader of the style would write it; with a
// highlight, the range `lit` of the text drawn in it.
fs::path assOf(const BurnInStyle& style, QSize size, const fs::path& out, const std::string& text = kLine,
               const std::optional<SubtitleWordHighlight>& highlight = std::nullopt,
               std::optional<SubtitleTextRange> lit = std::nullopt) {
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 2;
    cue.text = text;
    std::unordered_map<platform::Uuid, std::vector<SubtitleTextRange>> ranges;
    if (lit) ranges[cue.id] = {*lit};
    platform::AtomicFile::write(out, style.assDocument({SubtitleRenderBlock({cue}, std::nullopt, highlight, ranges)},
                                                       double(size.width()) / size.height(), "Judge", nullptr, false));
    return out;
}

// Compared in brightness: the export's video keeps the colour of every other pixel only, which
// smears the colour of thin outlines, but keeps the brightness of each.
struct Apart {
    double frame = 0;  // mean absolute difference of brightness (of 255) over the whole frame
    double ink = 0;    // the same over the pixels where either picture shows subtitle ink
};

Apart apart(const QImage& a, const QImage& b, const QImage& plain) {
    auto luma = [](QRgb p) { return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p); };
    double all = 0, ink = 0;
    long inked = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const double la = luma(a.pixel(x, y)), lb = luma(b.pixel(x, y)), lp = luma(plain.pixel(x, y));
            const double d = std::abs(la - lb);
            all += d;
            if (std::abs(la - lp) > 24 || std::abs(lb - lp) > 24) {
                ink += d;
                ++inked;
            }
        }
    return {all / (double(a.width()) * a.height()), inked ? ink / double(inked) : 0};
}

// A look far from the default one: yellow text in a dark box at the top, in a face every
// machine of ours has.
BurnInStyle pageStyle() {
    BurnInStyle s = BurnInStyle::defaultStyle();
    s.fontName = "DejaVu Sans";
    s.fontSize = 84;
    s.fillColor = SubtitleColor::yellow;
    s.outlineColor = SubtitleColor(0.1, 0.1, 0.4, 1);
    s.borderStyle = SubtitleBorderStyle::box;
    s.outlineWidth = 8;
    s.position = SubtitlePosition::topCenter;
    s.marginVertical = 80;
    return s;
}

// Another one: white with a red outline, bottom left.
BurnInStyle ownStyle() {
    BurnInStyle s = BurnInStyle::defaultStyle();
    s.fontName = "DejaVu Serif";
    s.fontSize = 72;
    s.bold = false;
    s.outlineColor = SubtitleColor(0.8, 0.1, 0.1, 1);
    s.outlineWidth = 5;
    s.position = SubtitlePosition::bottomLeft;
    s.marginHorizontal = 120;
    return s;
}

// A style source stands for the Burn In page's style, handed in as the application does.
ProjectServices withPageStyle() {
    ProjectServices services;
    services.burnInStyle = std::make_shared<BurnInStyleSource>(BurnInStyle::defaultStyle());
    return services;
}

class ExportSheetBurnInStyle : public tavlen::testing::ExportSheetFixture {
protected:
    ExportSheetBurnInStyle() : ExportSheetFixture(withPageStyle()) {}
    BurnInStyleSource& page() { return *services_.burnInStyle; }

    TimelineState slateTimeline(const std::string& text = kLine,
                                std::optional<std::vector<SubtitleCueWord>> words = std::nullopt) const {
        TimelineState state;
        EditClip clip;
        clip.sourceURL = FileURL::fromPath(mediatest::cachedMedia(
            "slate-1280x720.mp4", {"-f", "lavfi", "-i", std::string("color=c=") + kSlate + ":s=1280x720:r=25:d=2", "-c:v",
                                   "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
        clip.sourceDuration = 2;
        clip.info = MediaInfo{};
        clip.info.edit().displaySize = {1280, 720};
        state.mainClips = std::vector<EditClip>{clip};
        SubtitleCue cue;
        cue.start = 0;
        cue.end = 2;
        cue.text = text;
        cue.words = std::move(words);
        state.subtitle = SubtitleDocumentModel({cue});
        return state;
    }

    // The exported frame at `t`.
    QImage frameOf(const fs::path& output, double t, const std::string& name) {
        const fs::path file = dir_ / (name + "-export.png");
        const auto run = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(t), "-i",
                                             output.string(), "-frames:v", "1", file.string()},
                                            true);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        QImage image = png(file);
        QDir().mkpath(kLooks);
        image.save(QString("%1/%2-export.png").arg(kLooks, QString::fromStdString(name)));
        return image;
    }

    // Exports through the panel's Export button, as a person does; the sheet's burn-in line
    // is read on the way.
    fs::path exportThroughTheSheet(const std::string& title, QString& burnInLine) {
        VideoEditExportSheet sheet(*project_, *exporter_);
        useInstalledFFmpeg(sheet);
        sheet.show();
        sheet.setTitle(QString::fromStdString(title));
        auto* toggle = sheet.findChild<SubtitleBurnInToggle*>();
        burnInLine = toggle ? toggle->statusText() : QString();
        sheet.findChild<QPushButton*>(QStringLiteral("export"))->click();
        waitForTheExport();
        EXPECT_FALSE(exporter_->errorMessage()) << *exporter_->errorMessage();
        return dir_ / "out" / (title + ".mp4");
    }
};

}  // namespace

TEST_F(ExportSheetBurnInStyle, TheExportBurnsTheStyleItsLineNames) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    struct Case {
        const char* name;
        std::optional<BurnInStyle> own;  // the project's own style
        BurnInStyle expected;            // the one the export must burn
        BurnInStyle other;               // one it must not
        const char* line;
    };
    const Case cases[] = {
        {"the Burn In page's style", std::nullopt, pageStyle(), BurnInStyle::defaultStyle(),
         "Burning the original track, with the Burn In tool's style."},
        {"the project's own style", ownStyle(), ownStyle(), pageStyle(),
         "Burning the original track, with this project's own subtitle style."},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "case" + std::to_string(k++);
        // The page's style is set as the Burn In page sets it, after the project was made.
        page().setStyle(pageStyle());
        TimelineState state = slateTimeline();
        state.projectSubtitleStyle = c.own;
        project_->setState(state);
        QString line;
        const fs::path output = exportThroughTheSheet(name, line);
        EXPECT_EQ(line, QString::fromUtf8(c.line));
        ASSERT_TRUE(fs::exists(output));

        const QImage exported = frameOf(output, 1, name);
        ASSERT_FALSE(exported.isNull());
        const QSize size = exported.size();
        const QImage plain = slate(size, dir_ / (name + "-plain.png"), std::nullopt);
        const QImage expected = slate(size, dir_ / (name + "-expected.png"),
                                      assOf(c.expected, size, dir_ / (name + "-expected.ass")));
        const QImage other = slate(size, dir_ / (name + "-other.png"), assOf(c.other, size, dir_ / (name + "-other.ass")));
        expected.save(QString("%1/%2-libass.png").arg(kLooks, QString::fromStdString(name)));

        const Apart same = apart(exported, expected, plain), differs = apart(exported, other, plain),
                    burned = apart(exported, plain, plain);
        std::printf("%s at %dx%d: against libass in the same style mean %.3f (ink %.2f); against another style "
                    "mean %.3f (ink %.2f); the subtitles move the frame %.3f\n",
                    c.name, size.width(), size.height(), same.frame, same.ink, differs.frame, differs.ink,
                    burned.frame);
        EXPECT_GT(burned.frame, 0.3) << "subtitles are burned in";
        EXPECT_LT(same.frame, 0.3);
        EXPECT_LT(same.ink, 10.0);
        // The judge tells the styles apart by far more than the export and libass stand apart.
        EXPECT_GT(differs.frame, 4 * same.frame);
        EXPECT_GT(differs.ink, 4 * same.ink);
    }
}

// A line retyped while the panel is opened is exported as typed, with the retyped word lit
// while it is spoken: the edit carried the spoken word's time over to the letters that replaced
// it. The frame is judged against libass drawing the typed line with that word lit, and told
// apart from the line as it was and from the typed line with nothing lit.
TEST_F(ExportSheetBurnInStyle, ARetypedWordIsLitWhileItIsSpoken) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    BurnInStyle style = BurnInStyle::defaultStyle();
    style.fontName = "DejaVu Sans";
    style.fontSize = 96;
    page().setStyle(style);
    const SubtitleWordHighlight highlight(SubtitleColor(1, 0, 0, 1), 1);
    TimelineState state = slateTimeline("HELLO WORLD", std::vector<SubtitleCueWord>{{0, 5, 0, 1}, {6, 5, 1, 2}});
    state.subtitleHighlight = highlight;
    project_->setState(state);
    // Typed as the list's row and the preview's editor type: into the line's draft, which is
    // still open when the panel comes up.
    const platform::Uuid line = project_->state().subtitle->cues[0].id;
    project_->subtitleTextBinding(line).set("HELLO WELCOME");
    ASSERT_TRUE(project_->subtitleDraft());
    QString ignored;
    const fs::path output = exportThroughTheSheet("retyped", ignored);
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(project_->state().subtitle->cues[0].text, "HELLO WELCOME");

    struct Moment {
        const char* name;
        double t;
        SubtitleTextRange lit;  // in the typed line
    };
    const Moment moments[] = {{"the first word", 0.5, {0, 5}}, {"the retyped word", 1.5, {6, 7}}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        const std::string name = std::string("retyped-") + std::to_string(m.lit.location);
        const QImage exported = frameOf(output, m.t, name);
        ASSERT_FALSE(exported.isNull());
        const QSize size = exported.size();
        const QImage plain = slate(size, dir_ / (name + "-plain.png"), std::nullopt);
        const QImage typed = slate(size, dir_ / (name + "-typed.png"),
                                   assOf(style, size, dir_ / (name + "-typed.ass"), "HELLO WELCOME", highlight, m.lit));
        const QImage unlit = slate(size, dir_ / (name + "-unlit.png"),
                                   assOf(style, size, dir_ / (name + "-unlit.ass"), "HELLO WELCOME"));
        const QImage before = slate(size, dir_ / (name + "-before.png"),
                                    assOf(style, size, dir_ / (name + "-before.ass"), "HELLO WORLD", highlight,
                                          SubtitleTextRange(m.lit.location, 5)));
        typed.save(QString("%1/%2-libass.png").arg(kLooks, QString::fromStdString(name)));
        const Apart same = apart(exported, typed, plain), notLit = apart(exported, unlit, plain),
                    old = apart(exported, before, plain);
        std::printf("%s: against libass with it lit mean %.3f (ink %.2f); with nothing lit %.3f (ink %.2f); the "
                    "line as it was %.3f (ink %.2f)\n",
                    m.name, same.frame, same.ink, notLit.frame, notLit.ink, old.frame, old.ink);
        EXPECT_LT(same.frame, 0.3);
        EXPECT_LT(same.ink, 10.0);
        EXPECT_GT(notLit.ink, 3 * same.ink) << "the word is lit";
        if (m.lit.location > 0) {
            EXPECT_GT(old.ink, 3 * same.ink) << "the typed word, not the one it replaced";
        }
    }
}

// The font file the export hands the burn-in is the font catalogue's file of the style's family,
// and none for a family the catalogue does not hold: the export's fonts folder is read while it
// runs.
TEST_F(ExportSheetBurnInStyle, TheBurnInFontIsTheCataloguesFileOfTheStylesFamily) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    FontCatalogStore& catalogue = FontCatalogStore::shared();
    catalogue.loadIfNeeded();
    QElapsedTimer clock;
    clock.start();
    while (catalogue.isLoading() && clock.elapsed() < 60000) tavlen::testing::turnEvents(20);
    ASSERT_FALSE(catalogue.isLoading());
    ASSERT_FALSE(catalogue.fonts().empty());
    // A family with faces in files of their own (its bold is not its regular file), else the first.
    const SubtitleFont known = catalogue.font("DejaVu Sans").value_or(catalogue.fonts().front());

    struct Case {
        const char* name;
        std::string family;
        bool bold;
        std::optional<fs::path> linked;  // what the fonts folder links to
    };
    const Case cases[] = {
        {"a family of the catalogue", known.familyName, false, known.fileURL},
        {"the same family in bold", known.familyName, true, known.fileURL},
        {"a family the catalogue lacks", "No Such Family Anywhere", false, std::nullopt},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BurnInStyle style = pageStyle();
        style.fontName = c.family;
        style.bold = c.bold;
        page().setStyle(style);
        project_->setState(slateTimeline());

        VideoEditExportSheet sheet(*project_, *exporter_);
        useInstalledFFmpeg(sheet);
        sheet.show();
        sheet.setTitle(QString::fromStdString("font" + std::to_string(k++)));
        sheet.findChild<QPushButton*>(QStringLiteral("export"))->click();
        std::optional<std::vector<fs::path>> links;  // the fonts folder's links, once seen
        clock.restart();
        while (exporter_->isExporting() && clock.elapsed() < 120000) {
            if (!links)
                if (const auto work = exporter_->workspace(); work && fs::exists(*work / "subtitle.ass")) {
                    std::vector<fs::path> found;
                    std::error_code ignored;
                    for (const auto& entry : fs::directory_iterator(*work / "fonts", ignored))
                        found.push_back(fs::read_symlink(entry.path(), ignored));
                    links = found;
                }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        EXPECT_FALSE(exporter_->errorMessage()) << *exporter_->errorMessage();
        ASSERT_TRUE(links.has_value()) << "the export's fonts folder was never seen";
        if (c.linked) {
            ASSERT_EQ(links->size(), 1u);
            EXPECT_EQ(links->front(), *c.linked);
        } else {
            EXPECT_TRUE(links->empty()) << links->front();
        }
    }
}
