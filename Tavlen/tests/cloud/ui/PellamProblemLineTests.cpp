// The problem line: what each problem of the account shows, and which of "Download Orvik" and
// "Allow…" comes with it.
#include "PageTestSupport.h"

#include "Tavlen/cloud/ui/PellamLinkButton.h"
#include "Tavlen/cloud/ui/PellamProblemLine.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tavlen {
namespace {

// One row of the table: a problem and all that the line must show for it. The name becomes the end
// of the test's name, so it must be unique and hold only letters, digits or underscores.
struct ProblemLineCase {
    const char* name;
    PellamProblem problem;
    const char* text;
    const char* download;  // the link's address, when there is one
    bool allow;
};

class ProblemLine : public ::testing::TestWithParam<ProblemLineCase> {};

// The line refers to the account that the rig owns, so the rig is declared first and outlives it.
// The line is shown before the checks because isVisible() is false for any child of a hidden
// widget.
TEST_P(ProblemLine, ShowsItsRowOfTheTable) {
    pagetest::PageRig rig;
    PellamProblemLine line(rig.make());
    line.setProblem(GetParam().problem);
    line.show();
    EXPECT_EQ(line.message()->text().toStdString(), GetParam().text);
    EXPECT_TRUE(line.message()->textInteractionFlags() & Qt::TextSelectableByMouse) << "the user can copy it";
    // With Qt's automatic format, the MarkupIsText case would turn bold and lose its tags instead
    // of showing them.
    EXPECT_EQ(line.message()->textFormat(), Qt::PlainText) << "a service's message is shown as it is";
    EXPECT_EQ(line.download()->isVisible(), GetParam().download != nullptr);
    // A null address cannot be compared as text, so the link is read only in the cases that have
    // one.
    if (GetParam().download) {
        EXPECT_EQ(line.download()->url().toStdString(), GetParam().download);
        EXPECT_EQ(line.download()->linkText().toStdString(), "Download Orvik");
    }
    EXPECT_EQ(line.allow()->isVisible(), GetParam().allow);
    if (GetParam().allow) {
        EXPECT_EQ(line.allow()->text().toStdString(), "Allow…");
    }
}

// A rejected key's message gets "Paste a new key." added, while the update, unreachable and
// keyring messages appear exactly as given. An update without an address shows its text and no
// link. Only the missing permission brings the "Allow…" button.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProblemLine,
    ::testing::Values(
        ProblemLineCase{"KeyRejected", PellamProblem::keyRejected("Unknown key."), "Unknown key. Paste a new key.", nullptr, false},
        ProblemLineCase{"UpdateWithLink", PellamProblem::updateRequired("Update Orvik.", "https://get.example/orvik"),
                 "Update Orvik.", "https://get.example/orvik", false},
        ProblemLineCase{"UpdateWithoutLink", PellamProblem::updateRequired("Update Orvik.", std::nullopt), "Update Orvik.",
                 nullptr, false},
        ProblemLineCase{"Unreachable", PellamProblem::unreachable("Could not reach Pellam (timed out)."),
                 "Could not reach Pellam (timed out).", nullptr, false},
        ProblemLineCase{"Keychain", PellamProblem::keychain("The desktop keyring refused (2: locked)."),
                 "The desktop keyring refused (2: locked).", nullptr, false},
        ProblemLineCase{"NeedsPermission", PellamProblem::needsKeychainPermission(),
                 "The desktop keyring needs your permission before Orvik can read the key.", nullptr, true},
        ProblemLineCase{"NotAKey", PellamProblem::notAKey(), "This does not look like a Pellam key. Pellam keys start with pk_.",
                 nullptr, false},
        ProblemLineCase{"MarkupIsText", PellamProblem::unreachable("<b>bold</b> &amp;"), "<b>bold</b> &amp;", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The address holds an ampersand and quotation marks, which escaping or a round trip through a URL
// type could change. The opener must receive it character for character.
TEST(ProblemLineLink, OpensTheDownloadAsSent) {
    pagetest::PageRig rig;
    PellamProblemLine line(rig.make());
    line.setProblem(PellamProblem::updateRequired("Update.", "https://get.example/o?a=1&b=\"2\""));
    QString opened;
    PellamLinkButton::setOpener([&](const QString& url) { opened = url; });
    line.download()->activate();
    // The opener is shared by all link buttons and refers to a local variable, so it is taken out
    // before the test returns.
    PellamLinkButton::setOpener({});
    EXPECT_EQ(opened.toStdString(), "https://get.example/o?a=1&b=\"2\"");
}

}  // namespace
}  // namespace tavlen
