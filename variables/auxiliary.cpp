// The generator's helper variables: so far the index variables of the array
// commands, each holding the index list of its item array.
#include "variables/blocks.h"

namespace zeb::vars {
namespace {

constexpr VariableDef kAuxiliary[] = {
    {.name = "varIdx11", .style = Style::Universal, .label = "|en|Index 11", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams1SubIdx1"}},
    {.name = "varIdx12", .style = Style::Universal, .label = "|en|Index 12", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams1SubIdx2"}},
    {.name = "varIdx13", .style = Style::Universal, .label = "|en|Index 13", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams1SubIdx3"}},
    {.name = "varIdx14", .style = Style::Universal, .label = "|en|Index 14", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams1SubIdx4"}},
    {.name = "varIdx21", .style = Style::Universal, .label = "|en|Index 21", .classes = {kLocal},
     .type = {.code = kIndex, .size = 2, .indexed_array = "arrVarParams2SubIdx1"}},
};

}  // namespace

std::span<const VariableDef> auxiliaryVariables() { return kAuxiliary; }

}  // namespace zeb::vars
