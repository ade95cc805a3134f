#include "shell/dispatch.h"

#include "shell/handlers.h"
#include "shell/names.h"

namespace zeb::shell {

const Table& table(Aspect aspect) {
    switch (aspect) {
        case Aspect::VarAttrs: {
            static const Table t(variableNames(), vars::attrsEntry);
            return t;
        }
        case Aspect::VarValidity: {
            static const Table t(variableNames(), vars::validityEntry);
            return t;
        }
        case Aspect::CmdAttrs: {
            static const Table t(commandNames(), cmds::attrsEntry);
            return t;
        }
        case Aspect::MenuAttrs: {
            static const Table t(menuNames(), menus::attrsEntry);
            return t;
        }
        case Aspect::MethodAttrs: {
            static const Table t(methodNames(), methods::attrsEntry);
            return t;
        }
        case Aspect::MethodValidity: {
            static const Table t(methodNames(), methods::validityEntry);
            return t;
        }
        case Aspect::MethodBody: {
            static const Table t(methodNames(), methods::bodyEntry);
            return t;
        }
        case Aspect::Relations: {
            static const Table t(relationNames(), relations::attrsEntry);
            return t;
        }
        case Aspect::Arrays: {
            static const Table t(arrayNames(), arrays::arrayEntry);
            return t;
        }
        case Aspect::Collections: {
            static const Table t(collectionNames(), arrays::collectionEntry);
            return t;
        }
    }
    static const Table none(std::span<const std::string_view>{}, [](std::string_view) { return Entry{}; });
    return none;
}

}  // namespace zeb::shell
