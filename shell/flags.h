// Flag routines that attribute handlers call before they set their own flags.
#pragma once

#include "kernel/interfaces.h"

namespace zeb::shell {

// Class flags 0..12 to false, ascending.
void ClearClassFlags(IDDKernel* kernel, IDDModelHost* model, IDDVarClassFlags* target);
// Handling(0), then Handling(1), to false.
void ClearHandlingFlags(IDDKernel* kernel, IDDModelHost* model, IDDVariable* target);
// Method class flags 0..10 to false, ascending.
void ClearMethodClassFlags(IDDKernel* kernel, IDDModelHost* model, IDDMethodClassFlags* target);

}  // namespace zeb::shell
