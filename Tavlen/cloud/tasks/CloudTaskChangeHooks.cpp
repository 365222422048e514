/*
 * Calls plain function pointers in subscription order, the earliest held in first_ and the rest in
 * more_. subscribe returns a Subscription holding a token and a weak link back, and its reset
 * leads to end. While notifyAll runs, end only blanks a hook; the guard inside notifyAll compacts
 * the list afterwards. There is no lock here, so calls must not overlap across threads.
 */
#include "Tavlen/cloud/tasks/CloudTaskChangeHooks.h"

#include <algorithm>
#include <utility>

namespace tavlen {

// Zeroing the source's token turns its later reset into a no-op, so the hook is ended only through
// the new owner.
CloudTaskChangeHooks::Subscription::Subscription(Subscription&& other) noexcept
    : hooks_(std::move(other.hooks_)), token_(std::exchange(other.token_, 0)) {}

CloudTaskChangeHooks::Subscription& CloudTaskChangeHooks::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        hooks_ = std::move(other.hooks_);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

void CloudTaskChangeHooks::Subscription::reset() {
    if (token_ == 0) return;
    // The weak link no longer locks once the shared pointer is gone, and the hooks are then left
    // untouched.
    if (const std::shared_ptr<CloudTaskChangeHooks*> hooks = hooks_.lock()) (*hooks)->end(token_);
    hooks_.reset();
    token_ = 0;
}

CloudTaskChangeHooks::Subscription CloudTaskChangeHooks::subscribe(Call call, void* context) {
    if (!call) return {};
    if (!self_) self_ = std::make_shared<CloudTaskChangeHooks*>(this);
    const Hook hook{nextToken_++, call, context};
    // The first place is free again only when no later hook waits: the order stays the order
    // of subscription.
    if (!first_.call && more_.empty()) first_ = hook;
    else more_.push_back(hook);
    return Subscription(self_, hook.token);
}

void CloudTaskChangeHooks::end(std::uint64_t token) {
    if (first_.token == token && first_.call) {
        first_.call = nullptr;
        // While nobody is being told, the next hook moves up into the first place.
        if (notifying_ == 0 && !more_.empty()) {
            first_ = more_.front();
            more_.erase(more_.begin());
        }
        return;
    }
    const auto at = std::find_if(more_.begin(), more_.end(), [token](const Hook& hook) { return hook.token == token; });
    if (at == more_.end()) return;
    if (notifying_ > 0) {
        // Erasing here would shift the elements that notifyAll is walking by index, and it would
        // skip one.
        at->call = nullptr;
        blanked_ = true;
    } else {
        more_.erase(at);
    }
}

std::size_t CloudTaskChangeHooks::size() const {
    return (first_.call ? 1 : 0) +
           static_cast<std::size_t>(
               std::count_if(more_.begin(), more_.end(), [](const Hook& hook) { return hook.call != nullptr; }));
}

void CloudTaskChangeHooks::notifyAll() {
    struct Telling {
        CloudTaskChangeHooks& hooks;
        explicit Telling(CloudTaskChangeHooks& h) : hooks(h) { ++hooks.notifying_; }
        ~Telling() {
            // A nested notifyAll leaves the cleanup to the outermost call, whose loop still
            // depends on the indexes.
            if (--hooks.notifying_ > 0) return;
            if (hooks.blanked_) {
                std::erase_if(hooks.more_, [](const Hook& hook) { return hook.call == nullptr; });
                hooks.blanked_ = false;
            }
            // Comes after the erase so that the hook moved up is a live one.
            if (!hooks.first_.call && !hooks.more_.empty()) {
                hooks.first_ = hooks.more_.front();
                hooks.more_.erase(hooks.more_.begin());
            }
        }
    } telling(*this);
    // By copy and by index: a hook may add hooks (which hear the next change) or end any.
    if (const Hook first = first_; first.call) first.call(first.context);
    // While notifying_ is above zero more_ can grow but not shrink, so count stays within range.
    const std::size_t count = more_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Hook hook = more_[i];
        if (hook.call) hook.call(hook.context);
    }
}

}  // namespace tavlen
