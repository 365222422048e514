// Every way a text comes into a project in the window, as a person uses it: a text longer than a
// project keeps is pasted into each text box that edits one (the inspector's title and rolling
// number prefix, the title and the subtitle line on the preview, the subtitle list's line, a
// marker's note), a subtitle file with such a line is added with Add Media…, and two long lines
// are merged in the subtitle list. Each box holds what came in to the bound and the window says
// so; the project is saved and opened again, and it opens with what the window showed after the
// text came in, with nothing to put right.
#include "Tavlen/editor/blocks/ClipMarkerEditor.h"
#include "Tavlen/editor/blocks/MarkerStrip.h"
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "Tavlen/editor/canvas/TextInlineEditor.h"
#include "Tavlen/editor/controller/DocumentSession.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/NumberRollSection.h"
#include "Tavlen/editor/inspector/TextOverlaySection.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"
#include "Tavlen/subtitles/SubtitleListHeader.h"
#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/blocks/BlockTestHost.h"
#include "Tavlen/tests/subtitles/ReopenedProject.h"
#include "core/coding/TextLimit.h"
#include "model/edits/TextOverlayEdits.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "model/tests/timeline/CueFixture.h"
#include "model/timeline/SettingsStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// 15,000 characters, the first of them outside the Basic Multilingual Plane (two UTF-16 units).
const std::string kPasted = "😀" + std::string(14'999, 'x');
// What a box keeps of it.
const std::string kKept = "😀" + std::string(9'999, 'x');

// A long text as a failure shows it: its length and its ends.
std::string shown(const std::string& text) {
    if (text.size() <= 40) return text;
    return std::to_string(text.size()) + " bytes: " + text.substr(0, 16) + "…" + text.substr(text.size() - 16);
}

void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// Pastes `text` over what the box holds, as Ctrl+A and Ctrl+V do.
template <class Box>
void pasteOver(Box& box, const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
}

// The rows drive the fixture's parts from outside it.
class TextBoundWaysIn : public ::testing::Test {
public:
    void SetUp() override {
        ensureApplication();
        project().setFilePanels(panels);
        project().setSaveQuestion(std::make_shared<FakeQuestion>());
        project().setVideoEngineLocator([] { return std::nullopt; });
        window->resize(600, 400);
        window->show();
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return project().pendingWork() == 0 && project().importingCount() == 0; });
    }

    VideoEditProject& project() { return host.project(); }

    // A project saved to a file: a title, a rolling number, a ruler marker and three lines, the
    // first two 6,000 characters long.
    void start() {
        TimelineState s;
        title = TextOverlayEdits::newText(0);
        title.text = "Title";
        number = TextOverlayEdits::newNumberRoll(0);
        TextOverlayEdits::appendTextOverlayOnNewRow(s, title);
        TextOverlayEdits::appendTextOverlayOnNewRow(s, number);
        ClipMarker marker;
        marker.sourceTime = 1;
        marker.text = "Note";
        s.rulerMarkers = {marker};
        std::vector<SubtitleCue> cues{cueAt(0, 1, std::string(6'000, 'a')), cueAt(1, 2, std::string(6'000, 'b')),
                                      cueAt(2, 3, "Hello")};
        SubtitleDocumentModel document(cues);
        document.reindex();
        s.subtitle = document;
        project().setState(s);
        file = tmp / "Projects" / "bound.orvik";
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(project().document().saveAs(file));
        project().setNotice(std::nullopt);
    }
    const SubtitleCue& line(std::size_t i) { return project().state().subtitle->cues.at(i); }
    platform::Uuid lineID(std::size_t i) { return line(i).id; }

    VideoEditInspectorView& inspector() {
        if (!inspectorView)
            inspectorView = std::make_unique<VideoEditInspectorView>(project(), project().clock(),
                                                                     &project().clock().whilePaused(), [] {});
        inspectorView->resize(320, 1600);
        inspectorView->show();
        settle();
        return *inspectorView;
    }
    VideoEditSubtitlePanel& subtitlePanel() {
        if (!panel) panel = std::make_unique<VideoEditSubtitlePanel>(project(), project().clock(), [] {}, false, &settings);
        panel->resize(300, 600);
        panel->show();
        settle();
        return *panel;
    }
    ClipMarkerEditor* markerEditor() {
        TimelineItems items = host.rulerMarkers(10);
        auto& strip = dynamic_cast<MarkerStrip&>(*items.at(0));
        strip.openEditor(strip.pins().at(0));
        for (ClipMarkerEditor* editor : host.widget()->findChildren<ClipMarkerEditor*>())
            if (editor->isVisible()) return editor;
        return nullptr;
    }

    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    InMemorySettingsStore settings;
    BlockTestHost host;
    std::unique_ptr<VideoEditInspectorView> inspectorView;
    std::unique_ptr<VideoEditSubtitlePanel> panel;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TextOverlay title, number;
    fs::path file;
};

const TextOverlay* overlayOf(const TimelineState& s, const platform::Uuid& id) {
    for (const TextOverlay& t : s.textOverlays)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace

TEST_F(TextBoundWaysIn, WhatTheWindowTookOpensAgainWhole) {
    using Read = std::function<std::string(const TimelineState&)>;
    struct Row {
        const char* way;
        std::function<void(TextBoundWaysIn&)> putIn;
        Read read;
        std::string held;      // what the project holds after the text came in
        std::string sentence;  // what the window says then, in part; empty: nothing
    };
    const std::string boxSaid = TextBoxLimit::heldSentence();
    const Read titleText = [this](const TimelineState& s) { return overlayOf(s, title.id)->text; };
    const Read prefix = [this](const TimelineState& s) { return overlayOf(s, number.id)->number->prefix; };
    const Read thirdLine = [](const TimelineState& s) { return s.subtitle->cues.at(2).text; };
    const Read firstLine = [](const TimelineState& s) { return s.subtitle->cues.at(0).text; };
    const Read firstTwoLines = [](const TimelineState& s) {
        return s.subtitle->cues.size() == 3 ? s.subtitle->cues[0].text + "|" + s.subtitle->cues[1].text : "merged";
    };
    const Read note = [](const TimelineState& s) { return s.rulerMarkers.at(0).text; };
    const Row rows[] = {
        {"the inspector's text box",
         [](TextBoundWaysIn& t) {
             t.project().selectTextOverlays({t.title.id});
             auto* section = dynamic_cast<TextOverlaySection*>(t.inspector().currentSection());
             ASSERT_TRUE(section);
             pasteOver(*section->textField(), kPasted);
         },
         titleText, kKept, boxSaid},
        {"a rolling number's prefix",
         [](TextBoundWaysIn& t) {
             t.project().selectTextOverlays({t.number.id});
             auto* section = dynamic_cast<TextOverlaySection*>(t.inspector().currentSection());
             ASSERT_TRUE(section && section->numberRoll());
             pasteOver(*section->numberRoll()->prefixField(), kPasted);
         },
         prefix, kKept, boxSaid},
        {"the title on the preview",
         [](TextBoundWaysIn& t) {
             t.project().setTextEditingRequest(t.title.id);
             auto editor = std::make_unique<TextInlineEditor>(t.project(), t.title.id, t.window.get());
             editor->appear();
             pasteOver(*editor->field(), kPasted);
             QTest::keyClick(editor->field(), Qt::Key_Return);
         },
         titleText, kKept, boxSaid},
        {"the subtitle list's line",
         [](TextBoundWaysIn& t) {
             VideoEditSubtitleCueRow* row = t.subtitlePanel().row(t.lineID(2));
             ASSERT_TRUE(row);
             pasteOver(*row->textField(), kPasted);
             QTest::keyClick(row->textField(), Qt::Key_Return);
             t.project().commitSubtitleDraft();
         },
         thirdLine, kKept, boxSaid},
        {"the subtitle line on the preview",
         [](TextBoundWaysIn& t) {
             auto editor = std::make_unique<SubtitleInlineEditor>(t.project(), t.lineID(2), [] {}, t.window.get());
             editor->show();
             pasteOver(*editor->field(), kPasted);
             QTest::keyClick(editor->field(), Qt::Key_Return);
         },
         thirdLine, kKept, boxSaid},
        {"a marker's note",
         [](TextBoundWaysIn& t) {
             ClipMarkerEditor* editor = t.markerEditor();
             ASSERT_TRUE(editor);
             pasteOver(*editor->noteField(), kPasted);
             QTest::keyClick(editor->noteField(), Qt::Key_Return);
             editor->close();
         },
         note, kKept, boxSaid},
        {"Add Media… with a subtitle file",
         [](TextBoundWaysIn& t) {
             const fs::path srt = t.tmp / "long.srt";
             std::ofstream(srt, std::ios::binary) << "1\n00:00:00,000 --> 00:00:02,000\n" << kPasted << "\n";
             t.panels->openAnswers.push_back(srt);
             t.project().presentMediaImportPanel(false);
             ASSERT_TRUE(waitUntil([&] { return t.project().importingCount() == 0 && t.project().pendingWork() == 0; }));
         },
         firstLine, kKept,
         "Line 1 of “long.srt” held 15,000 characters, more than the 10,000 a text may hold; its first 10,000 are kept."},
        {"merging two long lines in the subtitle list",
         [](TextBoundWaysIn& t) {
             VideoEditSubtitlePanel& panel = t.subtitlePanel();
             t.project().selectSubtitleCues({t.lineID(0), t.lineID(1)});
             settle();
             panel.header()->mergeButton()->click();
         },
         firstTwoLines, std::string(6'000, 'a') + "|" + std::string(6'000, 'b'),
         "These lines together hold 12,001 characters, more than the 10,000 a text may hold; they were not merged."},
        {"merging a long line with a short one",
         [](TextBoundWaysIn& t) {
             VideoEditSubtitlePanel& panel = t.subtitlePanel();
             t.project().selectSubtitleCues({t.lineID(1), t.lineID(2)});
             settle();
             panel.header()->mergeButton()->click();
         },
         [](const TimelineState& s) { return s.subtitle->cues.at(1).text; }, std::string(6'000, 'b') + " Hello", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        start();
        row.putIn(*this);
        settle();
        const std::string held = row.read(project().state());
        EXPECT_EQ(shown(held), shown(row.held));
        EXPECT_TRUE(held == row.held);
        const std::string said = project().notice().value_or("");
        if (row.sentence.empty()) EXPECT_EQ(said, "");
        else EXPECT_NE(said.find(row.sentence), std::string::npos) << said;
        ASSERT_TRUE(project().save());
        // The window lets the file go, and another opens it, as after a quit.
        project().document().reset();

        const std::unique_ptr<VideoEditProject> reopened = openedAgain(file);
        ASSERT_TRUE(reopened);
        const std::string again = row.read(reopened->state());
        EXPECT_EQ(shown(again), shown(held));
        EXPECT_TRUE(again == held);
        expectNothingPutRight(*reopened);
        inspectorView.reset();
        panel.reset();
        settle();
    }
}
