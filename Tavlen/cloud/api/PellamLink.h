#pragma once
// How a link that the service hands over is taken: only an https address with a host is ever
// fetched; a link of another scheme is told apart from text that is no link at all.
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamLink {
    enum class Reading {
        none,      // not a URL with a scheme: treated as if the member were absent
        https,     // a usable link
        refused,   // a URL of another scheme (or https without a host): never fetched
    };
    static Reading read(std::string_view text);
    // The longest link that is taken (the HTTPS client's own limit).
    static constexpr std::size_t kMaxBytes = 8192;
};

}  // namespace tavlen
