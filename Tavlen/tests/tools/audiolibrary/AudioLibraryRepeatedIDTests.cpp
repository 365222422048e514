// A library list that names one id more than once (the manifest keeps both items): the music and
// the sound-effect lists of the panel, made from the store's answer as the panel shows them,
// draw every item once, in its own place and with its own title, in list order; so does the
// credits sheet. With TAVLEN_SHOTS set, each loaded list is grabbed into that folder as a
// picture for a person to look at.
#include "Tavlen/tests/tools/audiolibrary/AudioLibraryPanelFixture.h"

#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCreditsView.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryRowList.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <tuple>

namespace tavlen::testing {
namespace {

using Kind = AudioLibraryItem::Kind;

// Item `id` with its own title (and a licence that asks for a credit, named after the title).
AudioLibraryItem named(Kind kind, std::string id, std::string title) {
    return libraryItem(std::move(id), std::move(title), kind, 60, {{"雨", "Rain", "scene"}}, "Ada");
}

// The rows the list shows, top to bottom: every made row that the viewport can show.
std::vector<AudioLibraryRow*> shownRows(AudioLibraryRowList& list) {
    std::vector<AudioLibraryRow*> rows;
    for (AudioLibraryRow* row : list.widget()->findChildren<AudioLibraryRow*>(Qt::FindDirectChildrenOnly))
        if (row->isVisibleTo(&list)) rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [](AudioLibraryRow* a, AudioLibraryRow* b) { return a->y() < b->y(); });
    return rows;
}

// Every item of `expected` is drawn once, in order, with its own title, each row directly under
// the one before it (only the divider between them) and none over another.
void expectEachItemInItsPlace(AudioLibraryRowList& list, const std::vector<AudioLibraryItem>& expected,
                              const std::string& what) {
    ASSERT_EQ(list.items(), expected) << what;
    const std::vector<AudioLibraryRow*> rows = shownRows(list);
    ASSERT_EQ(rows.size(), expected.size()) << what << ": one row per item";
    const int bannerBottom = list.banner() ? list.banner()->geometry().bottom() + 1 : 0;
    EXPECT_EQ(rows.front()->y(), bannerBottom) << what << ": the first place is not left empty";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(what + ", place " + std::to_string(i));
        EXPECT_EQ(rows[i]->item(), expected[i]);
        EXPECT_EQ(rows[i]->titleLabel()->fullText().toStdString(), expected[i].title);
        EXPECT_GT(rows[i]->height(), 0);
        if (i == 0) continue;
        const QRect above = rows[i - 1]->geometry();
        EXPECT_GT(rows[i]->y(), above.bottom()) << "drawn over the row above";
        EXPECT_LE(rows[i]->y(), above.bottom() + 2) << "a place left empty above";
    }
}

struct RepeatCase {
    const char* name;
    std::vector<AudioLibraryItem> items;
};

std::vector<RepeatCase> repeatCases(Kind kind) {
    auto item = [kind](const char* id, const char* title) { return named(kind, id, title); };
    return {
        {"no id twice", {item("m1", "First"), item("m2", "Second"), item("m3", "Third")}},
        {"far apart",
         {item("m1", "First"), item("m2", "Second"), item("m3", "Third"), item("m1", "Dup of m1"), item("m4", "Fourth")}},
        {"side by side", {item("m1", "First"), item("m1", "Dup of m1"), item("m2", "Second")}},
        {"at the end", {item("m2", "Second"), item("m3", "Third"), item("m2", "Dup of m2")}},
        {"three of one id", {item("a", "A one"), item("b", "B"), item("a", "A two"), item("a", "A three")}},
        {"two ids twice, crossed", {item("a", "A one"), item("b", "B one"), item("a", "A two"), item("b", "B two")}},
        {"the same item twice", {item("m1", "First"), item("m1", "First"), item("m2", "Second")}},
        {"every item one id", {item("x", "X one"), item("x", "X two"), item("x", "X three")}},
    };
}

class RepeatedIDsPanel : public AudioLibraryPanelFixture {
protected:
    // The panel on the library of `kind`, loaded with `items` (the other library never loads).
    void showLibrary(Kind kind, const std::vector<AudioLibraryItem>& items) {
        makePanel(320, 600);
        if (kind == Kind::sfx) panel->kindButton(Kind::sfx)->click();
        ASSERT_EQ(fetch.requests.size(), kind == Kind::sfx ? 2u : 1u);
        fetch.answer(fetch.requests.size() - 1, manifest(items));
        ASSERT_EQ(panel->content()->currentWidget(), panel->list());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
};

class AudioLibraryRepeatedIDs : public RepeatedIDsPanel,
                                public ::testing::WithParamInterface<std::tuple<Kind, std::size_t>> {
protected:
    Kind kind() const { return std::get<0>(GetParam()); }
    RepeatCase repeatCase() const { return repeatCases(kind()).at(std::get<1>(GetParam())); }
};

class AudioLibraryRepeatedIDsScrolled : public RepeatedIDsPanel, public ::testing::WithParamInterface<Kind> {};

TEST_P(AudioLibraryRepeatedIDs, EveryItemIsDrawnOnceInItsOwnPlace) {
    const RepeatCase c = repeatCase();
    showLibrary(kind(), c.items);
    expectEachItemInItsPlace(*panel->list(), c.items, c.name);
    if (const QByteArray shots = qgetenv("TAVLEN_SHOTS"); !shots.isEmpty()) {
        fs::create_directories(shots.toStdString());
        const std::string name = std::string("repeated-ids-") + (kind() == Kind::sfx ? "sfx-" : "music-") +
                                 std::to_string(std::get<1>(GetParam())) + ".png";
        EXPECT_TRUE(panel->grab().save(QString::fromStdString((fs::path(shots.toStdString()) / name).string())));
    }

    // Narrowed to the repeats, then widened again, the rows still match their items.
    panel->searchField()->setText("Dup");
    std::vector<AudioLibraryItem> dups;
    std::copy_if(c.items.begin(), c.items.end(), std::back_inserter(dups),
                 [](const AudioLibraryItem& i) { return i.title.starts_with("Dup"); });
    if (!dups.empty()) expectEachItemInItsPlace(*panel->list(), dups, std::string(c.name) + ", searched");
    panel->searchField()->clear();
    expectEachItemInItsPlace(*panel->list(), c.items, std::string(c.name) + ", search cleared");

    // Every item asks for a credit: the sheet lists each one once (its credit line names its title).
    panel->showCredits();
    ASSERT_NE(panel->creditsSheet(), nullptr);
    QStringList lines;
    for (QLabel* line : panel->creditsSheet()->findChildren<QLabel*>("creditLine")) lines << line->text();
    QStringList wanted;
    for (const AudioLibraryItem& i : c.items) wanted << QString::fromStdString(i.license.text);
    lines.sort();
    wanted.sort();
    EXPECT_EQ(lines, wanted);
    panel->creditsSheet()->reject();
}

// A long list that names ids again far down: rows are made as they scroll in, each in its place.
TEST_P(AudioLibraryRepeatedIDsScrolled, RowsMadeWhileScrollingKeepTheirPlaces) {
    std::vector<AudioLibraryItem> items;
    for (int i = 0; i < 120; ++i) {
        const int id = i % 40;  // every id three times, 40 places apart
        items.push_back(named(GetParam(), "item-" + std::to_string(id), "Item " + std::to_string(i)));
    }
    showLibrary(GetParam(), items);
    AudioLibraryRowList& list = *panel->list();
    ASSERT_LT(list.madeRowCount(), 120) << "rows far out of view are not made";
    QScrollBar* bar = list.verticalScrollBar();
    for (int value = 0;; value = std::min(bar->maximum(), value + std::max(1, bar->pageStep() / 2))) {
        bar->setValue(value);
        const std::vector<AudioLibraryRow*> rows = shownRows(list);
        ASSERT_FALSE(rows.empty());
        for (std::size_t i = 1; i < rows.size(); ++i) {
            ASSERT_GT(rows[i]->y(), rows[i - 1]->geometry().bottom()) << "at " << value;
            ASSERT_LE(rows[i]->y(), rows[i - 1]->geometry().bottom() + 2) << "at " << value;
        }
        // The made rows are a run of consecutive items: their titles follow the list's order.
        const auto first = std::find(items.begin(), items.end(), rows.front()->item());
        ASSERT_NE(first, items.end());
        ASSERT_LE(static_cast<std::size_t>(first - items.begin()) + rows.size(), items.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->titleLabel()->fullText().toStdString(), first[i].title) << "at " << value;
        if (value == bar->maximum()) break;
    }
    ASSERT_NE(list.row("item-39", 2), nullptr) << "the last item, the third of its id, is in view at the bottom";
    EXPECT_EQ(list.row("item-39", 2)->item().title, "Item 119");
    EXPECT_EQ(list.row("item-0"), nullptr) << "the first rows, far above, are gone";
}

INSTANTIATE_TEST_SUITE_P(Libraries, AudioLibraryRepeatedIDs,
                         ::testing::Combine(::testing::Values(Kind::music, Kind::sfx),
                                            ::testing::Range<std::size_t>(0, repeatCases(Kind::music).size())),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, std::size_t>>& info) {
                             std::string name = std::get<0>(info.param) == Kind::music ? "Music_" : "SoundEffects_";
                             for (const char c : std::string(repeatCases(Kind::music).at(std::get<1>(info.param)).name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
INSTANTIATE_TEST_SUITE_P(Libraries, AudioLibraryRepeatedIDsScrolled, ::testing::Values(Kind::music, Kind::sfx),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param == Kind::music ? "Music" : "SoundEffects");
                         });

}  // namespace
}  // namespace tavlen::testing
