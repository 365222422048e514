/*
 * Checks that cloud tasks, each paired with the project that owns it, are gathered into one group
 * per project, with a summary for every group and one across them all. The owner's generation is
 * the key that decides the group; the title is only a label. Most grouping tests build entries
 * with the helpers, construct a grouping and compare its ids and counts, while one uses real
 * projects to show that a task keeps its owner. The closing tests cover the run id inside project
 * tokens and the raw names of media kinds.
 */
#include "Tavlen/cloud/tasks/CloudTaskGrouping.h"

#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/cloud/tasks/CloudTaskMediaKind.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavlen {
namespace {

using platform::Uuid;

// Everything except the title derives from the generation, so two calls with the same arguments
// give equal owners; generation 7 has the short id "p7".
CloudTaskOwner owner(std::uint64_t generation, std::string title = "Film") {
    std::string shortID = "p";
    shortID += std::to_string(generation);
    return {generation, appProjectToken(generation), std::move(shortID), std::move(title)};
}

// The random id makes each entry distinct, even for the same owner, so the tests can follow single
// tasks into their groups.
CloudTaskGrouping::Entry entry(CloudTaskOwner who) {
    CloudTaskSummary::Entry task;
    task.id = Uuid::random();
    task.active = true;
    return {std::move(who), task};
}

// Keeps the order of the given indexes, so a comparison with it checks order as well as
// membership.
std::vector<Uuid> idsOf(const std::vector<CloudTaskGrouping::Entry>& entries, std::vector<std::size_t> picked) {
    std::vector<Uuid> ids;
    for (std::size_t i : picked) ids.push_back(entries[i].task.id);
    return ids;
}

TEST(CloudTaskGrouping, GroupsInOrderOfFirstAppearance) {
    const std::vector<CloudTaskGrouping::Entry> entries = {entry(owner(7)), entry(owner(3)), entry(owner(7))};
    const CloudTaskGrouping grouping(entries);
    ASSERT_EQ(grouping.groups.size(), 2u);
    EXPECT_EQ(grouping.groups[0].id(), 7u);
    EXPECT_EQ(grouping.groups[1].id(), 3u);
    EXPECT_EQ(grouping.groups[0].summary.ids, idsOf(entries, {0, 2}));
    EXPECT_EQ(grouping.groups[1].summary.ids, idsOf(entries, {1}));
    EXPECT_EQ(grouping.summary.ids, idsOf(entries, {0, 1, 2}));
    ASSERT_TRUE(grouping.group(3));
    EXPECT_EQ(grouping.group(3)->owner, owner(3));
    // The lookup returns a pointer into groups, not a copy, so it is good only as long as the
    // grouping itself; an unknown generation gives null.
    EXPECT_EQ(grouping.group(7), &grouping.groups[0]);
    EXPECT_EQ(grouping.group(5), nullptr);
}

TEST(CloudTaskGrouping, EachGroupCountsItsOwnEntries) {
    std::vector<CloudTaskGrouping::Entry> entries = {entry(owner(7)), entry(owner(3)), entry(owner(7))};
    entries[0].task.credits = 5;
    entries[1].task.active = false;
    entries[1].task.attention = true;
    // These 40 credits belong to a task that is not active, so they stay out of the estimate: the
    // total is 5 + 2 = 7, not 47.
    entries[1].task.credits = 40;
    // A queued task still counts as active, which is why group 7 has two active tasks and one
    // queued.
    entries[2].task.queued = true;
    entries[2].task.credits = 2;
    const CloudTaskGrouping grouping(entries);
    ASSERT_EQ(grouping.groups.size(), 2u);
    const CloudTaskSummary& seven = grouping.groups[0].summary;
    EXPECT_EQ(seven.activeCount, 2u);
    EXPECT_EQ(seven.queuedCount, 1u);
    EXPECT_EQ(seven.attentionCount, 0u);
    EXPECT_EQ(seven.estimatedCredits, 7);
    const CloudTaskSummary& three = grouping.groups[1].summary;
    EXPECT_EQ(three.activeCount, 0u);
    EXPECT_EQ(three.attentionCount, 1u);
    EXPECT_EQ(three.quotedCount, 0u);
    // The overall summary follows the order of the entries, not that of the groups: it equals one
    // built straight from the three tasks.
    EXPECT_EQ(grouping.summary, CloudTaskSummary({entries[0].task, entries[1].task, entries[2].task}));
    EXPECT_EQ(grouping.summary.activeCount, 2u);
    EXPECT_EQ(grouping.summary.attentionCount, 1u);
    EXPECT_EQ(grouping.summary.estimatedCredits, 7);
}

TEST(CloudTaskGrouping, TheFirstEntryNamesTheGroup) {
    const std::vector<CloudTaskGrouping::Entry> entries = {entry(owner(7, "Before")), entry(owner(7, "After"))};
    const CloudTaskGrouping grouping(entries);
    ASSERT_EQ(grouping.groups.size(), 1u);
    EXPECT_EQ(grouping.groups[0].owner.title, "Before");
    EXPECT_EQ(grouping.groups[0].summary.ids, idsOf(entries, {0, 1}));
}

TEST(CloudTaskGrouping, NoEntriesGiveNoGroups) {
    const CloudTaskGrouping grouping(std::vector<CloudTaskGrouping::Entry>{});
    EXPECT_TRUE(grouping.groups.empty());
    EXPECT_EQ(grouping.summary, CloudTaskSummary(std::vector<CloudTaskSummary::Entry>{}));
    EXPECT_TRUE(grouping.summary.ids.empty());
    EXPECT_EQ(grouping, CloudTaskGrouping());
}

TEST(CloudTaskGrouping, EqualityComparesOrder) {
    // Both entries are made once and reused, because a second call to entry would bring a new
    // random id and make even the same order unequal.
    const auto a = entry(owner(1));
    const auto b = entry(owner(2));
    EXPECT_EQ(CloudTaskGrouping({a, b}), CloudTaskGrouping({a, b}));
    EXPECT_NE(CloudTaskGrouping({a, b}), CloudTaskGrouping({b, a}));
}

// A task keeps the owner its project had when it started: after the project loaded another
// document (or closed) the task still groups under the old generation, and no open project's
// generation finds it.
TEST(CloudTaskGrouping, ATaskOfAClosedProjectKeepsItsOwner) {
    // Makes sure the Qt application exists before a project is created.
    mediatest::app();
    auto project = std::make_unique<VideoEditProject>();
    // The owner holds its own values, so it stays usable after the project is destroyed.
    const CloudTaskOwner started = CloudTaskOwner::of(*project, "p1");
    EXPECT_EQ(started.generation, project->documentGeneration());
    EXPECT_EQ(started.token, appRunID() + "-" + std::to_string(project->documentGeneration()));
    EXPECT_EQ(started.shortID, "p1");
    EXPECT_EQ(started.title, project->displayName());

    const std::vector<CloudTaskGrouping::Entry> entries = {entry(started)};
    project.reset();
    // The new project could land at the old one's address, so only a generation that is not reused
    // can tell the two apart.
    auto reopened = std::make_unique<VideoEditProject>();
    ASSERT_NE(reopened->documentGeneration(), started.generation);

    const CloudTaskGrouping grouping(entries);
    EXPECT_EQ(grouping.group(reopened->documentGeneration()), nullptr);
    ASSERT_TRUE(grouping.group(started.generation));
    EXPECT_EQ(grouping.group(started.generation)->owner, started);
}

TEST(AppRunID, IsEightHexDigitsMadeOncePerRun) {
    const std::string& id = appRunID();
    ASSERT_EQ(id.size(), 8u);
    for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
    // Comparing addresses shows that both calls return the same stored string, not an equal one
    // made again.
    EXPECT_EQ(&appRunID(), &id);
    EXPECT_EQ(appProjectToken(42), id + "-42");
}

TEST(CloudTaskMediaKind, RawValuesInOrder) {
    std::vector<std::string> raws;
    for (CloudTaskMediaKind kind : allCloudTaskMediaKinds) raws.emplace_back(rawValue(kind));
    EXPECT_EQ(raws, (std::vector<std::string>{"video", "audio", "image"}));
    for (CloudTaskMediaKind kind : allCloudTaskMediaKinds) EXPECT_EQ(cloudTaskMediaKindFromRaw(rawValue(kind)), kind);
    // Raw names are matched with their exact case, and an unknown one gives no kind rather than a
    // default.
    EXPECT_EQ(cloudTaskMediaKindFromRaw("Video"), std::nullopt);
}

}  // namespace
}  // namespace tavlen
