// Name dispatch: one table per kind and aspect, holding the registration
// list's names with the handler of each. Lookup is exact (case-sensitive, no
// trimming) through the list's index (name_index.h): one hash and one
// comparison; a name that no table holds finds nothing.
#pragma once

#include <memory>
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

using Handler = void (*)(const Call& call, const void* def);

struct Entry {
    Handler run = nullptr;  // nullptr: the item is registered but has no handler; its requests change nothing
    const void* def = nullptr;
};

// The names of one registration list, each bound to its handler for one
// aspect. The handlers are bound once, when the table is made; the index is
// the list's own, built at compile time.
class Table {
public:
    template <class Bind>
    Table(const NameIndex& index, Bind bind) : index_(index), entries_(new Entry[index.size()]) {
        for (std::size_t i = 0; i < index.size(); ++i) entries_[i] = bind(index.names()[i]);
    }
    // nullptr when no item of this table has that exact name.
    const Entry* find(std::string_view name) const {
        const int at = index_.find(name);
        return at < 0 ? nullptr : &entries_[static_cast<std::size_t>(at)];
    }
    std::size_t size() const { return index_.size(); }

private:
    const NameIndex& index_;
    std::unique_ptr<Entry[]> entries_;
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

// The table of an aspect, its handlers bound on first use.
const Table& table(Aspect aspect);

}  // namespace zeb::shell
