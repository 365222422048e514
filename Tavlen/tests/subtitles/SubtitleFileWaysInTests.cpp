// Subtitle files with numbers a project can't play (cues past the day a timeline runs, styles of
// absurd sizes) and with what the readers keep as it is (a cue ending before it starts), brought
// in every way the window offers: dropped, added with Add Media… and with Import Subtitles; and
// a line's end typed past the day in the subtitle list. Each file is written at test time as a
// person's own would be; what the window holds is said then, and the project saved and opened
// again holds what the window showed, with nothing put right.
#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/tests/subtitles/ReopenedProject.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "model/tests/timeline/CueFixture.h"
#include "model/timeline/SettingsStore.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Every cue's times and every style's numbers, as a failure shows them.
std::string numbersOf(const TimelineState& s) {
    if (!s.subtitle) return "no subtitles";
    std::ostringstream out;
    for (const SubtitleCue& c : s.subtitle->cues) out << c.start << ">" << c.end << " ";
    out << "|";
    for (const SubtitleStyle& st : s.subtitle->styles)
        out << " " << st.name << " " << st.fontSize << " " << st.scaleX << " " << st.scaleY << " " << st.spacing << " "
            << st.angle << " " << st.outline << " " << st.shadow;
    return out.str();
}

std::string srt(std::initializer_list<const char*> timings) {
    std::string out;
    int n = 0;
    for (const char* timing : timings) {
        const std::string number = std::to_string(++n);
        out += number + "\n" + timing + "\nLine " + number + "\n\n";
    }
    return out;
}

// An ASS file of one style and its dialogue lines, under the standard Format lines.
std::string ass(const std::string& style, std::initializer_list<const char*> dialogues) {
    std::string out =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\nStyle: " +
        style + "\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (const char* d : dialogues) out += std::string("Dialogue: 0,") + d + ",,0,0,0,,Hello\n";
    return out;
}

const char* kDefaultStyle = " Default 48 100 100 0 0 2 0";

class SubtitleFileWaysIn : public ::testing::Test {
public:
    void SetUp() override { ensureApplication(); }

    // A new project saved to a file, with no subtitles yet.
    void start() {
        project = std::make_unique<VideoEditProject>();
        panels = std::make_shared<FakePanels>();
        project->setFilePanels(panels);
        project->setSaveQuestion(std::make_shared<FakeQuestion>());
        project->setVideoEngineLocator([] { return std::nullopt; });
        file = tmp / "Projects" / "subtitles.orvik";
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(project->document().saveAs(file));
        project->setNotice(std::nullopt);
    }
    bool settled() { return project->importingCount() == 0 && project->pendingWork() == 0; }

    // The project saved and opened again, as after a quit: what it opens with and what it said.
    void expectOpensAgainWith(const std::string& held) {
        ASSERT_TRUE(project->save());
        project->document().reset();
        const std::unique_ptr<VideoEditProject> reopened = openedAgain(file);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(numbersOf(reopened->state()), held);
        expectNothingPutRight(*reopened);
    }

    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    std::shared_ptr<FakePanels> panels;
    std::unique_ptr<VideoEditProject> project;
    fs::path file;
};

}  // namespace

TEST_F(SubtitleFileWaysIn, WhatAnImportTookOpensAgainAsItWasShown) {
    struct Way {
        const char* name;
        std::function<void(SubtitleFileWaysIn&, const fs::path&)> bringIn;
    };
    const Way ways[] = {
        {"dropped",
         [](SubtitleFileWaysIn& t, const fs::path& f) {
             t.project->importDroppedFiles({f}, 0, std::nullopt, t.project->documentGeneration());
         }},
        {"Add Media…",
         [](SubtitleFileWaysIn& t, const fs::path& f) {
             t.panels->openAnswers.push_back(f);
             t.project->presentMediaImportPanel(false);
         }},
        {"Import Subtitles",
         [](SubtitleFileWaysIn& t, const fs::path& f) {
             t.panels->openAnswers.push_back(f);
             t.project->presentSubtitleImportPanel();
         }},
    };
    struct File {
        const char* name;
        std::string content;
        std::string holds;  // the numbers the project holds once the file came in
        std::string said;   // the window's notice then; empty: nothing
    };
    const std::string late = "past the 100:00:00,000 a time may reach";
    const File files[] = {
        {"day.srt",
         srt({"00:00:01,000 --> 00:00:02,000", "25:00:00,000 --> 25:00:02,000", "100:00:00,000 --> 100:00:02,000",
              "999:59:58,000 --> 999:59:59,000", "130:00:00,000 --> 130:00:01,000", "00:00:05,000 --> 00:00:03,000"}),
         std::string("1>2 90000>90002 360000>360000 360000>360000 360000>360000 5>3 |") + kDefaultStyle,
         "3 lines of “day.srt” run " + late + ", the first of them line 3 (to 100:00:02,000); their times past it are "
         "now 100:00:00,000."},
        {"late.vtt", "WEBVTT\n\nintro\n100:00:00.000 --> 101:00:00.500\nLate\n\n00:00:05.000 --> 00:00:03.000\nBack\n",
         std::string("360000>360000 5>3 |") + kDefaultStyle,
         "Line 1 of “late.vtt” runs to 101:00:00,500, " + late + "; its times past it are now 100:00:00,000."},
        // The readers keep a cue that ends before it starts, and so does the project.
        {"backwards.srt", srt({"00:00:05,000 --> 00:00:03,000"}), std::string("5>3 |") + kDefaultStyle, ""},
        {"within.srt", srt({"99:59:59,000 --> 100:00:00,000"}), std::string("359999>360000 |") + kDefaultStyle, ""},
        {"big.ass",
         ass("Big,Arial,100000,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100000,100000,100000,1e9,1,100000,"
             "100000,2,10,10,10,1",
             {"0:00:01.00,0:00:02.00,Big", "100:00:00.00,100:00:02.00,Big"}),
         "1>2 360000>360000 | Big 10800 10000 10000 10800 280 10800 10800",
         "Line 2 of “big.ass” runs to 100:00:02,000, " + late +
             "; its times past it are now 100:00:00,000. 7 numbers of the styles in “big.ass” were outside what Orvik "
             "can draw, the first of them the Fontsize of style “Big” (100000.0, now 10800.0); each is now within "
             "what Orvik can draw."},
        // Numbers below zero are the file's own: kept as they are, with only their magnitude bounded.
        {"negative.ass",
         ass("Neg,Arial,-50,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,-100,-50,0,0,1,-2,-4,2,10,10,10,1",
             {"0:00:01.00,0:00:02.00,Neg"}),
         "1>2 | Neg -50 -100 -50 0 0 -2 -4", ""},
        {"far.ass",
         ass("Far,Arial,-100000,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,-100000,100,0,0,1,2,-100000,2,10,10,"
             "10,1",
             {"0:00:01.00,0:00:02.00,Far"}),
         "1>2 | Far -10800 -10000 100 0 0 2 -10800",
         "3 numbers of the styles in “far.ass” were outside what Orvik can draw, the first of them the Fontsize of "
         "style “Far” (-100000.0, now -10800.0); each is now within what Orvik can draw."},
        {"turn.ass",
         ass("Turn,Arial,48,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,1e9,1,2,0,2,10,10,10,1",
             {"0:00:05.00,0:00:03.00,Turn"}),
         "5>3 | Turn 48 100 100 0 280 2 0",
         "The Angle of style “Turn” in “turn.ass” was 1000000000.0, outside what Orvik can draw; it is now 280.0."},
        // A number past a double reads as infinite, and the project keeps its field's default.
        {"infinite.ass",
         ass("Huge,Arial,1e999,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1",
             {"0:00:01.00,0:00:02.00,Huge"}),
         "1>2 | Huge 48 100 100 0 0 2 0",
         "The Fontsize of style “Huge” in “infinite.ass” was inf, outside what Orvik can draw; it is now 48.0."},
        {"edge.ass",
         ass("Edge,Arial,10800,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,10000,0,-10800,-360,1,0,10800,2,10,"
             "10,10,1",
             {"99:59:59.00,100:00:00.00,Edge"}),
         "359999>360000 | Edge 10800 10000 0 -10800 -360 0 10800", ""},
    };
    for (const File& f : files) {
        const fs::path path = tmp / "Subtitles" / f.name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << f.content;
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(f.name) + ", " + way.name);
            start();
            way.bringIn(*this, path);
            ASSERT_TRUE(waitUntil([&] { return project->state().subtitle.has_value() && settled(); }));
            const std::string held = numbersOf(project->state());
            EXPECT_EQ(held, f.holds);
            EXPECT_EQ(project->notice().value_or(""), f.said);
            expectOpensAgainWith(held);
            project.reset();
        }
    }
}

// The subtitle list's time fields: an end typed past the 100 hours a time may reach is held there
// and said; one within it, past a day too, lands as typed.
TEST_F(SubtitleFileWaysIn, ALineEndTypedPastTheBoundIsHeldThere) {
    struct Row {
        const char* typed;
        std::string holds;
        std::string said;
    };
    const Row rows[] = {
        {"100:00:01,000", "1>360000 |", "A time reaches at most 100:00:00,000; the one given is held there."},
        {"999:59:58,000", "1>360000 |", "A time reaches at most 100:00:00,000; the one given is held there."},
        {"25:00:00,000", "1>90000 |", ""},
        {"99:59:59,000", "1>359999 |", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        start();
        TimelineState s;
        std::vector<SubtitleCue> cues{cueAt(1, 2, "Hello")};
        SubtitleDocumentModel document(cues);
        document.styles.clear();
        s.subtitle = document;
        project->setState(s);
        InMemorySettingsStore settings;
        {
            VideoEditSubtitlePanel panel(*project, project->clock(), [] {}, false, &settings);
            panel.resize(300, 600);
            panel.show();
            QCoreApplication::processEvents();
            VideoEditSubtitleCueRow* cueRow = panel.row(project->state().subtitle->cues.at(0).id);
            ASSERT_TRUE(cueRow);
            TimecodeField& end = *cueRow->endField();
            end.setFocus();
            end.setText(QString::fromLatin1(row.typed));
            QTest::keyClick(&end, Qt::Key_Return);
            EXPECT_EQ(numbersOf(project->state()), row.holds);
            EXPECT_EQ(project->notice().value_or(""), row.said);
            // The field reads back what the line now holds.
            EXPECT_EQ(end.text().toStdString(), row.said.empty() ? row.typed : "100:00:00,000");
        }
        expectOpensAgainWith(row.holds);
        project.reset();
    }
}
