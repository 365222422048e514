/*
 * Checks how the theme is read from and saved to a settings store, when a change is announced, and
 * which colours the two themes give for lanes and backgrounds.
 */
#include "Tavlen/editor/workspace/AppTheme.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

using namespace tavlen;

TEST(AppTheme, StoredValuesAndSaving) {
    struct Case {
        std::optional<std::string> stored;
        AppTheme expected;
    };
    // Only the exact lower-case "classic" selects classic; no value, "Classic" and the unknown
    // "neon" all load as forest.
    const Case cases[] = {{std::nullopt, AppTheme::forest},
                          {"classic", AppTheme::classic},
                          {"Classic", AppTheme::forest},
                          {"forest", AppTheme::forest},
                          {"neon", AppTheme::forest}};
    for (const Case& c : cases) {
        InMemorySettingsStore defaults;
        if (c.stored) defaults.setString(AppThemeStore::kKey, *c.stored);
        EXPECT_EQ(AppThemePreference{&defaults}.load(), c.expected) << c.stored.value_or("none");
    }
    InMemorySettingsStore defaults;
    AppThemeStore store(AppThemePreference{&defaults});
    int changes = 0;
    QObject::connect(&store, &AppThemeStore::themeChanged, [&] { ++changes; });
    store.setTheme(AppTheme::classic);
    EXPECT_EQ(defaults.stringValue(AppThemeStore::kKey), "classic");
    // The stored text is replaced behind the store's back, so a needless second save would show by
    // turning "marker" into "classic" again.
    defaults.setString(AppThemeStore::kKey, "marker");
    store.setTheme(AppTheme::classic);
    EXPECT_EQ(defaults.stringValue(AppThemeStore::kKey), "marker") << "an equal theme writes nothing";
    EXPECT_EQ(changes, 1);

    // Without a settings store the theme starts as forest and a change lives only in this object.
    AppThemeStore unsaved(AppThemePreference{nullptr});
    EXPECT_EQ(unsaved.theme(), AppTheme::forest);
    unsaved.setTheme(AppTheme::classic);
    EXPECT_EQ(unsaved.theme(), AppTheme::classic) << "shown, not saved";
}

TEST(AppTheme, ForestColours) {
    using namespace AppThemes;
    const AppTheme f = AppTheme::forest;
    // Red is the colour handed in: forest puts its own in its place, even for index -1, while
    // classic gives red back.
    EXPECT_EQ(laneFill(f, 7, false, Qt::red), QColor("#A6BBC2"));
    EXPECT_EQ(laneStripe(f, 7, false, Qt::red), QColor("#4F6C76"));
    EXPECT_EQ(laneFill(f, 5, true, Qt::red), QColor("#D7C0A7"));
    EXPECT_EQ(laneFill(f, -1, false, Qt::red), QColor("#A5B3B8"));
    EXPECT_EQ(laneFill(AppTheme::classic, 3, false, Qt::red), QColor(Qt::red));
    // Forest gives the same fill for both opacities.
    EXPECT_EQ(quaternaryFill(f, 0.3), quaternaryFill(f, 1.0));
    EXPECT_EQ(panelBackground(AppTheme::classic).alpha(), 0);
    EXPECT_EQ(previewBackground(AppTheme::classic).alpha(), 0);
    EXPECT_EQ(windowBackground(f), QColor(243, 240, 232));
    EXPECT_EQ(cueTint(f, false), QColor(211, 222, 189));
}
