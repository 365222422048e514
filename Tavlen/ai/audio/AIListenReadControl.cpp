/*
 * Settles the race between a blocking read, its timer and failures from outside, so that the
 * waiter gets one answer. run() stores the waiter and queues the body, finish() answers when the
 * body ends, and fail() answers directly while the body has not started. Whoever moves waiter_ out
 * under the lock gives the answer, which is posted to the main thread after the lock is released.
 */
#include "Tavlen/ai/audio/AIListenReadControl.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"

#include <QTimer>

#include <algorithm>

namespace tavlen {

namespace {

void answerOnMain(std::function<void(AIListenReadControl::Outcome)> waiter, AIListenReadControl::Outcome outcome) {
    MainThread::post([waiter = std::move(waiter), outcome = std::move(outcome)]() mutable { waiter(std::move(outcome)); });
}

}  // namespace

void AIListenReadControl::armTimeout(AIListenAudioWindow::Deadline until) {
    const auto left = std::max(until - std::chrono::steady_clock::now(), AIListenAudioWindow::Deadline::duration::zero());
    // Rounded up so the timer does not fire early: 0.2 ms left becomes 1 ms, where rounding down
    // would give 0 and fail the read at once.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Shared with the timer's callback, so markFinished() can silence a timer that is still
    // pending.
    auto alive = std::make_shared<bool>(true);
    {
        std::lock_guard guard(lock_);
        timerAlive_ = alive;
    }
    // A weak pointer, so that a pending timer does not keep the control alive.
    std::weak_ptr<AIListenReadControl> weak = weak_from_this();
    if (ms > 0)
        QTimer::singleShot(static_cast<int>(std::min<long long>(ms, 1LL << 30)), Qt::PreciseTimer, [weak, alive] {
            if (!*alive) return;
            if (auto self = weak.lock()) self->fail(AIToolError(timedOutText));
        });
    else
        fail(AIToolError(timedOutText));
}

void AIListenReadControl::run(Body body, std::function<void(Outcome)> done) {
    std::optional<AIToolError> recorded;
    {
        std::lock_guard guard(lock_);
        if (failure_) recorded = failure_;
        else waiter_ = std::move(done);
    }
    // done was moved only when no failure was recorded, so it is still intact here.
    if (recorded) return answerOnMain(std::move(done), *recorded);
    auto self = shared_from_this();
    MediaRead::analysis().add([self, body = std::move(body)] {
        {
            std::lock_guard guard(self->lock_);
            if (self->failure_) return;  // the failure has answered the waiter already
            self->running_ = true;
        }
        Outcome outcome = AIToolError(timedOutText);
        // Asked again because a failure can arrive after the lock above is released.
        if (auto failed = self->failure()) {
            outcome = *failed;
        } else {
            try {
                outcome = body(*self);
            } catch (const AIToolError& error) {
                outcome = error;
            }
        }
        self->finish(std::move(outcome));
    });
}

void AIListenReadControl::finish(Outcome outcome) {
    std::function<void(Outcome)> waiter;
    std::optional<AIToolError> recorded;
    {
        std::lock_guard guard(lock_);
        // Taken together with clearing running_ under one lock, so fail() cannot find a waiter
        // that is already being answered.
        waiter = std::move(waiter_);
        waiter_ = nullptr;
        running_ = false;
        recorded = failure_;
    }
    if (!waiter) return;
    // A failure recorded meanwhile wins over what the body made.
    if (recorded) outcome = *recorded;
    answerOnMain(std::move(waiter), std::move(outcome));
}

void AIListenReadControl::fail(const AIToolError& error) {
    std::function<void(Outcome)> waiter;
    {
        std::lock_guard guard(lock_);
        if (finished_ || failure_) return;
        failure_ = error;
        // While the body runs, the failure is only recorded, and finish() hands it over when the
        // body returns.
        if (!running_) {
            waiter = std::move(waiter_);
            waiter_ = nullptr;
        }
    }
    if (waiter) answerOnMain(std::move(waiter), error);
}

void AIListenReadControl::markFinished() {
    std::lock_guard guard(lock_);
    finished_ = true;
    if (timerAlive_) *timerAlive_ = false;
    timerAlive_.reset();
}

std::optional<AIToolError> AIListenReadControl::failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

}  // namespace tavlen
