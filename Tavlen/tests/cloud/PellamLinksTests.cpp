// The link rule for what the service sends as a link (recharge page, update download).
#include "Tavlen/cloud/account/PellamLinks.h"

#include <gtest/gtest.h>

namespace {

TEST(RechargeURL, HttpsWithAHostOrHttpToThisMachineOnly) {
    struct Case {
        const char* text;
        bool link;
    };
    const Case cases[] = {
        {"https://pellam.example/buy?plan=1", true},
        {"HTTPS://Pellam.Example/buy", true},
        {"https://127.0.0.1:8443/x", true},
        {"http://localhost/recharge", true},
        {"http://LOCALHOST:8080/a/b?c=d", true},
        {"http://127.0.0.1:9/buy", true},
        {"http://[::1]:8080/buy", true},
        {"http://pellam.example/buy", false},
        {"http://127.0.0.2/buy", false},
        {"ftp://pellam.example/buy", false},
        {"https:///buy", false},
        {"https:buy", false},
        {"mailto:ann@example.com", false},
        {"/buy", false},
        {"", false},
        {"not a url", false},
        {"https://pellam.example/buy now", false},
        {"javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> link = tavlen::rechargeURL(std::string(c.text));
        EXPECT_EQ(link.has_value(), c.link) << c.text;
        if (link) {
            EXPECT_EQ(*link, c.text);
        }
    }
    EXPECT_EQ(tavlen::rechargeURL(std::nullopt), std::nullopt);
    // The text is well formed and 9023 characters long (23 before the filler), so its length alone
    // gets it refused.
    EXPECT_EQ(tavlen::rechargeURL("https://pellam.example/" + std::string(9000, 'a')), std::nullopt);
}

}  // namespace
