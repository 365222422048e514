/*
 * Checks how a source range asked for a still picture becomes a window that starts at 0, and what
 * comes back when the range does not fit. The first test runs a table through window(), which
 * returns either a window or a refusal with the allowed bounds. The second goes through
 * sourceWindow(), where the same refusal is thrown as an AIToolError. Both use in 2 with out 2.05,
 * so a change to the bounds has to show up in both.
 */
#include "Tavlen/ai/clip/AIStillWindow.h"

#include "Tavlen/ai/router/AIToolResult.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavlen {
namespace {

TEST(AIStillWindow, ImagesShowFromZeroForTheAskedLength) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::optional<double> in, out;
        std::optional<AIStillWindow::Window> window;
        AIStillWindow::Refusal refusal;  // when no window
    };
    // The bounds of out move with in: the least length 0.1 and the limit 60 give 2.1 to 62 for in
    // 2. A missing maximum means that only the lower bound is reported.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, AIStillWindow::Window{0, 5}, {}},
        {"out 61 alone", std::nullopt, 61, std::nullopt, {"source_out", 0.1, 60, 61}},
        {"in 3 out 8", 3, 8, AIStillWindow::Window{0, 5}, {}},
        {"too short", 2, 2.05, std::nullopt, {"source_out", 2.1, 62, 2.05}},
        {"just past the limit", std::nullopt, 60.0000000005, AIStillWindow::Window{0, 60}, {}},
        {"a tenth", std::nullopt, 0.1, AIStillWindow::Window{0, 0.1}, {}},
        {"negative in", -1, std::nullopt, std::nullopt, {"source_in", 0, std::nullopt, -1}},
        {"infinite out", std::nullopt, inf, std::nullopt, {"source_out", 0, std::nullopt, inf}},
    };
    for (const Case& c : cases) {
        // The 5 is the length shown when neither end is given, the 60 the longest one allowed.
        const auto got = AIStillWindow::window(c.in, c.out, 0, 5, 60);
        if (c.window) {
            ASSERT_TRUE(std::holds_alternative<AIStillWindow::Window>(got)) << c.name;
            EXPECT_EQ(std::get<AIStillWindow::Window>(got), *c.window) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<AIStillWindow::Refusal>(got)) << c.name;
            const auto& r = std::get<AIStillWindow::Refusal>(got);
            EXPECT_EQ(r.parameter, c.refusal.parameter) << c.name;
            // The bounds are sums such as 2 + 0.1, so they are compared with a tolerance; the
            // requested value is handed back as it came and must match exactly.
            EXPECT_NEAR(r.minimum, c.refusal.minimum, 1e-12) << c.name;
            EXPECT_EQ(r.maximum.has_value(), c.refusal.maximum.has_value()) << c.name;
            if (r.maximum) {
                EXPECT_NEAR(*r.maximum, *c.refusal.maximum, 1e-12) << c.name;
            }
            EXPECT_EQ(r.requested, c.refusal.requested) << c.name;
        }
    }
}

TEST(AIStillWindow, RefusedAsAnInvalidParameter) {
    try {
        AIStillWindow::sourceWindow(2, 2.05);
        // Reached only when nothing was thrown.
        FAIL();
    } catch (const AIToolError& error) {
        EXPECT_EQ(*error.details->stringMember("status"), "invalid_parameter");
        EXPECT_EQ(*error.details->stringMember("parameter"), "source_out");
        EXPECT_EQ(error.message(), "source_out must be 2.1 to 62.0; requested 2.05. Use 2.1. Nothing was applied.");
    }
}

}  // namespace
}  // namespace tavlen
