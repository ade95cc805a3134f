#include "shell/flags.h"

#include "kernel/com.h"

namespace zeb::shell {

void ClearClassFlags(IDDKernel*, IDDModelHost*, IDDVarClassFlags* target) {
    for (std::int32_t i = 0; i <= 12; ++i) ck(target->put_Flag(i, kFalse));
}

void ClearHandlingFlags(IDDKernel*, IDDModelHost*, IDDVariable* target) {
    ck(target->put_Handling(0, kFalse));
    ck(target->put_Handling(1, kFalse));
}

void ClearMethodClassFlags(IDDKernel*, IDDModelHost*, IDDMethodClassFlags* target) {
    for (std::int32_t i = 0; i <= 10; ++i) ck(target->put_Flag(&i, kFalse));
}

}  // namespace zeb::shell
