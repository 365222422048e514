#pragma once
// Shared immutable values for the big parts of a timeline (clip lists, lanes, the subtitle
// document). Copying a timeline copies pointers; writing goes through edit(), which copies
// the value first when another timeline still shares it. So an undo step costs what the
// edit changed, and comparing two timelines skips every part they still share.

#include "platform/system/HugePages.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavlen {

template <typename T>
class SharedList {
    // Each element is shared on its own as well, so changing one clip of a long list copies
    // one clip and a list of pointers, not the whole list.
    using Items = std::vector<std::shared_ptr<T>>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using const_reference = const T&;
    using reference = const T&;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator() = default;
        explicit const_iterator(typename Items::const_iterator it) : it_(it) {}
        const T& operator*() const { return **it_; }
        const T* operator->() const { return it_->get(); }
        const T& operator[](difference_type n) const { return *it_[n]; }
        const_iterator& operator++() { ++it_; return *this; }
        const_iterator operator++(int) { auto old = *this; ++it_; return old; }
        const_iterator& operator--() { --it_; return *this; }
        const_iterator operator--(int) { auto old = *this; --it_; return old; }
        const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }

    private:
        typename Items::const_iterator it_;
    };
    using iterator = const_iterator;

    SharedList() = default;
    SharedList(const std::vector<T>& items) { assign(items); }  // NOLINT: reads and assigns like its vector
    SharedList(std::initializer_list<T> items) { assign(std::vector<T>(items)); }
    template <typename It>
    SharedList(It first, It last) {
        assign(std::vector<T>(first, last));
    }

    // Reading, as from a const vector.
    std::vector<T> get() const { return std::vector<T>(begin(), end()); }
    operator std::vector<T>() const { return get(); }  // NOLINT
    const_iterator begin() const { return const_iterator(items().begin()); }
    const_iterator end() const { return const_iterator(items().end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    auto rbegin() const { return std::make_reverse_iterator(end()); }
    auto rend() const { return std::make_reverse_iterator(begin()); }
    size_type size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_type i) const { return *(*items_)[i]; }
    const T& at(size_type i) const { return *items().at(i); }
    const T& front() const { return *items_->front(); }
    const T& back() const { return *items_->back(); }

    // Writing. Each unshares only what it changes.
    T& edit(size_type i) {
        std::shared_ptr<T>& item = own()[i];
        if (item.use_count() > 1) item = std::make_shared<T>(*item);
        return *item;
    }
    void assign(const std::vector<T>& items) {
        if (items.empty()) {
            items_.reset();
            return;
        }
        auto fresh = std::make_shared<Items>();
        fresh->reserve(items.size());
        for (const T& x : items) fresh->push_back(std::make_shared<T>(x));
        items_ = std::move(fresh);
    }
    // Runs `change` on a copy of every element and keeps the copies that differ. The kept
    // copies share one block of storage (one allocation for an edit of the whole list), and
    // each is still shared on its own afterwards. Returns how many changed.
    template <typename Fn>
    size_type editEach(Fn&& change) {
        const size_type n = size();
        if (n == 0) return 0;
        auto block = std::make_shared<std::vector<T>>();
        block->reserve(n);  // no growth while running: a grown block would move the copies
        // A long list's block is fresh memory that the undo step keeps: map it at once.
        platform::prefaultForWriting(block->data(), n * sizeof(T));
        std::vector<size_type> changed;
        for (size_type i = 0; i < n; ++i) {
            block->push_back((*this)[i]);
            change(block->back());
            if (block->back() == (*this)[i]) block->pop_back();
            else changed.push_back(i);
        }
        if (changed.empty()) return 0;
        // A few changed copies must not keep room for the whole list alive.
        if (changed.size() < n) block->shrink_to_fit();
        if (items_.use_count() == 1) {
            for (size_type k = 0; k < changed.size(); ++k) (*items_)[changed[k]] = std::shared_ptr<T>(block, &(*block)[k]);
            return changed.size();
        }
        // The list is shared (the undo step holds it): build the new one in a single pass
        // rather than copying every old pointer first and then replacing most of them.
        auto fresh = std::make_shared<Items>();
        fresh->reserve(n);
        for (size_type i = 0, k = 0; i < n; ++i) {
            if (k < changed.size() && changed[k] == i) {
                fresh->emplace_back(block, &(*block)[k]);
                ++k;
            } else {
                fresh->push_back((*items_)[i]);
            }
        }
        items_ = std::move(fresh);
        return changed.size();
    }
    // Puts `value` in place of element `i` without copying the old one.
    void set(size_type i, T value) { own()[i] = std::make_shared<T>(std::move(value)); }
    void clear() { items_.reset(); }
    void push_back(T item) { own().push_back(std::make_shared<T>(std::move(item))); }
    void insert(size_type at, T item) {
        Items& all = own();
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), std::make_shared<T>(std::move(item)));
    }
    void erase(size_type at) {
        Items& all = own();
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(at));
    }
    template <typename Pred>
    std::size_t eraseIf(Pred pred) {
        if (std::none_of(begin(), end(), pred)) return 0;
        return std::erase_if(own(), [&](const std::shared_ptr<T>& x) { return pred(std::as_const(*x)); });
    }
    void resize(size_type n) {
        Items& all = own();
        const size_type old = all.size();
        all.resize(n);
        for (size_type i = old; i < n; ++i) all[i] = std::make_shared<T>();
    }
    template <typename Less>
    void stableSort(Less less) {
        if (std::is_sorted(begin(), end(), less)) return;
        std::stable_sort(own().begin(), own().end(),
                         [&](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) { return less(*a, *b); });
    }
    void swapItems(size_type a, size_type b) { std::swap(own()[a], own()[b]); }

    // True when both hold the very same storage (a cheap "unchanged" test).
    bool sharesStorageWith(const SharedList& other) const { return items_ == other.items_; }
    // True when element `i` of both is the very same value.
    bool sharesItemWith(const SharedList& other, size_type i) const { return (*items_)[i] == (*other.items_)[i]; }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        if (a.items_ == b.items_) return true;
        if (a.size() != b.size()) return false;
        for (size_type i = 0; i < a.size(); ++i) {
            const auto& x = (*a.items_)[i];
            const auto& y = (*b.items_)[i];
            if (x != y && !(*x == *y)) return false;
        }
        return true;
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    const Items& items() const {
        static const Items none;
        return items_ ? *items_ : none;
    }
    Items& own() {
        if (!items_) items_ = std::make_shared<Items>();
        else if (items_.use_count() > 1) items_ = std::make_shared<Items>(*items_);
        return *items_;
    }
    std::shared_ptr<Items> items_;
};

// An optional record shared the same way (the subtitle document with its cues, the large
// parts of a clip). It reads like a const std::optional; writing goes through edit(), or
// through assignment of a whole value. Copying a record that holds one copies a pointer.
template <typename T>
class SharedOptional {
public:
    using value_type = T;
    using OptionalLike = void;  // the saved-record tables treat it as an optional

    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}  // NOLINT
    SharedOptional(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT
    SharedOptional(std::optional<T> value)  // NOLINT
        : value_(value ? std::make_shared<T>(std::move(*value)) : nullptr) {}

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    const T& value() const {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    template <typename U>
    T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    std::optional<T> optional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }
    operator std::optional<T>() const { return optional(); }  // NOLINT

    // The record this owner may change, unshared first; an absent one becomes T's default.
    T& edit() {
        if (!value_) value_ = std::make_shared<T>();
        else if (value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
        return *value_;
    }
    template <typename... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_shared<T>(std::forward<Args>(args)...);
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
    friend bool operator==(const SharedOptional& a, const T& b) { return a.value_ && *a.value_ == b; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b) {
        return b ? a == *b : !a.value_;
    }

private:
    std::shared_ptr<T> value_;
};

// A value that is rarely written, shared the same way (a clip's source URL, its markers).
// It reads like a const T: it converts to const T&, and the common reading members of a
// string or a list are passed on. Writing assigns a whole value or goes through edit().
// The default value holds no storage, so an empty one costs nothing to copy.
template <typename T>
class SharedValue {
public:
    using SharedValueOf = T;  // the saved-record tables read and write it as a T
    using value_type = typename T::value_type;
    using size_type = typename T::size_type;
    using const_iterator = typename T::const_iterator;

    SharedValue() = default;
    SharedValue(T value) { assign(std::move(value)); }  // NOLINT: reads and assigns like its T
    SharedValue(const value_type* text)  // NOLINT: a string from a literal
        requires std::is_same_v<value_type, char>
    {
        assign(T(text));
    }
    SharedValue(std::initializer_list<value_type> items) { assign(T(items)); }
    SharedValue& operator=(T value) {
        assign(std::move(value));
        return *this;
    }
    SharedValue& operator=(std::initializer_list<value_type> items) {
        assign(T(items));
        return *this;
    }
    SharedValue& operator=(const value_type* text)
        requires std::is_same_v<value_type, char>
    {
        assign(T(text));
        return *this;
    }

    const T& get() const { return value_ ? *value_ : empty_(); }
    operator const T&() const { return get(); }  // NOLINT
    operator std::basic_string_view<value_type>() const  // NOLINT: a text reads as a view too
        requires std::is_same_v<T, std::basic_string<value_type>>
    {
        return get();
    }
    const T* operator->() const { return &get(); }

    bool empty() const { return !value_ || value_->empty(); }
    size_type size() const { return value_ ? value_->size() : 0; }
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    const value_type& operator[](size_type i) const { return (*value_)[i]; }
    const value_type& front() const { return value_->front(); }
    const value_type& back() const { return value_->back(); }
    const value_type* data() const { return get().data(); }
    const value_type* c_str() const
        requires std::is_same_v<value_type, char>
    {
        return get().c_str();
    }
    template <typename S = T, typename... A>
    auto find(A&&... a) const -> decltype(std::declval<const S&>().find(std::forward<A>(a)...)) {
        return get().find(std::forward<A>(a)...);
    }
    template <typename S = T, typename... A>
    auto rfind(A&&... a) const -> decltype(std::declval<const S&>().rfind(std::forward<A>(a)...)) {
        return get().rfind(std::forward<A>(a)...);
    }
    template <typename S = T, typename... A>
    auto substr(A&&... a) const -> decltype(std::declval<const S&>().substr(std::forward<A>(a)...)) {
        return get().substr(std::forward<A>(a)...);
    }
    template <typename A, typename S = T>
    auto starts_with(A&& a) const -> decltype(std::declval<const S&>().starts_with(std::forward<A>(a))) {
        return get().starts_with(std::forward<A>(a));
    }
    template <typename A, typename S = T>
    auto ends_with(A&& a) const -> decltype(std::declval<const S&>().ends_with(std::forward<A>(a))) {
        return get().ends_with(std::forward<A>(a));
    }

    // The value this owner may change, unshared first.
    T& edit() {
        if (!value_) value_ = std::make_shared<T>();
        else if (value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
        return *value_;
    }

    bool sharesStorageWith(const SharedValue& other) const { return value_ == other.value_; }

    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        return a.value_ == b.value_ || a.get() == b.get();
    }
    friend bool operator==(const SharedValue& a, const T& b) { return a.get() == b; }
    friend bool operator==(const SharedValue& a, const value_type* b)
        requires std::is_same_v<value_type, char>
    {
        return a.get() == b;
    }
    friend auto operator<=>(const SharedValue& a, const SharedValue& b) { return a.get() <=> b.get(); }
    friend auto operator<=>(const SharedValue& a, const T& b) { return a.get() <=> b; }
    // A text joins other text as its string does. The return types name T, not get(): the
    // class is still incomplete where they are read, and some compilers refuse its members there.
    // The other side is kept from being a SharedValue by a default argument rather than a
    // constraint, which such compilers check only after the return type, itself a sum of the two.
    template <typename U, typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<U>, SharedValue>>>
    friend auto operator+(const SharedValue& a, const U& b) -> decltype(std::declval<const T&>() + b) {
        return a.get() + b;
    }
    template <typename U, typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<U>, SharedValue>>>
    friend auto operator+(const U& a, const SharedValue& b) -> decltype(a + std::declval<const T&>()) {
        return a + b.get();
    }
    template <typename Stream>
    friend auto operator<<(Stream& os, const SharedValue& v) -> decltype(os << std::declval<const T&>()) {
        return os << v.get();
    }

private:
    static const T& empty_() {
        static const T none;
        return none;
    }
    void assign(T value) {
        if (value.empty()) value_.reset();
        else value_ = std::make_shared<T>(std::move(value));
    }
    std::shared_ptr<T> value_;
};

}  // namespace tavlen
