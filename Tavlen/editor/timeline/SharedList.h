#pragma once
// Shared immutable values for the big parts of a timeline (clip lists, lanes, the subtitle
// document). Copying a timeline copies pointers; writing goes through edit(), which copies
// the value first when another timeline still shares it. So an undo step costs what the
// edit changed, and comparing two timelines skips every part they still share.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavlen {

template <typename T>
class SharedList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;
    using const_reference = const T&;
    using reference = const T&;

    SharedList() = default;
    SharedList(std::vector<T> items)  // NOLINT: a list reads and assigns like its vector
        : items_(items.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(items))) {}
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
    template <typename It>
    SharedList(It first, It last) : SharedList(std::vector<T>(first, last)) {}

    // Reading, as from a const vector.
    const std::vector<T>& get() const { return items_ ? *items_ : none(); }
    operator const std::vector<T>&() const { return get(); }  // NOLINT
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    const_iterator cbegin() const { return get().begin(); }
    const_iterator cend() const { return get().end(); }
    auto rbegin() const { return get().rbegin(); }
    auto rend() const { return get().rend(); }
    size_type size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_type i) const { return (*items_)[i]; }
    const T& at(size_type i) const { return get().at(i); }
    const T& front() const { return items_->front(); }
    const T& back() const { return items_->back(); }
    const T* data() const { return get().data(); }

    // Writing: the list this timeline may change, unshared first.
    std::vector<T>& edit() {
        if (!items_) items_ = std::make_shared<std::vector<T>>();
        else if (items_.use_count() > 1) items_ = std::make_shared<std::vector<T>>(*items_);
        return *items_;
    }
    std::vector<T>& mutate() { return edit(); }
    // The element at `i`, unshared first.
    T& edit(size_type i) { return edit()[i]; }
    void clear() { items_.reset(); }
    void push_back(T item) { edit().push_back(std::move(item)); }

    // True when both hold the very same storage (a cheap "unchanged" test).
    bool sharesStorageWith(const SharedList& other) const { return items_ == other.items_; }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        if (a.items_ == b.items_) return true;
        return a.get() == b.get();
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) { return a.get() == b; }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> none;
        return none;
    }
    // Never shared with a writer: edit() unshares before it hands out a reference.
    std::shared_ptr<std::vector<T>> items_;
};

// An optional record shared the same way (the subtitle document with its cues).
template <typename T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}  // NOLINT
    SharedOptional(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT
    SharedOptional(std::optional<T> value)  // NOLINT
        : value_(value ? std::make_shared<T>(std::move(*value)) : nullptr) {}

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    const T& value() const { return *value_; }
    std::optional<T> optional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }
    operator std::optional<T>() const { return optional(); }  // NOLINT

    // The record this timeline may change, unshared first; it must be present.
    T& edit() {
        if (value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
        return *value_;
    }
    void reset() { value_.reset(); }

    bool sharesStorageWith(const SharedOptional& other) const { return value_ == other.value_; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (a.value_ == b.value_) return true;
        if (!a.value_ || !b.value_) return false;
        return *a.value_ == *b.value_;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.value_; }

private:
    std::shared_ptr<T> value_;
};

}  // namespace tavlen
