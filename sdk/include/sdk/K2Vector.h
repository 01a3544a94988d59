/*
 * Wraps a std::vector and forwards to it with int sizes and indexes, so storage growth and
 * iterator invalidation follow the rules of std::vector.
 */
#pragma once
// The host's vector, used for every list handed across the plug-in boundary.

#include <cstddef>
#include <vector>

template <class T>
class K2Vector {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    K2Vector() = default;
    // No constructor takes a count, so K2Vector<int32>{3} holds the single item 3, not three
    // items.
    K2Vector(std::initializer_list<T> items) : items_(items) {}

    int size() const { return int(items_.size()); }
    int Length() const { return size(); }
    bool empty() const { return items_.empty(); }
    // Pointer items are dropped without a Release or delete on what they point to.
    void clear() { items_.clear(); }
    void reserve(std::size_t n) { items_.reserve(n); }
    void push_back(const T& item) { items_.push_back(item); }
    void push_back(T&& item) { items_.push_back(std::move(item)); }

    // The index is unchecked and must lie in 0 to size() - 1; -1 would convert to the largest
    // std::size_t.
    T& operator[](int i) { return items_[std::size_t(i)]; }
    const T& operator[](int i) const { return items_[std::size_t(i)]; }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    bool operator==(const K2Vector&) const = default;

private:
    std::vector<T> items_;
};
