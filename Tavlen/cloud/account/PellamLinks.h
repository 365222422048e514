#pragma once
// The one rule that turns a link sent by the cloud service (the recharge page, an update's
// download page) into a link the application opens or hands on.
#include <optional>
#include <string>

namespace tavlen {

// The text when it parses as a URL and is https with a host, or http to a loopback host
// ("127.0.0.1", "localhost", "::1"); none otherwise (no text, another scheme, no host, plain
// http elsewhere, text that is no URL or longer than an address may be).
std::optional<std::string> rechargeURL(const std::optional<std::string>& text);

// The service's page for this application, where the user makes API keys: the built-in origin
// with "/app?orvik=1".
const std::string& pellamAppPageURL();

}  // namespace tavlen
