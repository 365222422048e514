#include "model/project/Localized.h"
#include "Tavlen/media/formatting/MediaText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace tavlen;

// The media texts use the lookup the application installs, and fill the number or text in
// after the lookup, so a translated format keeps its placeholder.
TEST(MediaText, LooksUpThroughTheInstalledLookupThenFills) {
    setLocalizedLookup([](std::string_view english) {
        if (english == "ffmpeg exited with code %d.") return std::string("ffmpeg a quitté avec le code %d.");
        if (english == "Could not start ffmpeg: %@") return std::string("Impossible de lancer ffmpeg : %@");
        return "[" + std::string(english) + "]";
    });
    struct Case { std::string got; std::string expected; };
    const Case cases[] = {
        {MediaText::format("ffmpeg exited with code %d.", 3), "ffmpeg a quitté avec le code 3."},
        {MediaText::format("Could not start ffmpeg: %@", "No such file"), "Impossible de lancer ffmpeg : No such file"},
        {MediaText::lookUp("Cancelled."), "[Cancelled.]"},
    };
    setLocalizedLookup({});
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(MediaText::format("ffmpeg exited with code %d.", -1), "ffmpeg exited with code -1.");
}
