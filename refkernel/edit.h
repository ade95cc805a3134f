// The kernel's side of one edit: pre-edit actions, the new value, post-edit
// actions, the write of the value where no post-edit action wrote it,
// post-write actions, then the refresh relations that watch the variable,
// and the attributes that changed on the way.
#pragma once

#include <string>

#include "refkernel/methods.h"

namespace zeb::ref {

// Runs the post-read actions of a variable that a reply just stored, with the
// link's transcript and language; dialogs go to `user`.
void runPostReadActions(ReferenceKernel& kernel, DeviceLink& link, const std::string& variable, UserInterface* user);

// Writes (operation 1) or reads (operation 0) one variable with the first
// command whose request (or reply) carries it: directly, or as the array
// element that an index field selects; the kernel then sets the index
// variable first. False when no command carries it.
bool transferVariable(ReferenceKernel& kernel, DeviceLink& link, const std::string& variable, bool write);

// Runs the road of an edit of `variable` to the value given as text (a
// JSON scalar). Methods run with `options` (user, link, transcript,
// language). Throws ComError for a value the variable does not accept or a
// variable that cannot be edited now.
void editVariable(ReferenceKernel& kernel, const std::string& variable, const std::string& value,
                  const RunOptions& options);

}  // namespace zeb::ref
