/*
 * Checks that the access mode and the approved cost ceilings survive in the settings, and that
 * unreadable settings fall back to asking.
 */
#include "Tavlen/ai/access/AIAccessStore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavlen {
namespace {

TEST(AIAccessStore, ModeAndApprovalsPersist) {
    InMemorySettingsStore settings;
    {
        // This store ends with the block, so the next one can know the values only from the
        // settings.
        AIAccessStore store(settings);
        EXPECT_EQ(store.mode(), AIAccessMode::ask);
        store.setMode(AIAccessMode::full);
        store.approve("film", "generate", 12);
        store.approve("film", "generate", 5);  // never lowers the ceiling
        store.approve("film", "generate", -1);
    }
    AIAccessStore again(settings);
    EXPECT_EQ(again.mode(), AIAccessMode::full);
    EXPECT_TRUE(again.isApproved("film", "generate", 12));
    // The ceiling is inclusive: 12 passes and 12.5 does not.
    EXPECT_FALSE(again.isApproved("film", "generate", 12.5));
    EXPECT_FALSE(again.isApproved(std::nullopt, "generate", 1));
    EXPECT_FALSE(again.isApproved("film", "generate", NAN));

    settings.setString(AIAccessStore::approvalsKey, "{broken");
    settings.setString(AIAccessStore::modeKey, "FULL_ACCESS");
    AIAccessStore broken(settings);
    EXPECT_EQ(broken.mode(), AIAccessMode::ask);
    EXPECT_FALSE(broken.isApproved("film", "generate", 1));
    // Reading the broken text, and even asking for an approval, must not overwrite it.
    EXPECT_EQ(*settings.stringValue(AIAccessStore::approvalsKey), "{broken");
}

}  // namespace
}  // namespace tavlen
