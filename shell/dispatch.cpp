#include "shell/dispatch.h"

#include "shell/handlers.h"
#include "shell/names.h"

namespace zeb::shell {

const Table& table(Aspect aspect) {
    switch (aspect) {
        case Aspect::VarAttrs: {
            static const Table t(variableIndex(), vars::attrsEntry);
            return t;
        }
        case Aspect::VarValidity: {
            static const Table t(variableIndex(), vars::validityEntry);
            return t;
        }
        case Aspect::CmdAttrs: {
            static const Table t(commandIndex(), cmds::attrsEntry);
            return t;
        }
        case Aspect::MenuAttrs: {
            static const Table t(menuIndex(), menus::attrsEntry);
            return t;
        }
        case Aspect::MethodAttrs: {
            static const Table t(methodIndex(), methods::attrsEntry);
            return t;
        }
        case Aspect::MethodValidity: {
            static const Table t(methodIndex(), methods::validityEntry);
            return t;
        }
        case Aspect::MethodBody: {
            static const Table t(methodIndex(), methods::bodyEntry);
            return t;
        }
        case Aspect::Relations: {
            static const Table t(relationIndex(), relations::attrsEntry);
            return t;
        }
        case Aspect::Arrays: {
            static const Table t(arrayIndex(), arrays::arrayEntry);
            return t;
        }
        case Aspect::Collections: {
            static const Table t(collectionIndex(), arrays::collectionEntry);
            return t;
        }
    }
    static constexpr NameIndex kNone;
    static const Table none(kNone, [](std::string_view) { return Entry{}; });
    return none;
}

}  // namespace zeb::shell
