#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestro {

// A small mapping that keeps insertion order. It crosses the interface as a `dict`.
template <typename Value>
struct OrderedMap : std::vector<std::pair<std::string, Value>> {
    using std::vector<std::pair<std::string, Value>>::vector;

    const Value* find(std::string_view key) const {
        const auto entry = std::find_if(this->begin(), this->end(), [&](const auto& e) { return e.first == key; });
        return entry == this->end() ? nullptr : &entry->second;
    }

    bool contains(std::string_view key) const { return find(key) != nullptr; }

    Value get(std::string_view key, const Value& fallback = {}) const {
        const Value* value = find(key);
        return value ? *value : fallback;
    }

    void erase_keys(std::initializer_list<std::string_view> keys) {
        const auto is_named = [&](const auto& e) { return std::find(keys.begin(), keys.end(), e.first) != keys.end(); };
        this->erase(std::remove_if(this->begin(), this->end(), is_named), this->end());
    }

    // The value under `key`, added at the end when it is new.
    Value& entry(std::string_view key) {
        for (auto& [name, value] : *this) {
            if (name == key) return value;
        }
        return this->emplace_back(std::string(key), Value{}).second;
    }
};

}  // namespace kestro
