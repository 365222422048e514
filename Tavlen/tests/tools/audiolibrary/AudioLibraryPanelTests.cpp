// The audio library panel on stores answered by the test, a download cache on a folder of the
// test's own and a project without a window: the library switch, the store's states, the add at
// the playhead, the credits badge and the removal of the downloads.
#include "Tavlen/tests/tools/audiolibrary/AudioLibraryPanelFixture.h"

#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryAudition.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCreditsView.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryRowList.h"
#include "core/media/FileURL.h"
#include "model/project/AudioLibraryFolder.h"
#include "model/project/Localized.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>
#include <map>

namespace tavlen::testing {
namespace {

using Kind = AudioLibraryItem::Kind;

// Walks one panel through both libraries and back. Request 0 is the music list and request 1 the
// sound effects, and the number of requests shows when a list was loaded and when it was reused.
TEST_F(AudioLibraryPanelFixture, SwitchingTheLibraryClearsTheChipsKeepsTheSearchAndLoadsTheOtherList) {
    makePanel();
    ASSERT_EQ(fetch.requests.size(), 1u) << "the music list loads when the panel appears";
    EXPECT_EQ(fetch.requests[0].url, "https://dl.example.com/Audio/Music/manifest.json");
    EXPECT_EQ(panel->content()->currentWidget(), panel->spinnerPage());
    fetch.answer(0, manifest({rainItem(), stormItem(), cafeItem()}));
    ASSERT_EQ(panel->content()->currentWidget(), panel->list());

    QStringList chips;
    // Group order decides first: Calm is the one mood tag, Night and Rain are scenes, Piano is an
    // instrument. Rain comes before Night in the item's own tags, so the expected order also shows
    // that tag order is not simply kept.
    for (QPushButton* chip : panel->chips()) chips << chip->text();
    EXPECT_EQ(chips, QStringList({"Calm", "Night", "Rain", "Piano"})) << "mood, scene, then the other groups";
    ASSERT_EQ(panel->chips().size(), 4u);
    // Index 2 is Rain. The rain and storm items carry that tag and the cafe item does not, which
    // leaves two rows.
    panel->chips()[2]->click();
    EXPECT_TRUE(panel->chips()[2]->property("active").toBool());
    EXPECT_FALSE(panel->chips()[0]->property("active").toBool());
    EXPECT_EQ(panel->activeTags(), (std::set<std::string>{"Rain"}));
    EXPECT_EQ(panel->list()->items().size(), 2u);
    // Chip and search narrow together: of the two items tagged Rain, just "Storm Front" contains
    // the typed word.
    panel->searchField()->setText("storm");
    EXPECT_EQ(panel->query(), "storm");
    EXPECT_TRUE(panel->clearSearchButton()->isVisibleTo(panel.get()));
    ASSERT_EQ(panel->list()->items().size(), 1u);
    EXPECT_EQ(panel->list()->items()[0].id, "storm");

    // The chips belong to the tags of one library, so the switch drops the choice, while the typed
    // text carries over.
    panel->kindButton(Kind::sfx)->click();
    EXPECT_EQ(panel->kind(), Kind::sfx);
    EXPECT_TRUE(panel->activeTags().empty());
    EXPECT_EQ(panel->query(), "storm") << "the search stays as typed";
    EXPECT_EQ(panel->searchField()->text(), "storm");
    EXPECT_EQ(panel->searchField()->placeholderText(), "Search sound effects");
    ASSERT_EQ(fetch.requests.size(), 2u);
    EXPECT_EQ(fetch.requests[1].url, "https://dl.example.com/Audio/SoundEffects/manifest.json");
    EXPECT_EQ(panel->content()->currentWidget(), panel->spinnerPage());

    // The title contains "storm" and "Door Slam" does not, so the kept search must leave one of
    // the two effects.
    AudioLibraryItem thunder = effectItem("thunder", "Storm Thunder");
    fetch.answer(1, manifest({thunder, effectItem("door", "Door Slam")}));
    ASSERT_EQ(panel->content()->currentWidget(), panel->list());
    ASSERT_EQ(panel->list()->items().size(), 1u) << "the search applies to the other library";
    EXPECT_EQ(panel->list()->items()[0].id, "thunder");

    panel->clearSearchButton()->click();
    EXPECT_EQ(panel->query(), "");
    EXPECT_EQ(panel->searchField()->text(), "");
    EXPECT_FALSE(panel->clearSearchButton()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->list()->items().size(), 2u);

    // With the search cleared here and the chips cleared by the earlier switch, no filter is left
    // and the three music items return.
    panel->kindButton(Kind::music)->click();
    EXPECT_EQ(fetch.requests.size(), 2u) << "a loaded list is not loaded again";
    EXPECT_EQ(panel->searchField()->placeholderText(), "Search music");
    EXPECT_EQ(panel->list()->items().size(), 3u);
}

// No manifest was stored beforehand, so a failed load has nothing to fall back to and ends on the
// failed page instead of a stale list.
TEST_F(AudioLibraryPanelFixture, AFailedListShowsWhyAndTryAgainLoadsItAgain) {
    makePanel();
    fetch.error(0, "The network connection was lost.");
    ASSERT_EQ(panel->content()->currentWidget(), panel->failedPage());
    // Compared with the store's own message, so the test does not fix the wording; the next check
    // makes sure that the two are not merely both empty.
    EXPECT_EQ(panel->failedMessage()->text().toStdString(), music->state().message);
    EXPECT_FALSE(panel->failedMessage()->text().isEmpty());
    EXPECT_EQ(panel->tryAgainButton()->text(), "Try again");
    EXPECT_FALSE(panel->bottomBar()->isVisibleTo(panel.get())) << "nothing listed, no bottom bar";

    // Showing the panel again does not retry a failed list: only the button does.
    panel->hide();
    panel->show();
    EXPECT_EQ(fetch.requests.size(), 1u);

    // The button puts in a new request, which is answered as index 1; the failed one keeps index
    // 0.
    panel->tryAgainButton()->click();
    ASSERT_EQ(fetch.requests.size(), 2u);
    EXPECT_EQ(panel->content()->currentWidget(), panel->spinnerPage());
    fetch.answer(1, manifest({rainItem()}));
    EXPECT_EQ(panel->content()->currentWidget(), panel->list());
    EXPECT_EQ(panel->staleBanner(), nullptr);
}

TEST_F(AudioLibraryPanelFixture, TheLastKnownListShowsUnderTheOfflineBanner) {
    // Has to be written before the panel is shown, so that the failed load finds a last known list
    // to fall back to.
    music->writeCachedManifest(manifest({rainItem(), stormItem()}));
    makePanel();
    fetch.error(0, "The Internet connection appears to be offline.");
    ASSERT_EQ(panel->content()->currentWidget(), panel->list());
    EXPECT_TRUE(music->isStale());
    ASSERT_NE(panel->staleBanner(), nullptr);
    // Gathers the text of each label in the banner, so the check does not depend on which of them
    // holds the sentence.
    QStringList texts;
    for (QLabel* l : panel->staleBanner()->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Offline \u2014 showing the last known list.")) << texts.join("|").toStdString();
    EXPECT_EQ(panel->list()->items().size(), 2u);

    // An empty result keeps the banner off the empty page's text.
    panel->searchField()->setText("nothing like this");
    // The stack holds a page around the label, not the label itself, so the current widget is
    // compared with the label's parent.
    EXPECT_EQ(panel->content()->currentWidget(), panel->emptyLabel()->parentWidget());
    EXPECT_EQ(panel->emptyLabel()->text(), "No music matches.");
}

// An empty list that loaded well is a different state from a failed one: it shows the text used
// when a search finds nothing, worded for the library that is chosen.
TEST_F(AudioLibraryPanelFixture, AnEmptyLibraryShowsItsTextWithoutChipsOrBottomBar) {
    makePanel();
    fetch.answer(0, manifest({}));
    EXPECT_EQ(panel->content()->currentWidget(), panel->emptyLabel()->parentWidget());
    EXPECT_EQ(panel->emptyLabel()->text(), "No music matches.");
    EXPECT_FALSE(panel->chipStrip()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->bottomBar()->isVisibleTo(panel.get()));
    panel->kindButton(Kind::sfx)->click();
    // Index 1 is the load started by the switch to sound effects just above.
    fetch.answer(1, manifest({}));
    EXPECT_EQ(panel->emptyLabel()->text(), "No sound effects match.");
}

// The button depends on the licences in the list shown, the badge on the remote keys of the clips
// in the timeline, so the two are changed separately here.
TEST_F(AudioLibraryPanelFixture, TheCreditsButtonAndItsBadgeFollowTheListAndTheTimeline) {
    makePanel();
    fetch.answer(0, manifest({rainItem(), stormItem()}));
    ASSERT_TRUE(panel->bottomBar()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->creditsButton()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->creditsBadge()->isVisibleTo(panel.get())) << "no clip carries a remote key";

    // The timeline changes after the panel is shown, so the badge has to follow the project and
    // not just read it once. The keys are rain, rain and storm, two distinct ones, hence "2".
    startQuietly(*project, [](TimelineState& s) {
        EditLane lane;
        lane.clips = SharedList<EditClip>({libraryClip("rain", 0, 5), libraryClip("rain", 10, 5), libraryClip("storm", 20, 5)});
        s.audioTracks = SharedList<EditLane>({lane});
    });
    EXPECT_TRUE(panel->creditsBadge()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->creditsBadge()->text(), "2") << "two clips of one item count once";

    // A list whose every licence is public domain or owned has no credits button.
    panel->kindButton(Kind::sfx)->click();
    // The builder gives CC-BY-4.0, so both codes must be replaced. The second is in lower case, so
    // the licence check must accept that spelling too.
    AudioLibraryItem owned = effectItem("door", "Door");
    owned.license.code = "owned";
    AudioLibraryItem cc0 = effectItem("step", "Step");
    cc0.license.code = "cc0-1.0";
    fetch.answer(1, manifest({owned, cc0}));
    // The bar itself stays because the list has items; just the credits button goes.
    EXPECT_TRUE(panel->bottomBar()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->creditsButton()->isVisibleTo(panel.get()));
}

// The used clip is music while the panel shows sound effects, so the sheet can list it only by
// drawing on both stores, not on the visible list alone.
TEST_F(AudioLibraryPanelFixture, TheCreditsButtonOpensTheSheetWithBothListsAndTheUsedItems) {
    makePanel();
    fetch.answer(0, manifest({rainItem(), stormItem()}));
    // Loads the second store as well; without this switch there would be no sound effects to list.
    panel->kindButton(Kind::sfx)->click();
    AudioLibraryItem thunder = effectItem("thunder", "Thunder");
    thunder.license.code = "CC-BY-4.0";
    fetch.answer(1, manifest({thunder}));
    startQuietly(*project, [](TimelineState& s) {
        EditLane lane;
        lane.clips = SharedList<EditClip>({libraryClip("storm", 0, 5)});
        s.audioTracks = SharedList<EditLane>({lane});
    });

    panel->creditsButton()->click();
    AudioLibraryCreditsView* sheet = panel->creditsSheet();
    ASSERT_NE(sheet, nullptr);
    std::vector<std::string> shown;
    for (const AudioLibraryItem& item : sheet->shownItems()) shown.push_back(item.id);
    // The used item first, then the rest of both lists.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.front(), "storm");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "thunder"), shown.end()) << "the sound effects are listed too";
    // Pressed again with the sheet still open, the button must leave the same object in place.
    panel->creditsButton()->click();
    EXPECT_EQ(panel->creditsSheet(), sheet) << "one sheet at a time";
    sheet->close();
    // Deferred deletions wait for an event loop, so they are sent by hand here. Do not use the
    // sheet pointer after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel->creditsSheet(), nullptr);
}

// Both files are already in the folder, so adding needs no download and the fixture's cache can
// work without a client. The lanes and the playhead are chosen so that the moment at which the
// position is read changes the result.
TEST_F(AudioLibraryPanelFixture, AddingPutsTheItemAtThePlayheadOfWhenItsFileIsReady) {
    const AudioLibraryItem thunder = effectItem("thunder", "Thunder");  // 4 s
    const AudioLibraryItem rain = rainItem();                          // 30 s
    placeCachedFile(thunder);
    placeCachedFile(rain);
    startQuietly(*project, [](TimelineState& s) {
        EditLane busy, freeFrom12;
        busy.clips = SharedList<EditClip>({libraryClip("x", 10, 10)});
        freeFrom12.clips = SharedList<EditClip>({libraryClip("y", 0, 11.5)});
        s.audioTracks = SharedList<EditLane>({busy, freeFrom12});
    });
    makePanel();
    // At 3 s the 4 s effect would fit in the first lane, whose clip starts at 10. At 12 s that
    // lane is taken until 20, while the second ended at 11.5, so landing there at 12 shows that
    // the later playhead was used.
    project->clock().seek(3);

    panel->add(thunder);
    // The file comes back later, always: the playhead of that moment counts.
    project->clock().seek(12);
    ASSERT_TRUE(waitFor([&] { return project->state().allClips().size() == 3; }));
    ASSERT_EQ(project->state().audioTracks.size(), 2u) << "the second lane is free from 12 s";
    // Refers into the project's state, so it is read before the next add changes the timeline.
    const EditClip& added = project->state().audioTracks[1].clips.back();
    // Sound effects carry the prefix "sfx:" in their key, while music uses the bare id, as the
    // rain clip below shows.
    EXPECT_EQ(added.remoteKey, std::optional<std::string>("sfx:thunder"));
    EXPECT_DOUBLE_EQ(added.timelineStart, 12);
    EXPECT_DOUBLE_EQ(added.sourceDuration, 4);
    // 8 dB down is 10 to the power of -8/20, which is about 0.398107.
    EXPECT_NEAR(added.volume, 0.398107, 1e-6) << "a sound effect goes in 8 dB down";
    EXPECT_EQ(FileURL::toPath(added.sourceURL.get()), cache->fileURL("sfx:thunder"));
    EXPECT_TRUE(project->canUndo());
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");

    // Music, where every lane is taken from 12 s: a new lane below the others, volume 1.
    panel->add(rain);
    ASSERT_TRUE(waitFor([&] { return project->state().allClips().size() == 4; }));
    ASSERT_EQ(project->state().audioTracks.size(), 3u);
    // This local name hides the fixture's music store for the rest of the test.
    const EditClip& music = project->state().audioTracks[2].clips.front();
    EXPECT_EQ(music.remoteKey, std::optional<std::string>("rain"));
    EXPECT_DOUBLE_EQ(music.timelineStart, 12);
    EXPECT_DOUBLE_EQ(music.volume, 1);

    // Each press is its own: two presses, two clips.
    panel->add(thunder);
    panel->add(thunder);
    EXPECT_TRUE(waitFor([&] { return project->state().allClips().size() == 6; }));
}

// Goes through the row's own button rather than calling add directly, which covers the link from
// row to panel. The file is placed first so that the row starts out as cached and the add needs no
// network.
TEST_F(AudioLibraryPanelFixture, TheRowsAddButtonAddsItsItem) {
    const AudioLibraryItem rain = rainItem();
    placeCachedFile(rain);
    makePanel();
    fetch.answer(0, manifest({rain, stormItem()}));
    AudioLibraryRow* row = panel->list()->row("rain");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->currentStatus().cached);
    EXPECT_TRUE(row->cachedMark()->isVisibleTo(row));
    EXPECT_FALSE(panel->list()->row("storm")->cachedMark()->isVisibleTo(row));
    row->addButton()->click();
    ASSERT_TRUE(waitFor([&] { return project->state().allClips().size() == 1; }));
    EXPECT_EQ(project->state().allClips()[0].remoteKey, std::optional<std::string>("rain"));
}

TEST_F(AudioLibraryPanelFixture, ADownloadedFileIsKnownByItsItemsIdOnceTheListLoads) {
    // The slash and the space make the file's stem differ from the id, so the id cannot be read
    // back from the file name and has to come from the record stored with the file.
    AudioLibraryItem take = rainItem();
    take.id = "rain/take 2";
    placeCachedFile(take);
    const std::string fileName = AudioLibraryFolder::fileStem(take.id);
    ASSERT_NE(fileName, take.id);
    EXPECT_EQ(cache->cachedIDs(), (std::set<std::string>{take.id})) << "the file's record names its id, before the list too";
    makePanel();
    fetch.answer(0, manifest({take}));
    // Loading the list must neither lose the id nor add a second one derived from the file name.
    EXPECT_EQ(cache->cachedIDs(), (std::set<std::string>{take.id}));
    ASSERT_NE(panel->list()->row(take.id), nullptr);
    EXPECT_TRUE(panel->list()->row(take.id)->currentStatus().cached);
    // Adding by the same id must find the placed file, since there is no client to fetch it with.
    panel->add(take);
    ASSERT_TRUE(waitFor([&] { return project->state().allClips().size() == 1; }));
    EXPECT_EQ(project->state().allClips()[0].remoteKey, std::optional<std::string>(take.id));
}

// Covers two ways an add ends without a clip: a refused address, which leaves a notice, and a
// project that has moved on to a new document, which leaves none.
TEST_F(AudioLibraryPanelFixture, AnAddressOtherThanHTTPSIsRefusedAndAnotherDocumentGetsNothing) {
    makePanel();
    // An address the library may not download from fails before any file work.
    AudioLibraryItem plain = rainItem();
    plain.url = "http://cdn.example.com/rain.m4a";
    panel->add(plain);
    // The refusal is waited for rather than read straight after the call. The notice has to name
    // the scheme that is required.
    ASSERT_TRUE(waitFor([&] { return project->notice().has_value(); }));
    EXPECT_NE(project->notice()->find("https://"), std::string::npos) << *project->notice();
    EXPECT_TRUE(project->state().allClips().empty());

    // A new document while the file comes: the add lands nowhere.
    project->setNotice(std::nullopt);
    const AudioLibraryItem storm = stormItem();
    // With the file in place the add would otherwise succeed, so an empty timeline can be put down
    // to the new document.
    placeCachedFile(storm);
    panel->add(storm);
    project->startNewDocumentGeneration();
    // There is no event to wait for when nothing should happen, so the loop is turned a fixed
    // number of times: 20 turns of at most about 10 ms each.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(project->state().allClips().empty());
    EXPECT_FALSE(project->notice().has_value());
}

// Runs a real download against a local server that answers 404, to show that a server's refusal
// reaches the user as a notice and leaves neither a clip nor an undo step.
TEST_F(AudioLibraryPanelFixture, AFailedDownloadBecomesTheNoticeAndTheTimelineStaysAsItWas) {
    ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
    std::string error;
    auto server = nettest::HttpsTestServer::start(root / "server", &error);
    ASSERT_TRUE(server) << error;
    // Comes before makePanel because it replaces the cache the panel will point to. The server's
    // certificate file is what lets the client accept the connection.
    useNetwork(server->caFile());
    startQuietly(*project, [](TimelineState& s) {
        EditLane lane;
        lane.clips = SharedList<EditClip>({libraryClip("rain", 0, 5)});
        s.audioTracks = SharedList<EditLane>({lane});
    });
    // A copy taken before the add, so the comparison below covers the whole timeline state and not
    // just the number of clips.
    const TimelineState before = project->state();
    makePanel();
    AudioLibraryItem gone = rainItem();
    gone.id = "gone";
    gone.url = server->url("/status/404");
    panel->add(gone);
    // Allows 30 s instead of the usual 10, as this goes through a real connection.
    ASSERT_TRUE(waitFor([&] { return project->notice().has_value(); }, 30000));
    EXPECT_EQ(*project->notice(), "Could not download this track (server said 404).");
    EXPECT_TRUE(project->state() == before);
    EXPECT_FALSE(project->canUndo());
}

// Asks twice, cancelling first and removing second, so that one placed file shows both outcomes.
TEST_F(AudioLibraryPanelFixture, RemoveAsksFirstAndThenEmptiesTheLibraryFolder) {
    placeCachedFile(rainItem(), 1'536'000);
    makePanel();
    fetch.answer(0, manifest({rainItem(), stormItem()}));
    // The measured size arrives later than the request for it, so wait until the cache agrees with
    // the bytes on disk before reading the label.
    ASSERT_TRUE(waitFor([&] { return cache->folderBytes() == AudioLibraryCache::totalBytes(folder); }));
    ASSERT_TRUE(panel->downloadsButton()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->downloadsSize()->text().toStdString(), AudioLibraryPanel::sizeText(cache->folderBytes()));
    EXPECT_NE(panel->downloadsSize()->text(), "\u2014");

    // Cancel keeps everything.
    panel->downloadsButton()->click();
    ASSERT_NE(panel->clearConfirmation(), nullptr);
    QMessageBox* box = panel->clearConfirmation();
    EXPECT_EQ(box->text(), "Remove downloaded audio?");
    EXPECT_EQ(box->informativeText(), "Projects that use these tracks will download them again when you open them.");
    // The buttons are found by object name, which does not depend on the text shown. The box goes
    // away some time after the click, hence the wait before a new one is opened.
    box->findChild<QPushButton*>("cancel")->click();
    ASSERT_TRUE(waitFor([&] { return panel->clearConfirmation() == nullptr; }));
    EXPECT_TRUE(fs::exists(cache->fileURL("rain")));

    panel->downloadsButton()->click();
    ASSERT_NE(panel->clearConfirmation(), nullptr);
    QPushButton* remove = panel->clearConfirmation()->findChild<QPushButton*>("remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Remove");
    remove->click();
    // Checked without a wait: the files must be gone by the time the click returns.
    EXPECT_FALSE(fs::exists(cache->fileURL("rain")));
    // The folder must be quite empty, so the record written next to the audio has to go as well as
    // the audio file.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(cache->cachedIDs().empty());
    EXPECT_FALSE(panel->downloadsButton()->isVisibleTo(panel.get()));
    EXPECT_FALSE(project->notice().has_value());
}

// The audition is one shared object for the whole process, so a panel that left it running would
// affect code outside itself, later tests included.
TEST_F(AudioLibraryPanelFixture, HidingThePanelStopsTheAudition) {
    makePanel();
    AudioLibraryItem rain = rainItem();
    rain.url = "https://127.0.0.1:9/rain.m4a";  // nothing answers there, and nothing leaves the machine
    fetch.answer(0, manifest({rain}));
    AudioLibraryRow* row = panel->list()->row("rain");
    ASSERT_NE(row, nullptr);
    row->playButton()->click();
    // The id is set as soon as play is pressed, before any audio has arrived, so the test needs no
    // working address.
    EXPECT_EQ(AudioLibraryAudition::shared().playingID(), std::optional<std::string>("rain"));
    panel->hide();
    EXPECT_FALSE(AudioLibraryAudition::shared().playingID().has_value());
}

// A long list must not cost one widget per item. The items keep the full count of 400 while the
// number of rows made depends on the view.
TEST_F(AudioLibraryPanelFixture, OnlyTheRowsInViewAreMade) {
    std::vector<AudioLibraryItem> many;
    for (int i = 0; i < 400; ++i) {
        AudioLibraryItem it = rainItem();
        it.id = "item-" + std::to_string(i);
        it.title = "Item " + std::to_string(i);
        many.push_back(it);
    }
    makePanel();
    fetch.answer(0, manifest(many));
    ASSERT_EQ(panel->list()->items().size(), 400u);
    EXPECT_GT(panel->list()->madeRowCount(), 0);
    // A loose limit rather than an exact count, since the number of rows that fit depends on their
    // height and on the panel's 520 pixels.
    EXPECT_LT(panel->list()->madeRowCount(), 100) << "rows far out of view are not made";
    EXPECT_EQ(panel->list()->row("item-399"), nullptr);
    // Jumping to the end must make the rows there and also drop those at the start; otherwise a
    // long scroll would end up holding the entire list.
    panel->list()->scrollToItem("item-399");
    EXPECT_NE(panel->list()->row("item-399"), nullptr);
    EXPECT_EQ(panel->list()->row("item-0"), nullptr);
}

TEST_F(AudioLibraryPanelFixture, AChineseInterfaceNamesChipsAndTitlesInChinese) {
    // Set before the panel is made, so the first chips and rows are already built in Chinese.
    chinese = true;
    makePanel();
    AudioLibraryItem dawn = rainItem();
    dawn.titleZh = "雨打玻璃";
    fetch.answer(0, manifest({dawn, cafeItem()}));
    // The rain item brings four tags and the cafe item adds none, since it shares Calm. Calm comes
    // first as the one mood tag.
    ASSERT_EQ(panel->chips().size(), 4u);
    EXPECT_EQ(panel->chips()[0]->text(), "平静");
    EXPECT_EQ(panel->list()->row("rain")->titleLabel()->fullText(), "雨打玻璃");
    EXPECT_EQ(panel->list()->row("cafe")->titleLabel()->fullText(), "Café Morning") << "no Chinese title";
    // The chip reads as Chinese, yet the choice is stored under the tag's English name, so a
    // change of language cannot lose it.
    panel->chips()[0]->click();
    EXPECT_EQ(panel->activeTags(), (std::set<std::string>{"Calm"})) << "chips are kept by their English name";
}

// Starts from the offline state because that puts the most text on screen at once: segments,
// search field, chips, credits button and stale banner.
TEST_F(AudioLibraryPanelFixture, ANewInterfaceLanguageRenamesThePanelAndKeepsWhatTheUserChose) {
    music->writeCachedManifest(manifest({rainItem(), stormItem()}));
    makePanel();
    fetch.error(0, "The Internet connection appears to be offline.");
    ASSERT_EQ(panel->content()->currentWidget(), panel->list());
    panel->searchField()->setText("rain");
    // In the order Calm, Night, Rain, Piano this is Night, which the rain item carries along with
    // the searched word. The chosen set is copied below to compare after the change.
    panel->chips()[1]->click();
    const std::set<std::string> chosen = panel->activeTags();
    ASSERT_FALSE(chosen.empty());

    // The interface language changes while the panel is shown: the window's locale follows it.
    const std::map<std::string, std::string> spanish = {{"Music", "Música"},
                                                         {"Sound Effects", "Efectos de sonido"},
                                                         {"Search music", "Buscar música"},
                                                         {"Credits", "Créditos"},
                                                         {"Offline \u2014 showing the last known list.", "Sin conexión"}};
    // Replaces the lookup for the whole process, so it has to be put back before the test ends.
    // Words missing from the map come back in English.
    setLocalizedLookup([spanish](std::string_view english) {
        auto it = spanish.find(std::string(english));
        return it == spanish.end() ? std::string(english) : it->second;
    });
    // Two separate paths are tested together: fixed texts go through the lookup and turn Spanish,
    // while chips and titles follow this flag and turn Chinese. The mix shows which path each text
    // took.
    chinese = true;
    // Qt sends the widget a LocaleChange event for this, so the lookup and the flag must already
    // be in place.
    panel->setLocale(QLocale(QLocale::Chinese, QLocale::China));

    struct Case {
        const char* what;
        QString shown;
        QString expected;
    };
    QStringList banner;
    // A plain null check, not an ASSERT, which would return from the test with the replaced lookup
    // still installed. A missing banner shows up as a failed case below.
    if (panel->staleBanner())
        for (QLabel* l : panel->staleBanner()->findChildren<QLabel*>()) banner << l->text();
    const std::vector<Case> cases = {
        {"music segment", panel->kindButton(Kind::music)->text(), "Música"},
        {"sound-effect segment", panel->kindButton(Kind::sfx)->text(), "Efectos de sonido"},
        {"search placeholder", panel->searchField()->placeholderText(), "Buscar música"},
        {"credits button", panel->findChild<QAbstractButton*>("AudioLibraryCredits")->findChildren<QLabel*>().at(1)->text(),
         "Créditos"},
        {"offline banner", banner.join("|"), "|Sin conexión"},
        {"first chip, by its Chinese name", panel->chips().at(0)->text(), "平静"},
        {"search text", panel->searchField()->text(), "rain"},
    };
    // The texts were copied into the cases above, so the lookup can be restored before the first
    // check is made.
    setLocalizedLookup({});
    for (const Case& c : cases) EXPECT_EQ(c.shown.toStdString(), c.expected.toStdString()) << c.what;
    EXPECT_EQ(panel->activeTags(), chosen) << "the chosen chips stay";
    EXPECT_EQ(panel->query(), "rain");
}

}  // namespace
}  // namespace tavlen::testing
