// The daily limit row: the commit rule of the field (through the real spend store), the commit
// when the row leaves the screen, a limit changed elsewhere, and today's spending.
#include "PageTestSupport.h"

#include "Tavlen/cloud/ui/PellamCreditLimitRow.h"
#include "core/coding/CreditText.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <vector>

namespace tavlen {
namespace {

using pagetest::PageRig;

struct LimitCommitCase {
    const char* typed;
    std::optional<double> limit;  // none: the limit in force stays
};

class LimitCommit : public ::testing::TestWithParam<LimitCommitCase> {};

// Types a text, presses Return and compares the store, the field and a second store over the same
// settings. The limit starts at 500, so a refused text must leave 500 in force and put it back in
// the field in place of what was typed.
TEST_P(LimitCommit, SetsTheRoundedLimitAndShowsIt) {
    PageRig rig;
    rig.spend.setDailyLimit(500);
    PellamCreditLimitRow row(rig.spend);
    row.show();
    ASSERT_EQ(row.limitText().toStdString(), "500") << "the field fills itself when shown";
    row.field()->setText(QString::fromUtf8(GetParam().typed));
    QTest::keyClick(row.field(), Qt::Key_Return);
    const double expected = GetParam().limit.value_or(500);
    EXPECT_EQ(rig.spend.dailyLimit(), expected);
    EXPECT_EQ(row.limitText().toStdString(), formatCredits(expected));
    // The store kept what it holds.
    EXPECT_EQ(PellamSpendStore(rig.defaults).dailyLimit(), expected);
}

// Commas are dropped wherever they stand, so "2,5" is 25. Spaces and tabs around the number are
// trimmed, but a line break or a space inside refuses the text. Halves round up (12.5 gives 13),
// and the result is held between 0 and 1,000,000. Infinity, typed or reached by overflow as in
// 1e999, gives 1000 whatever its sign.
INSTANTIATE_TEST_SUITE_P(
    Table, LimitCommit,
    ::testing::Values(LimitCommitCase{"2,500", 2500}, LimitCommitCase{"2,5", 25}, LimitCommitCase{" 300 ", 300},
                      LimitCommitCase{"\t300\t", 300}, LimitCommitCase{"12.6", 13}, LimitCommitCase{"12.5", 13},
                      LimitCommitCase{"-5", 0}, LimitCommitCase{"2000000", 1'000'000}, LimitCommitCase{"1e3", 1000},
                      LimitCommitCase{"inf", 1000}, LimitCommitCase{"-inf", 1000}, LimitCommitCase{"1e999", 1000},
                      LimitCommitCase{"+40", 40}, LimitCommitCase{"", std::nullopt}, LimitCommitCase{"   ", std::nullopt},
                      LimitCommitCase{"abc", std::nullopt}, LimitCommitCase{"12abc", std::nullopt},
                      LimitCommitCase{"1 000", std::nullopt}, LimitCommitCase{"\n300", std::nullopt},
                      LimitCommitCase{"300\n", std::nullopt}, LimitCommitCase{"--5", std::nullopt}));

TEST(LimitText, ReadsOnlyAWholeNumber) {
    EXPECT_EQ(PellamCreditLimitRow::parsedLimit("1,234.5"), 1234.5);
    EXPECT_EQ(PellamCreditLimitRow::parsedLimit("1e-999"), 0.0) << "below the smallest number is 0, not none";
    // The parser hands on infinity and NaN as they are. Replacing an infinite limit with 1000
    // happens later, when the row commits it.
    EXPECT_TRUE(std::isinf(*PellamCreditLimitRow::parsedLimit("infinity")));
    EXPECT_TRUE(std::isnan(*PellamCreditLimitRow::parsedLimit("nan")));
    // Without its comma the text holds no digits, so there is no number rather than 0.
    EXPECT_EQ(PellamCreditLimitRow::parsedLimit(","), std::nullopt);
    EXPECT_EQ(PellamCreditLimitRow::parsedLimit("+"), std::nullopt);
}

// In German the comma is the decimal mark, so a parser that followed the C locale would stop at
// the point and read "12.6" as 12.
TEST(LimitText, ReadsTheSameUnderAGermanLocale) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale changes. The last line needs it to put the process back for the tests that
    // follow.
    const std::string kept = before ? before : "C";
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    EXPECT_EQ(PellamCreditLimitRow::parsedLimit("12.6"), 12.6);
    EXPECT_EQ(PellamCreditLimitRow::parsedLimit("2,5"), 25.0);
    std::setlocale(LC_ALL, kept.c_str());
}

TEST(LimitRow, LeavingThePageCommitsWhatWasTyped) {
    PageRig rig;
    rig.spend.setDailyLimit(500);
    QStackedWidget pages;
    // The stack owns the row. It is declared after the rig, so the row is destroyed while the
    // spend store it refers to still exists.
    auto* row = new PellamCreditLimitRow(rig.spend);
    pages.addWidget(row);
    pages.addWidget(new QWidget);
    pages.show();
    row->field()->setText("250");
    EXPECT_EQ(rig.spend.dailyLimit(), 500) << "nothing before Return or leaving";
    // Turning to the other page hides the row, and being hidden is what commits the text; no key
    // is pressed and no focus has to move.
    pages.setCurrentIndex(1);  // another settings page
    EXPECT_EQ(rig.spend.dailyLimit(), 250);
    pages.setCurrentIndex(0);
    EXPECT_EQ(row->limitText().toStdString(), "250");
    row->field()->setText("75.2");
    // Here the row's parent is hidden, not the row itself, and the commit must still happen, with
    // the usual rounding: 75.2 becomes 75.
    pages.hide();  // the window closes
    EXPECT_EQ(rig.spend.dailyLimit(), 75);
}

TEST(LimitRow, ALimitChangedElsewhereShowsAtOnce) {
    PageRig rig;
    PellamCreditLimitRow row(rig.spend);
    row.show();
    // Nothing was set in this rig, so this is the limit a new store starts with.
    EXPECT_EQ(row.limitText().toStdString(), "1000");
    rig.spend.setDailyLimit(42);
    EXPECT_EQ(row.limitText().toStdString(), "42");
    // The upper bound also holds for a limit that never passed through the field. It is shown
    // without grouping commas.
    rig.spend.setDailyLimit(1e12);
    EXPECT_EQ(row.limitText().toStdString(), "1000000");
}

TEST(LimitRow, TodaysSpendingIsWrittenAsCredits) {
    struct Case {
        std::vector<double> recorded;
        const char* shown;
    };
    for (const Case& c : {Case{{}, "Spent today 0"}, Case{{7}, "Spent today 7"}, Case{{2.5}, "Spent today 2.5"},
                          Case{{1.25, 1.25}, "Spent today 2.5"}}) {
        // A new rig for each case keeps one case's spending out of the next one's sum.
        PageRig rig;
        // An earlier day's spending is not today's.
        rig.spend.record(30, std::chrono::system_clock::now() - std::chrono::hours(24 * 3));
        PellamCreditLimitRow row(rig.spend);
        row.show();
        // Recorded after the row is shown, so the label has to follow the store and not just read
        // it once. Two records of 1.25 add up to 2.5.
        for (double credits : c.recorded) rig.spend.record(credits, std::chrono::system_clock::now());
        EXPECT_EQ(row.spentToday()->text().toStdString(), c.shown);
    }
}

TEST(LimitRow, TheRowsLabelAndHelp) {
    PageRig rig;
    PellamCreditLimitRow row(rig.spend);
    row.show();
    EXPECT_EQ(row.label()->text().toStdString(), "Daily limit for AI");
    EXPECT_EQ(row.field()->placeholderText().toStdString(), "Daily limit for AI");
    EXPECT_EQ(row.field()->width(), 72);
    EXPECT_TRUE(row.field()->alignment() & Qt::AlignRight);
    EXPECT_EQ(row.field()->objectName().toStdString(), "pellam-limit-field");
}

}  // namespace
}  // namespace tavlen
