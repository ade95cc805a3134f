/*
 * Clears flags one put at a time, each result passing through ck, so a failure partway leaves the
 * earlier flags cleared.
 */
#include "shell/flags.h"

#include "kernel/com.h"

namespace zeb::shell {

void ClearClassFlags(IDDKernel*, IDDModelHost*, IDDVarClassFlags* target) {
    for (std::int32_t i = 0; i <= kLastClassFlag; ++i) ck(target->put_Flag(i, kFalse));
}

void ClearHandlingFlags(IDDKernel*, IDDModelHost*, IDDVariable* target) {
    ck(target->put_Handling(kHandlingWrite, kFalse));
    ck(target->put_Handling(kHandlingRead, kFalse));
}

void ClearMethodClassFlags(IDDKernel*, IDDModelHost*, IDDMethodClassFlags* target) {
    // This interface takes the index by address, so i needs storage.
    for (std::int32_t i = 0; i <= kLastMethodClassFlag; ++i) ck(target->put_Flag(&i, kFalse));
}

}  // namespace zeb::shell
