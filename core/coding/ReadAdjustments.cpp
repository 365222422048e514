/*
 * Gathers, per thread, the numbers that reading changed. The newest collector is current and its
 * destructor restores the one before, so collectors must end in reverse order on their own thread.
 * Steps build the path that note joins into a place.
 */
#include "core/coding/ReadAdjustments.h"

#include <cmath>

namespace tavlen::coding {

namespace {

thread_local ReadAdjustments* current = nullptr;

}  // namespace

ReadAdjustments::ReadAdjustments() : outer_(current) { current = this; }

ReadAdjustments::~ReadAdjustments() { current = outer_; }

bool ReadAdjustments::collecting() { return current != nullptr; }

void ReadAdjustments::note(std::string_view key, double saved, double read) {
    // NaN never equals itself, so an unchanged NaN needs its own test.
    if (current == nullptr || saved == read || (std::isnan(saved) && std::isnan(read))) return;
    std::string place;
    for (const std::string& step : current->steps_) {
        if (!place.empty() && step.front() != '[') place += '.';
        place += step;
    }
    if (!key.empty()) {
        if (!place.empty()) place += '.';
        place += key;
    }
    current->list_.push_back({std::move(place), saved, read});
}

// Keeps the collector it pushed to, so the destructor pops that same one.
ReadAdjustments::Step::Step(std::string_view key) : owner_(current) {
    if (owner_) owner_->steps_.emplace_back(key);
}

ReadAdjustments::Step::Step(std::string_view key, std::size_t index) : owner_(current) {
    // A list's element under its key, as one step: "mainClips[2]".
    if (owner_) owner_->steps_.push_back(std::string(key) + "[" + std::to_string(index) + "]");
}

ReadAdjustments::Step::~Step() {
    if (owner_) owner_->steps_.pop_back();
}

}  // namespace tavlen::coding
