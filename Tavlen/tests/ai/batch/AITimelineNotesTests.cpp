/*
 * Checks the notes that tell the AI what a commit's settlement did beyond the edit it asked for:
 * items that followed through linkage, subtitles that were shortened, deleted or left, and clips
 * the magnet moved. Nothing to tell means no note.
 */
#include "Tavlen/ai/batch/AITimelineNotes.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

TEST(AITimelineNotes, LinkageNotesNameWhatTheLinkageDid) {
    // The first id sorts after the second, so the order of the output can be told apart from the
    // order given.
    const platform::Uuid a = platform::Uuid::fromString("BBBBBBBB-0000-4000-8000-000000000000").value();
    const platform::Uuid b = platform::Uuid::fromString("AAAAAAAA-0000-4000-8000-000000000000").value();
    const AIShortIDs ids(std::vector<platform::Uuid>{a, b});
    EXPECT_FALSE(linkageNotes(AIBatchEdit::Settlement{}, ids));

    AIBatchEdit::Settlement moved;
    moved.linkageMoved = 2;
    EXPECT_EQ(linkageNotes(moved, ids)->encodedString(),
              "{\"moved\":2,\"note\":\"Linkage is on: items on other tracks followed the V1 clips they sit on.\"}");

    AIBatchEdit::Settlement cues;
    cues.shortenedSubtitles = {a, b};
    cues.deletedSubtitles = 1;
    cues.leftSubtitles = {a};
    const JSONValue notes = *linkageNotes(cues, ids);
    // Given as a, b, the subtitles come out as b, a.
    EXPECT_EQ(notes["shortened_subtitles"]->encodedString(), "[\"" + ids.shortID(b) + "\",\"" + ids.shortID(a) + "\"]");
    EXPECT_EQ(*notes["deleted_subtitles"]->doubleValue(), 1);
    // A count of zero is left out, not written as 0.
    EXPECT_EQ(notes["moved"], nullptr);
    EXPECT_EQ(*notes["note"]->stringValue(),
              "Linkage is on: items on other tracks followed the V1 clips they sit on. Shortened subtitles lost part of "
              "the speech under them; their text may still have the cut words: check with get_subtitles. Deleted "
              "subtitles sat on speech that was deleted or trimmed away. Left subtitles sat on picture that is gone "
              "without a delete, so they stayed where they were: delete them with delete_items if they no longer "
              "belong.");

    EXPECT_FALSE(magnetNote(0));
    EXPECT_EQ(*(*magnetNote(3))["moved"]->doubleValue(), 3);
}

}  // namespace
}  // namespace tavlen
