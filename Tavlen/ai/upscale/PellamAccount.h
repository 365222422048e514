#pragma once
// What the cloud tools (upscale_clip, generate_media) ask of the cloud account: whether a key
// is stored, the account id of the cached account answer, the key read afresh, the model
// catalogue, a price and the recharge link. Main thread; every answer comes back later on the
// main thread, once.
#include "Tavlen/cloud/upscale/UpscaleValues.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "mcp-kit/JSONValue.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

class PellamAccount {
public:
    // A failure already worded for the AI: a key problem's tool message, or the text a job runner
    // gives for a request failure ("Could not reach Pellam: …"). `cause` is the error it was
    // worded from, when there was one, so a caller can tell a failed request from a refusal.
    struct Failure {
        std::string message;
        std::exception_ptr cause = nullptr;
    };
    template <typename T>
    using Answer = std::function<void(std::variant<T, Failure>)>;

    virtual ~PellamAccount() = default;

    virtual bool hasKey() const = 0;
    // The cached account answer's account id; none before the first answer.
    virtual std::optional<std::string> accountID() const = 0;
    virtual void readKey(bool fresh, Answer<std::string> done) = 0;
    virtual void quote(const PellamJobRequest& request, const std::string& key, Answer<PellamQuote> done) = 0;
    // The public catalogue read into models (the application's cache, fresh for 600 s).
    virtual void models(const std::string& key, Answer<PellamCatalog> done) = 0;
    // The recharge link of the cached account answer, as an absolute link text; none without one.
    virtual std::optional<std::string> rechargeURL() const = 0;
};

}  // namespace tavlen
