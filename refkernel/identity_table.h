// A table by object identity (a pointer) that adds and removes without
// allocating once it has grown: the kernel adds every object it makes and
// removes it again when the object goes, many thousands of times a request.
// Open addressing with linear probing; a removal shifts the entries after it
// back, so a lookup never walks over holes. Not synchronised.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace zeb::ref {

template <class Key, class Value>
class IdentityTable {
    static_assert(std::is_pointer_v<Key>, "keys are object identities");

public:
    // Adds key or replaces its value. key must not be null.
    void put(Key key, Value value) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        std::size_t at = home(key);
        while (slots_[at].key && slots_[at].key != key) at = (at + 1) & mask();
        if (!slots_[at].key) ++used_;
        slots_[at] = Slot{key, std::move(value)};
    }

    // The value of key, or nullptr.
    const Value* find(Key key) const {
        if (!key) return nullptr;
        for (std::size_t at = home(key);; at = (at + 1) & mask()) {
            if (slots_[at].key == key) return &slots_[at].value;
            if (!slots_[at].key) return nullptr;
        }
    }

    // Removes key if present.
    void erase(Key key) {
        if (!key) return;
        std::size_t hole = home(key);
        while (slots_[hole].key != key) {
            if (!slots_[hole].key) return;
            hole = (hole + 1) & mask();
        }
        // Move back every entry of the run after the hole whose home does not
        // lie cyclically between the hole and its slot.
        for (std::size_t at = (hole + 1) & mask(); slots_[at].key; at = (at + 1) & mask()) {
            const std::size_t from = home(slots_[at].key);
            const bool stays = hole < at ? (from > hole && from <= at) : (from > hole || from <= at);
            if (stays) continue;
            slots_[hole] = std::move(slots_[at]);
            hole = at;
        }
        slots_[hole] = Slot{};
        --used_;
    }

    std::size_t size() const { return used_; }

private:
    struct Slot {
        Key key = nullptr;
        Value value{};
    };

    std::size_t mask() const { return slots_.size() - 1; }
    // Fibonacci hashing: the top bits of the product, so that the low bits
    // that alignment leaves zero do not matter.
    std::size_t home(Key key) const {
        const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) * 0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(h >> (64 - bits_));
    }
    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
        bits_ = std::countr_zero(slots_.size());
        used_ = 0;
        for (Slot& s : old)
            if (s.key) put(s.key, std::move(s.value));
    }

    std::vector<Slot> slots_ = std::vector<Slot>(64);
    int bits_ = 6;
    std::size_t used_ = 0;
};

}  // namespace zeb::ref
