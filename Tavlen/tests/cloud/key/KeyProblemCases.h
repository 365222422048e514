#pragma once
// The ways the key store can fail a cloud feature, and the text each gives: shared by every
// feature that reads the key before it asks the service.
#include "Tavlen/cloud/key/PellamKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cloudtest {

inline const std::string kNoKeyText =
    "No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top right \u2192 "
    "Orvik) and paste it in Orvik Settings \u2192 Pellam.";

// Each row: how the key store stands, and the text the feature gives.
struct KeyProblemCase {
    const char* name;
    std::optional<std::string> stored;
    std::int32_t readStatus;
    std::string text;
};

inline std::vector<KeyProblemCase> keyProblemCases() {
    return {
        {"missing", std::nullopt, 0, kNoKeyText},
        {"keyringFails", std::nullopt, 5, "The desktop keyring did not give Orvik the Pellam key (error 5)."},
        // What the keyring holds comes from outside: a text that could smuggle a header is no key.
        {"notAKey", std::string("pk_abcdefghijklmnopqrstu\r\nX-Injected: 1"), 0, kNoKeyText},
    };
}

}  // namespace cloudtest
