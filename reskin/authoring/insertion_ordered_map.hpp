#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

/// A map that enumerates its entries in the order their keys were first inserted; giving an
/// existing key a new value keeps its place. The forms hold a few dozen entries, so a search
/// through a vector is all it needs.
template <class Key, class Value>
class insertion_ordered_map {
  public:
    using entry = std::pair<Key, Value>;

    /// Inserts the key at the end, or replaces its value where it stands.
    void set(const Key& key, Value value) {
        if (Value* found = find(key)) {
            *found = std::move(value);
            return;
        }
        _entries.emplace_back(key, std::move(value));
    }

    Value* find(const Key& key) {
        auto it = std::find_if(_entries.begin(), _entries.end(),
                               [&](const entry& e) { return e.first == key; });
        return it == _entries.end() ? nullptr : &it->second;
    }
    const Value* find(const Key& key) const {
        auto it = std::find_if(_entries.begin(), _entries.end(),
                               [&](const entry& e) { return e.first == key; });
        return it == _entries.end() ? nullptr : &it->second;
    }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void clear() { _entries.clear(); }

    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

  private:
    std::vector<entry> _entries;
};
