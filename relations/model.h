// Refresh relations as constant rows, read by one engine (engine.cpp).
#pragma once

#include <initializer_list>
#include <span>

namespace zeb::relations {

struct RelationDef {
    const char* name;
    const char* watch;                          // the variable whose change triggers it
    std::initializer_list<const char*> update;  // the variables read again, in order
};

std::span<const RelationDef> relationTable();

}  // namespace zeb::relations
