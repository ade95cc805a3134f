// Name dispatch: one table per kind and aspect, binding the registration
// list's names to the handler of each. Lookup is exact (case-sensitive, no
// trimming) through the list's index (name_index.h): one hash and one
// comparison; a name that no table holds finds nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "kernel/interfaces.h"
#include "shell/name_index.h"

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

struct Entry;
using Handler = void (*)(const Call& call, const Entry& entry);

struct Entry {
    Handler run = nullptr;  // nullptr: the item is registered but has no handler; its requests change nothing
    const void* def = nullptr;
    std::size_t at = 0;  // the row within def, where def is a table
};

// The names of one registration list, each bound to its handler for one
// aspect through the item's position in the list: the index finds the
// position, the kind's table gives the entry at that position. Both are
// constant; nothing is built when a table is first used.
class Table {
public:
    using At = Entry (*)(std::size_t position);
    constexpr Table(const NameIndex& index, At at) : index_(&index), at_(at) {}
    // The position of the item with that exact name, or -1.
    int position(std::string_view name) const { return index_->find(name); }
    // The entry of the item with that exact name; none when no item of this
    // table has it.
    std::optional<Entry> find(std::string_view name) const {
        const int at = index_->find(name);
        if (at < 0) return std::nullopt;
        return at_(static_cast<std::size_t>(at));
    }
    std::size_t size() const { return index_->size(); }

private:
    const NameIndex* index_;
    At at_;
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

// The table of an aspect.
Table table(Aspect aspect);

}  // namespace zeb::shell
