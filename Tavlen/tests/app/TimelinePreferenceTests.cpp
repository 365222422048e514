/*
 * Checks that editor preferences give their defaults until a value of the right type is stored,
 * and that the ini-backed store returns typed values after being closed and opened again. The
 * first test uses an in-memory store and no store at all. The second writes through one store
 * object, destroys it and reads through another on the same path.
 */
#include "Tavlen/app/settings/QtSettingsStore.h"
#include "model/timeline/EditorPreference.h"
#include "model/timeline/SettingsStore.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavlen;

TEST(TimelinePreferences, DefaultsStoredValuesAndWrongTypes) {
    InMemorySettingsStore store;
    struct Case {
        EditorPreference pref;
        bool expectedDefault;
    };
    const Case cases[] = {{EditorPreference::magnetEnabled, false},
                          {EditorPreference::snappingEnabled, true},
                          {EditorPreference::linkageEnabled, true},
                          {EditorPreference::timelineFollowsPlayhead, false},
                          {EditorPreference::subtitleListFollowsPlayback, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(storedValue(c.pref, &store), c.expectedDefault) << key(c.pref);
        EXPECT_EQ(storedValue(c.pref, nullptr), c.expectedDefault) << key(c.pref);
    }
    // The raw key is written on purpose of the check: it pins the stored name, and false differs
    // from the default true.
    store.setBool("snappingEnabled", false);
    EXPECT_FALSE(storedValue(EditorPreference::snappingEnabled, &store));
    // A string under a boolean key counts as no value; "no" is not parsed, so the default true
    // returns.
    store.setString("linkageEnabled", "no");
    EXPECT_TRUE(storedValue(EditorPreference::linkageEnabled, &store));
    // Qualified because the local variable store hides the function.
    tavlen::store(EditorPreference::magnetEnabled, true, &store);
    EXPECT_TRUE(storedValue(EditorPreference::magnetEnabled, &store));
    tavlen::store(EditorPreference::magnetEnabled, false, nullptr);  // no store: nothing happens
}

TEST(TimelinePreferences, QtStoreKeepsTypesAcrossReopen) {
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-prefs-" + platform::Uuid::random().toString());
    std::filesystem::create_directories(dir);
    const std::string ini = (dir / "Orvik.ini").string();
    {
        // This scope ends the writer's life before the reader below is made.
        QtSettingsStore s(ini);
        s.setBool("magnetEnabled", true);
        s.setDouble("zoom", 0.125);
        s.setInt("rows", 3);
        s.setString("name", "café");
        s.setStringList("one", {"/home/u/Film, cut"});
        s.setStringList("two", {"/a,b", "/c d"});
        s.setStringList("none", {});
    }
    QtSettingsStore s(ini);
    EXPECT_TRUE(storedValue(EditorPreference::magnetEnabled, &s));
    EXPECT_EQ(s.doubleValue("zoom"), 0.125);
    EXPECT_EQ(s.intValue("rows"), 3);
    EXPECT_EQ(s.stringValue("name"), "café");
    EXPECT_FALSE(s.boolValue("name"));
    EXPECT_FALSE(s.boolValue("absent"));
    // Lists of one, of several (commas inside) and of none read back as they were written.
    EXPECT_EQ(s.stringListValue("one"), std::vector<std::string>{"/home/u/Film, cut"});
    EXPECT_EQ(s.stringListValue("two"), (std::vector<std::string>{"/a,b", "/c d"}));
    // An empty list may come back as empty or as no value; value_or accepts both.
    EXPECT_EQ(s.stringListValue("none").value_or(std::vector<std::string>{}), std::vector<std::string>{});
    EXPECT_FALSE(s.stringListValue("absent"));
    std::filesystem::remove_all(dir);
}
