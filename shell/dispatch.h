// Name dispatch: one table per kind and aspect, holding the registration
// list's names with the handler of each. Lookup is exact (case-sensitive, no
// trimming) and hashed; a name that no table holds finds nothing.
#pragma once

#include <span>
#include <string_view>
#include <unordered_map>

#include "kernel/interfaces.h"

namespace zeb::shell {

// What a handler works with. `obj` is the kernel's object of the request;
// handlers of this description fill it and never replace it.
struct Call {
    IDDKernel* kernel;
    IDDModelHost* model;
    IUnknown* obj;
    std::string_view name;
    Bool16* in_abort = nullptr;  // method bodies only
};

using Handler = void (*)(const Call& call, const void* def);

struct Entry {
    Handler run = nullptr;  // nullptr: the item is registered but has no handler; its requests change nothing
    const void* def = nullptr;
};

class Table {
public:
    template <class Bind>
    Table(std::span<const std::string_view> names, Bind bind) {
        map_.reserve(names.size());
        for (std::string_view n : names) map_.emplace(n, bind(n));
    }
    // nullptr when no item of this table has that exact name.
    const Entry* find(std::string_view name) const {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : &it->second;
    }
    std::size_t size() const { return map_.size(); }

private:
    std::unordered_map<std::string_view, Entry> map_;
};

enum class Aspect {
    VarAttrs,
    VarValidity,
    CmdAttrs,
    MenuAttrs,
    MethodAttrs,
    MethodValidity,
    MethodBody,
    Relations,
    Arrays,
    Collections,
};

// The table of an aspect, built on first use.
const Table& table(Aspect aspect);

}  // namespace zeb::shell
