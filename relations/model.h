// Refresh relations as constant rows, packed at compile time and read by one
// engine (engine.cpp).
#pragma once

#include <initializer_list>
#include <span>

#include "support/packing.h"

namespace zeb::relations {

struct RelationDef {
    const char* name;
    const char* watch;                          // the variable whose change triggers it
    std::initializer_list<const char*> update;  // the variables read again, in order
};

// The relations as packed at compile time (table.cpp): names are offsets
// into `pool`, each update list a range of `updates`.
struct PackedRelation {
    packing::TextAt name;
    packing::TextAt watch;
    packing::Range update;
};
struct RelationTable {
    std::span<const char> pool;
    std::span<const PackedRelation> relations;
    std::span<const packing::TextAt> updates;

    const char* text(packing::TextAt at) const { return packing::textAt(pool.data(), at); }
};
RelationTable relationTable();

}  // namespace zeb::relations
