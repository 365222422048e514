#pragma once
// The change hooks of one item of the cloud task list (a media status, an upscale job): plain
// callbacks told synchronously after each change of the item. A burst of progress reports tells
// its followers a thousand times within one turn, so a hook costs one indirect call: no signal
// dispatch, no allocation, and the first follower (usually the only one, the task list) is kept
// inside the item itself rather than in memory of its own. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

namespace tavlen {

class CloudTaskChangeHooks {
public:
    using Call = void (*)(void* context);

    // One follower's hook; ends when this is destroyed or reset. It may outlive the item, and
    // then ends nothing.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        void reset();
        // Subscribed, and the item still there.
        bool active() const { return token_ != 0 && !hooks_.expired(); }

    private:
        friend class CloudTaskChangeHooks;
        Subscription(std::weak_ptr<CloudTaskChangeHooks*> hooks, std::uint64_t token)
            : hooks_(std::move(hooks)), token_(token) {}
        std::weak_ptr<CloudTaskChangeHooks*> hooks_;
        std::uint64_t token_ = 0;
    };

    CloudTaskChangeHooks() = default;
    CloudTaskChangeHooks(const CloudTaskChangeHooks&) = delete;
    CloudTaskChangeHooks& operator=(const CloudTaskChangeHooks&) = delete;

    // `call(context)` after every change until the subscription ends; `context` must stay valid
    // that long (a follower ends its subscriptions before it goes).
    [[nodiscard]] Subscription subscribe(Call call, void* context);

    // Tells every follower, in the order they subscribed. A hook may subscribe or end
    // subscriptions (those made meanwhile hear the next change); it must not destroy the item.
    void notify() {
        // The usual case, one follower, without bookkeeping: what that hook ends or adds is
        // settled at once, and an added one hears the next change.
        if (more_.empty()) {
            if (const Call call = first_.call) call(first_.context);
            return;
        }
        notifyAll();
    }

    // How many followers there are.
    std::size_t size() const;

private:
    struct Hook {
        std::uint64_t token = 0;
        Call call = nullptr;
        void* context = nullptr;
    };

    void notifyAll();
    void end(std::uint64_t token);

    Hook first_;
    std::vector<Hook> more_;
    std::uint64_t nextToken_ = 1;
    // Hooks ended while the followers are being told are only blanked, and dropped afterwards.
    int notifying_ = 0;
    bool blanked_ = false;
    // What the subscriptions hold weakly, made at the first one: they end nothing once the item
    // is gone.
    std::shared_ptr<CloudTaskChangeHooks*> self_;
};

}  // namespace tavlen
