/*
 * Pins the layout of the instruction text: an opening line, a block of rules and a block of tools
 * by need, split by blank lines. The provider set must not change the text.
 */
#include "mcp-kit/MCPInstructions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace instructions = mcpkit::MCPInstructions;

TEST(Instructions, SameTextForEveryProviderSet) {
    EXPECT_EQ(instructions::text({}), instructions::text({mcpkit::MCPProvider::pellam}));
    // The same address for both calls shows that one stored text is returned, not a copy.
    EXPECT_EQ(&instructions::text(), &instructions::text({}));
}

TEST(Instructions, SectionsLinesAndEnding) {
    const std::string& text = instructions::text();
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    // Opening line, blank, heading, four rules, blank, heading and eleven tool lines make 20, so
    // the indexes below run from 0 to 19.
    ASSERT_EQ(lines.size(), 1U + 1 + 1 + 4 + 1 + 1 + 11);
    EXPECT_EQ(lines[0].rfind("Orvik edits projects on this computer. Start get_status", 0), 0U);
    EXPECT_TRUE(lines[0].ends_with("Use only these tools and given/returned files."));
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Rules:");
    EXPECT_EQ(lines[3], "- Follow get_settings permission mode and conversation-language guidance.");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Tools by need:");
    EXPECT_EQ(lines[9],
              "- Files: open_folder, read_document, manage_files; open_project, new_project, "
              "save_project, close_project");
    EXPECT_EQ(lines[18], "- App: get_settings, set_settings; set_view, seek, record_screen");
    EXPECT_EQ(lines[19], "- Paid: generate_media (image/video/lipsync/cutout/music/SFX), upscale_clip: Pellam credits");
    // Checked on the text itself, because getline yields the same lines with or without a final
    // newline.
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
}
