// The kernel's objects written in the export format: what each object holds,
// property by property, as the export, `ddhost show` and the run documents
// write it. The objects themselves know nothing of JSON; this file reads them
// through their typed accessors. Declared over the JSON library's forward
// declarations: the code that builds or reads a document includes the full
// library itself.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "refkernel/objects.h"

namespace zeb::ref {

using nlohmann::json;

// The object in the export format; null for nullptr, "foreign object" for an
// object that no kernel of this process made.
json jsonOf(IUnknown* unk);
// A value as exported: whole numbers as integers, reals as numbers, texts as
// strings, Booleans as true/false, empty and null as null.
json valueJson(const Var& v);
// A value in a run's list of calls: as exported, but a single-precision
// value by its shortest decimal form (4.02, not 4.019999980926514).
json callValue(const Var& v);
// A value written as the export writes it ("3", "100.0", "\"text\"").
std::string valueText(const Var& v);
// The indexes of a flag set that hold true, ascending.
json flagsJson(const FlagMap& flags);

}  // namespace zeb::ref
