/*
 * Pairs, for each aspect, the index of one registration list with the function that turns a
 * position in that list into an entry, so both halves of a pair must belong to the same kind.
 */
#include "shell/dispatch.h"

#include "shell/handlers.h"
#include "shell/names.h"

namespace zeb::shell {

Table table(Aspect aspect) {
    switch (aspect) {
        case Aspect::VarAttrs:
            return {variableIndex(), vars::attrsEntry};
        case Aspect::VarValidity:
            return {variableIndex(), vars::validityEntry};
        case Aspect::CmdAttrs:
            return {commandIndex(), cmds::attrsEntry};
        case Aspect::MenuAttrs:
            return {menuIndex(), menus::attrsEntry};
        case Aspect::MethodAttrs:
            return {methodIndex(), methods::attrsEntry};
        case Aspect::MethodValidity:
            return {methodIndex(), methods::validityEntry};
        case Aspect::MethodBody:
            return {methodIndex(), methods::bodyEntry};
        case Aspect::Relations:
            return {relationIndex(), relations::attrsEntry};
        case Aspect::Arrays:
            return {arrayIndex(), arrays::arrayEntry};
        case Aspect::Collections:
            return {collectionIndex(), arrays::collectionEntry};
    }
    // Reached only by a value outside the enumeration: this index has no names, so find gives
    // nothing. It is static because Table keeps its address.
    static constexpr NameIndex kNone;
    return {kNone, [](std::size_t) { return Entry{}; }};
}

}  // namespace zeb::shell
