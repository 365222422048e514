/*
 * Checks the font list offered for text: which families appear, in what order, which are marked as
 * able to show Chinese, and how a search narrows them. One test reads the fonts installed on the
 * machine and so needs both Noto Sans CJK SC and DejaVu Sans. The other passes its own names and
 * its own Chinese test, and gives the same result anywhere.
 */
#include "Tavlen/media/text/TextFontCatalog.h"

#include "model/project/Localized.h"

#include "TextTestSupport.h"

#include <QLabel>

#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace tavlen;

namespace {

class TextFontCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { texttest::app(); }
};

std::vector<QString> names(const std::vector<TextFontFamily>& families) {
    std::vector<QString> out;
    for (const auto& f : families) out.push_back(f.name);
    return out;
}

}  // namespace

TEST_F(TextFontCatalogTest, InstalledFamiliesAreMarkedByTheirCharacterSets) {
    const auto families = TextFontCatalogStore::buildFamilies();
    auto find = [&](const char* name) {
        return std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.name == name; });
    };
    // The iterator must be checked before it is used, since a missing font gives the end of the
    // list.
    ASSERT_NE(find("Noto Sans CJK SC"), families.end());
    EXPECT_TRUE(find("Noto Sans CJK SC")->supportsChinese);
    ASSERT_NE(find("DejaVu Sans"), families.end());
    EXPECT_FALSE(find("DejaVu Sans")->supportsChinese);
    // An unknown family is answered with false, though Qt would substitute another font for it.
    EXPECT_FALSE(TextFontCatalogStore::familySupportsChinese("No Such Family Anywhere"));
}

TEST_F(TextFontCatalogTest, HiddenNamesDropOrderIgnoresCaseAndQueriesFilter) {
    const auto families = TextFontCatalogStore::catalog({"Zapfino", ".Hidden", "", "arial", "Avenir", "PT Sans", "Helvetica"},
                                                        [](const QString& n) { return n == "PT Sans"; });
    // The empty name and the one starting with a dot are gone, and "arial" comes first although
    // plain character order puts small letters after capitals.
    EXPECT_EQ(names(families), (std::vector<QString>{"arial", "Avenir", "Helvetica", "PT Sans", "Zapfino"}));
    EXPECT_EQ(names(TextFontCatalogStore::filtered(families, "SANS")), std::vector<QString>{"PT Sans"});
    EXPECT_TRUE(TextFontCatalogStore::filtered(families, "zzz").empty());
    EXPECT_EQ(TextFontCatalogStore::filtered(families, "").size(), families.size());
}
