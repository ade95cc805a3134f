// The values the kernel holds for variables, by name. A name that holds no
// value reads as empty.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/variant.h"

namespace zeb::ref {

// By name; found by any text form of the name without copying it.
using ValueMap = std::map<std::string, Var, std::less<>>;

// Identical values: the same type and the same number or text. Values of
// other types (and a NaN) are never identical, so that what depends on them
// is computed again.
bool sameValue(const Var& a, const Var& b);

// The values that one computation read, each as it was then: what a kernel
// keeps beside an answer it keeps, to know when the answer no longer holds.
class Reads {
public:
    void note(std::string_view name, const Var& value) {
        for (const auto& [n, v] : read_)
            if (n == name) return;
        read_.emplace_back(std::string(name), value);
    }
    // Whether every value read is still the same in `now`.
    template <class Values>
    bool hold(const Values& now) const {
        for (const auto& [name, value] : read_)
            if (!sameValue(now.peek(name), value)) return false;
        return true;
    }
    void addTo(Reads& other) const {
        for (const auto& [name, value] : read_) other.note(name, value);
    }
    // Whether any of `names` was read.
    template <class Names>
    bool readAny(const Names& names) const {
        for (const auto& [name, value] : read_)
            if (names.count(name)) return true;
        return false;
    }

private:
    std::vector<std::pair<std::string, Var>> read_;
};

class Values {
public:
    Values() = default;
    // A copy holds the values only, never the reads that the original notes.
    Values(const Values& o) : values_(o.values_) {}
    Values& operator=(const Values& o) {
        values_ = o.values_;
        return *this;
    }

    Var get(std::string_view name) const {
        auto it = values_.find(name);
        Var v = it == values_.end() ? Var() : it->second;
        if (reads_) reads_->note(name, v);
        return v;
    }
    // As get, without noting the read.
    Var peek(std::string_view name) const {
        auto it = values_.find(name);
        return it == values_.end() ? Var() : it->second;
    }
    void set(std::string name, Var v) { values_[std::move(name)] = std::move(v); }
    void unset(const std::string& name) { values_.erase(name); }
    void clear() { values_.clear(); }
    const ValueMap& all() const { return values_; }

    // Notes what another computation read as read now (an answer kept
    // from it is used in place of computing it again).
    void noted(const Reads& reads) const {
        if (reads_) reads.addTo(*reads_);
    }
    // Notes every value read into `reads` while it lives (nested: the inner
    // one notes, the outer one gets the inner's reads when it ends).
    class Noting {
    public:
        Noting(const Values& values, Reads& reads) : values_(values), outer_(values.reads_), reads_(reads) {
            values_.reads_ = &reads_;
        }
        ~Noting() {
            values_.reads_ = outer_;
            if (outer_) reads_.addTo(*outer_);
        }
        Noting(const Noting&) = delete;
        Noting& operator=(const Noting&) = delete;

    private:
        const Values& values_;
        Reads* outer_;
        Reads& reads_;
    };

private:
    ValueMap values_;
    mutable Reads* reads_ = nullptr;
};

}  // namespace zeb::ref
