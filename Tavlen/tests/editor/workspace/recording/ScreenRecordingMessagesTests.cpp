// The user texts of a failed recording: one per case, the carried messages as they are, the
// disk-space text filled with both counts, and the lookup through the interface language.
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "mcp-kit/tests/OtherPlatformWords.h"
#include "model/project/Localized.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tavlen {
namespace {

// Checks the user text that message() gives for each kind of recording error. everyCase() builds
// one error of each kind, eleven in all, and the first test runs over that list to see that the
// texts are filled in, distinct and free of other platforms' words. The other tests fix exact
// wordings, including how byte counts and carried messages appear. The last one swaps the lookup
// that message() goes through and has to put it back before it ends.
std::vector<ScreenRecordingError> everyCase() {
    return {ScreenRecordingError::screenCaptureNotAuthorized(),
            ScreenRecordingError::pickerCancelled(),
            ScreenRecordingError::sourceUnavailable(),
            ScreenRecordingError::microphoneNotAuthorized(),
            ScreenRecordingError::insufficientDiskSpace(2'500'000'000, 0),
            ScreenRecordingError::diskFullDuringRecording(),
            ScreenRecordingError::streamFailed("The X display went away."),
            ScreenRecordingError::writerFailed("The encoder stopped."),
            ScreenRecordingError::outputNotWritable(),
            ScreenRecordingError::controlWindowUnavailable(),
            ScreenRecordingError::ambiguousSource()};
}

TEST(ScreenRecordingMessages, EveryCaseHasItsOwnLinuxText) {
    std::set<std::string> seen;
    const std::regex& otherPlatform = orvik_tests::otherPlatformWords();
    for (const auto& error : everyCase()) {
        const std::string text = message(error);
        SCOPED_TRACE(std::string(caseName(error.kind())));
        EXPECT_FALSE(text.empty());
        // A %@ still in the text would mean that a format was shown without its counts filled in.
        EXPECT_EQ(text.find("%@"), std::string::npos) << text;
        EXPECT_FALSE(std::regex_search(text, otherPlatform)) << text;
        // insert() answers false in second when the text is already in the set, so a sentence used
        // for two kinds fails here, with the kind named by the trace.
        EXPECT_TRUE(seen.insert(text).second) << "shared by two cases: " << text;
    }
    // Ties the hand-written list above to the enum: once kindCount grows, this fails until
    // everyCase() has an error of the new kind too.
    EXPECT_EQ(seen.size(), ScreenRecordingError::kindCount);
}

TEST(ScreenRecordingMessages, FixedTextsReadAsWritten) {
    struct Row {
        ScreenRecordingError error;
        const char* expected;
    };
    for (const Row& row : std::vector<Row>{
             {ScreenRecordingError::microphoneNotAuthorized(),
              "Orvik doesn’t have microphone permission, so narration wasn’t recorded. The screen recording itself "
              "is fine."},
             {ScreenRecordingError::pickerCancelled(), "Source selection was cancelled."},
             {ScreenRecordingError::outputNotWritable(), "That folder can’t be written to. Pick another location."}}) {
        EXPECT_EQ(message(row.error), row.expected);
    }
}

TEST(ScreenRecordingMessages, CarriedMessagesAreShownAsTheyAre) {
    EXPECT_EQ(message(ScreenRecordingError::streamFailed("50% done")), "50% done");
    // A carried message is not a format. Its %@ has to survive, even though the disk-space text
    // uses the same mark as a placeholder.
    EXPECT_EQ(message(ScreenRecordingError::writerFailed("a %@ b")), "a %@ b");
}

TEST(ScreenRecordingMessages, DiskSpaceNamesBothCountsOrADash) {
    struct Row {
        std::int64_t required;
        std::int64_t available;
        const char* expected;
    };
    // Units are decimal, so 2'500'000'000 bytes read as 2.5 GB. A count of zero or below reads as
    // a dash, and 512 bytes round up to 1 KB instead of showing as 0.
    for (const Row& row : std::vector<Row>{
             {2'500'000'000, 120'000'000, "Not enough free space: 2.5 GB needed, 120 MB available."},
             {2'500'000'000, 0, "Not enough free space: 2.5 GB needed, \u2014 available."},
             {-1, 512, "Not enough free space: \u2014 needed, 1 KB available."}}) {
        EXPECT_EQ(message(ScreenRecordingError::insufficientDiskSpace(row.required, row.available)), row.expected);
    }
}

// The texts go through the interface language; a translated format is filled in afterwards.
TEST(ScreenRecordingMessages, TextsAreLookedUpWhole) {
    setLocalizedLookup([](std::string_view english) {
        // The lookup is asked for the format with both %@ still in it. Were the counts filled in
        // first, this comparison would never match and no translation could be found.
        if (english == "Not enough free space: %@ needed, %@ available.")
            return std::string("Espacio: %@ / %@");
        if (english == "Source selection was cancelled.") return std::string("Cancelado.");
        return std::string(english);
    });
    EXPECT_EQ(message(ScreenRecordingError::pickerCancelled()), "Cancelado.");
    EXPECT_EQ(message(ScreenRecordingError::insufficientDiskSpace(2'000, 0)), "Espacio: 2 KB / \u2014");
    // The lookup outlives this test, so leaving the lambda in place would hand its Spanish texts
    // to tests that run later in the same process.
    setLocalizedLookup({});
}

}  // namespace
}  // namespace tavlen
